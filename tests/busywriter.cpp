// Another program that gets on with its writes to the settings database and never lets its lock
// go meanwhile, as a busy run of a second program can look from outside: opens the database with
// the key, keeps its locks between transactions (locking_mode EXCLUSIVE), commits one small row
// after another, says "writing" on stdout after its first commit and goes on until its stdin is
// closed.
//
// usage: brunvelt_test_busywriter <database file> <key>

#include "core/database.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Whether stdin was closed, waiting at most a few milliseconds for it: the pause between two
// commits, which keeps the writer from taking a whole processor.
bool stdinClosed() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 2) <= 0)
        return false;
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: brunvelt_test_busywriter <database file> <key>\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    db::Connection c = db::Connection::open(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), db::OpenMode::ReadWrite);
    // No sync per commit: what counts is that the file changes, not that it is on the disk.
    if (!c || !c.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) ||
        !c.exec(QStringLiteral("PRAGMA synchronous = OFF")) ||
        !c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Drukte (n INTEGER)"))) {
        std::fprintf(stderr, "cannot write: %s\n", c.errorText().toLocal8Bit().constData());
        return 1;
    }
    for (qint64 n = 0;; ++n) {
        if (!c.exec(QStringLiteral("INSERT INTO Drukte (n) VALUES (?)"), {n})) {
            std::fprintf(stderr, "cannot write: %s\n", c.errorText().toLocal8Bit().constData());
            return 1;
        }
        if (n == 0) {
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
        }
        if (stdinClosed())
            return 0;
    }
}
