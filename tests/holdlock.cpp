// Another process holding the settings database locked, as a second program run or a backup tool
// can: opens the database with the key, takes an exclusive lock, says "locked" on stdout and
// keeps the lock until its stdin is closed.
//
// With --keep-writing it is another program that gets on with its writes and never lets its lock
// go meanwhile, as a busy run of a second program can look from outside: it keeps its locks
// between transactions (locking_mode EXCLUSIVE) and commits a row to the table Algemeen after
// another, so the file changes all the time; it says "locked" after its first commit, and on
// stdin's end "commits N" and ends. A commit that fails ends it at once with exit code 1.
//
// usage: brunvelt_test_holdlock <database file> <key> [--keep-writing]

#include "core/database.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Whether stdin has ended, waiting a millisecond at most for it: the pause between two commits,
// which keeps the writer from taking a whole processor.
bool inputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 1) <= 0)
        return false;
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

int keepWriting(db::Connection& c) {
    // No sync per commit: what counts is that the file changes, not that it is on the disk.
    if (!c.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) ||
        !c.exec(QStringLiteral("PRAGMA synchronous=OFF"))) {
        std::fprintf(stderr, "cannot set up: %s\n", c.errorText().toLocal8Bit().constData());
        return 1;
    }
    const QString filler(400, u'x');
    qint64 commits = 0;
    do {
        if (!c.begin() ||
            !c.exec(QStringLiteral("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)"),
                    {QStringLiteral("WRITER"), QString::number(commits) + filler}) ||
            !c.commit()) {
            std::fprintf(stderr, "cannot write: %s\n", c.errorText().toLocal8Bit().constData());
            return 1;
        }
        if (++commits == 1) {
            std::fputs("locked\n", stdout);
            std::fflush(stdout);
        }
    } while (!inputEnded());
    std::printf("commits %lld\n", static_cast<long long>(commits));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool writing = argc == 4 && QByteArray(argv[3]) == "--keep-writing";
    if (argc != 3 && !writing) {
        std::fputs("usage: brunvelt_test_holdlock <database file> <key> [--keep-writing]\n",
                   stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    db::Connection c = db::Connection::open(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), db::OpenMode::ReadWrite);
    if (writing && c)
        return keepWriting(c);
    if (!c || !c.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        std::fprintf(stderr, "cannot lock: %s\n", c.errorText().toLocal8Bit().constData());
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    c.rollback();
    return 0;
}
