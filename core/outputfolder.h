#pragma once

// The folder a run writes its outputs into, held open from the run's start to its end: every output
// goes into the folder the run began with, whatever its name leads to meanwhile. Moved away or
// renamed, it still takes them; another folder put under its name is never written into, and
// nothing in it is ever replaced. The rows name it as the user gave it.
//
// Copies share one handle, which stays open while any copy lives (a run's outputs are synced
// after the run, through the handle it wrote them through).

#include "filefunctions.h"

#include <QString>
#include <memory>

namespace sysfile {
struct Descriptor;
}

class OutputFolder {
public:
    // Opens folder as the system resolves its name now (links followed, as for a name the user
    // gave). One that cannot be opened takes no file: lost() says why.
    explicit OutputFolder(QString folder);

    // The folder as it was given, for the rows.
    const QString& name() const { return m_name; }
    // The path the rows give a file of the folder: name() and file.
    QString pathOf(const QString& file) const;
    // The folder's handle; -1 when it could not be opened. Open for reading where the folder may
    // be read, else only as a place to work in (O_PATH): a folder that may be written into but not
    // listed still takes files.
    int fd() const;
    bool readable() const { return m_readable; }
    // Why it could not be opened (errno); 0 when it was.
    int openError() const { return m_openError; }

    // Why the folder takes no file at all any more, whatever its name, in English: it could not
    // be opened ("No such file or directory"), or it has been removed since, where its file
    // system says so ("the folder was removed"). "" while it may take files.
    QString lost() const;

    // Judged after a save into it failed with why: why no file can be saved into the folder any
    // more, in English (lost(), its file system made read-only, the permission to write in it
    // taken away); "" when the failure concerns this one file (a name taken by a link, a folder or
    // the input, a name too long) or may pass from one file to the next (a full disk or a quota,
    // which a smaller file or space freed meanwhile may fit; an input/output error).
    QString refusesEveryFile(const Functies::SaveError& why) const;

    // The longest file name the folder's file system takes, in bytes, as the system says; 0 when
    // it does not say.
    long nameMax() const;

    // Whether other is a copy of this one (shares its handle).
    bool sameHandle(const OutputFolder& other) const { return m_held == other.m_held; }

private:
    QString m_name;
    std::shared_ptr<const sysfile::Descriptor> m_held;
    int m_openError = 0;
    bool m_readable = false;
};
