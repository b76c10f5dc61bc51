// Another process holding the settings database locked, as a second program run or a backup tool
// can: opens the database with the key, takes an exclusive lock, says "locked" on stdout and
// keeps the lock until its stdin is closed.
//
// usage: brunvelt_test_holdlock <database file> <key>

#include "core/database.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: brunvelt_test_holdlock <database file> <key>\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    db::Connection c = db::Connection::open(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), db::OpenMode::ReadWrite);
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
