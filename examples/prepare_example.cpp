// Developer tool: stores the example mask (HOUT01.mask beside this file) in the settings
// database of the current data folder and prints the ID it got, so that the example invoice can
// be converted in batch mode. Not installed; the program itself imports masks through its window.

#include "app/maskexchange.h"
#include "core/dbkey.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QTextStream>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    // It holds the database key as the program does.
    ::prctl(PR_SET_DUMPABLE, 0);
    dbkey::takeFromEnvironment();
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const startup::Result started = startup::run();
    if (!started.ok) {
        err << "brunvelt-prepare-example: " << started.message << '\n';
        return 1;
    }
    const maskexchange::ImportResult imported =
        maskexchange::importMask(QStringLiteral(BRUNVELT_EXAMPLES_DIR "/HOUT01.mask"));
    if (imported.status != maskexchange::Status::Ok) {
        err << "brunvelt-prepare-example: the example mask was not stored: " << imported.detail
            << '\n';
        return 1;
    }
    QTextStream(stdout) << imported.newId << '\n';
    return 0;
}
