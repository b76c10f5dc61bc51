#pragma once

// A file put in place whole: made beside its name, filled, synced, and only then given the name,
// so that whoever reads the folder (a bookkeeping import that takes every file, say) sees either
// what was there before or the whole new file, also after a crash or a kill at any moment.
//
// The file is made without a name where the file system can (O_TMPFILE) and linked in once it is
// whole. Where a file of that name is to be replaced, or where the file system cannot make a file
// without a name, the file has a hidden temporary name for a moment, or while it is written:
// ".brunvelt-" and ten letters or digits, ".tmp". Those names never look like an output, whatever
// the target's name and length. The writer holds an exclusive flock() on its file from before the
// file has any name until it is closed, so a temporary file whose lock can be taken belongs to a
// process that died: removeLeftTemporaries() removes those.

#include "descriptor.h"
#include "fileidentity.h"

#include <QByteArray>
#include <sys/stat.h>

namespace newfile {

// Where the file is to replace one, what it replaces: its permissions are kept (where the file
// system keeps any; on one that keeps none the file is written all the same).
struct Replaced {
    bool exists = false;
    mode_t mode = 0;
};

// What put() answers when name held keep just before the new file was to take its place.
inline constexpr int kKeptFile = -1;
// What Unnamed::write() answers where the file system cannot make a file without a name, or this
// process cannot give one a name afterwards (no /proc).
inline constexpr int kNoUnnamedFiles = -2;

// Puts a file holding data under name in the folder open as folderFd (O_PATH will do), replacing
// a file of that name whole. 0, or the error number of the call that failed, or kKeptFile; nothing
// is left in the folder then, and a file replaced stays as it was. keep, when given, is a file
// that must never be replaced (the input an output is made from): the name is looked at once more
// right before the new file takes it, whatever was there when the caller looked. written, when
// given, gets the new file as it is once it has its name.
int put(int folderFd, const QByteArray& name, const QByteArray& data, const Replaced& replaced,
        const FileIdentity* keep = nullptr, FileVersion* written = nullptr);

// A file made without a name, filled and synced before the moment it is to take one, as put()
// makes its file: until give() no one can see or open it, and closing it, however the process
// ends, leaves nothing behind. For work done ahead of its turn on another thread.
class Unnamed {
public:
    Unnamed() = default;
    Unnamed(const Unnamed&) = delete;
    Unnamed& operator=(const Unnamed&) = delete;

    // Makes the file in the folder open as folderFd with data, its permissions those put() gives
    // a file that replaces what replaced says, and syncs it. 0, or the error number of the call
    // that failed, or kNoUnnamedFiles; nothing is held then.
    int write(int folderFd, const QByteArray& data, const Replaced& replaced);
    bool isOpen() const { return m_file.fd >= 0; }
    // Whether give() can name the file where the name holds what replaced says by then: a file
    // made to replace one cannot take the permissions of a new one.
    bool fits(const Replaced& replaced) const {
        return isOpen() && (replaced.exists || !m_for.exists);
    }
    // Gives the file name in the folder open as folderFd, the one it was made in, as put() names
    // the file it made; replaced is what the caller found under name just before, and the file
    // takes the permissions of a file found there. Answers and checks as put(). The file is
    // closed afterwards, named or not.
    int give(int folderFd, const QByteArray& name, const Replaced& replaced,
             const FileIdentity* keep = nullptr, FileVersion* written = nullptr);
    void close();

private:
    sysfile::Descriptor m_file;
    Replaced m_for; // what it was made to replace
};

// Whether name is one that put() gives a file for a moment.
bool isTemporaryName(const QByteArray& name);

// Removes from the folder open as folderFd the regular files under a temporary name whose writer
// is gone (their lock can be taken); links and anything else under such a name stay. The number
// removed.
int removeLeftTemporaries(int folderFd);

} // namespace newfile
