#include "app/Hoofdscherm.h"
#include "app/batchmode.h"
#include "app/commandline.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

int fail(int exitCode, const QString& line) {
    QTextStream(stderr) << "brunvelt: " << line << '\n';
    return exitCode;
}

int usage(const QString& reason) {
    QTextStream err(stderr);
    err << batchmode::usageLine() << '\n';
    if (!reason.isEmpty())
        err << "brunvelt: " << reason << '\n';
    return batchmode::kUsage;
}

// Whether a window can open: a desktop session, or a platform plugin that needs no display.
bool displayAvailable() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    return QStringList{"offscreen", "minimal", "vnc", "eglfs", "linuxfb"}.contains(platform);
}

// No batch request: the shared start-up, then the main window.
int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brunvelt");
    const startup::Result started = startup::run();
    Hoofdscherm window;
    window.Event_Open(started);
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const commandline::BatchRequest request = commandline::parseBatchRequest(arguments);
    if (!request.isBatch()) {
        // Without a display a command line that tried to be a batch request says what is wrong
        // with it: that is what a scheduled run's log needs, not the missing window.
        if (!displayAvailable())
            return usage(request.whyNone.isEmpty()
                             ? QStringLiteral("no display to open the window on")
                             : request.whyNone);
        return runWindow(argc, argv);
    }

    // A batch request runs without a display: no GUI application object is made.
    QCoreApplication app(argc, argv);
    // Start-up, the mask and the log rows of the run share one connection: each open of the
    // encrypted database pays its key derivation.
    const settingsdb::RunConnection runConnection;
    const startup::Result started = startup::run();
    if (!started.ok)
        return fail(batchmode::kStartupFailed, started.message);
    // Without its settings database a batch run could convert nothing and log nothing.
    if (!started.databaseOpen)
        return fail(batchmode::kStartupFailed, started.databaseProblem);
    // The log is where a batch run's failures are kept; a row that is lost is said here.
    Functies::setLogFailureHandler([](const QString& row, const QString& why) {
        QString line = QStringLiteral("log row not written (") + why + QStringLiteral("): ") + row;
        for (QChar& c : line) {
            if (c.category() == QChar::Other_Control)
                c = u' ';
        }
        QTextStream(stderr) << "brunvelt: " << line << '\n';
    });
    const batchmode::Outcome outcome = batchmode::run(request);
    if (!outcome.handled)
        return usage(outcome.message);
    if (!outcome.message.isEmpty())
        return fail(outcome.exitCode, outcome.message);
    return outcome.exitCode;
}
