/*
 * Takes a snapshot of a database file and its "-journal" and "-wal" companions with stat(). take()
 * fills one Part per file. Two Stamps are equal only when all three Parts match in presence,
 * inode, size and modification time, down to the nanosecond.
 */
#include "writeprogress.h"

#include <QFile>
#include <sys/stat.h>

namespace writeprogress {

namespace {

Stamp::Part part(const QByteArray& path) {
    Stamp::Part p;
    struct stat st;
    // A file that stat() cannot reach, such as an absent journal, stays a default Part: not
    // present and all zeroes, so two absent files compare equal.
    if (::stat(path.constData(), &st) != 0)
        return p;
    p.present = true;
    p.inode = st.st_ino;
    p.size = st.st_size;
    p.modified = st.st_mtim;
    return p;
}

bool same(const Stamp::Part& a, const Stamp::Part& b) {
    return a.present == b.present && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

} // namespace

bool Stamp::operator==(const Stamp& other) const {
    return same(file, other.file) && same(journal, other.journal) && same(wal, other.wal);
}

Stamp take(const QString& databaseFile) {
    const QByteArray path = QFile::encodeName(databaseFile);
    Stamp s;
    s.file = part(path);
    s.journal = part(path + "-journal");
    s.wal = part(path + "-wal");
    return s;
}

} // namespace writeprogress
