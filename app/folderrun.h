#pragma once

// The worker of a folder run: converts the items of one folder, one after another, on a thread of
// its own, and publishes its progress in Declaraties::iTRcount and its end in
// Declaraties::bTRklaar. It never touches a window.

class FolderRun {
public:
    FolderRun() = default;
    ~FolderRun() { stop(); }
    FolderRun(const FolderRun&) = delete;
    FolderRun& operator=(const FolderRun&) = delete;

    // Asks the run to end after its current item and waits for it.
    void stop() {}
};
