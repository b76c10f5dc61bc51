#include "app/batchmode.h"
#include "app/commandline.h"
#include "core/Declaraties.h"
#include "core/caught.h"
#include "core/dbkey.h"
#include "core/filefunctions.h"
#include "core/memoryroom.h"
#include "core/privatememory.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/standardstreams.h"
#include "core/startup.h"
#include "core/stoprequest.h"
#include "core/stopsignals.h"
#include "core/workfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

int fail(int exitCode, const QString& line) {
    standardstreams::sayLine("brunvelt", line);
    return exitCode;
}

int usage(const QString& reason) {
    standardstreams::sayLine("", batchmode::usageLine());
    if (!reason.isEmpty())
        standardstreams::sayLine("brunvelt", reason);
    return batchmode::kUsage;
}

// Start-up met what nothing in it catches: a refused allocation, under a limit on memory.
int failedToStart() noexcept {
    const QString cause = caught::cause();
    try {
        return fail(batchmode::kStartupFailed, QStringLiteral("start-up failed: ") + cause);
    } catch (...) {
        return fail(batchmode::kStartupFailed, QStringLiteral("start-up failed: out of memory"));
    }
}

// Whether a window can open: a desktop session, or a platform plugin that needs no display.
bool displayAvailable() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    return QStringList{"offscreen", "minimal", "vnc", "eglfs", "linuxfb"}.contains(platform);
}

// No batch request: the window program beside this one takes over the process (same process id,
// arguments and environment), so whoever started "brunvelt" waits until the window is closed.
// The key this program took from its environment goes to it on a descriptor: after the exec the
// process is readable to the user's other processes until the window program's main() makes it
// not dumpable, and an environment would show them the key all that time.
int runWindow(char** argv) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return fail(batchmode::kStartupFailed,
                    QStringLiteral("cannot find the program's own folder: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
    self[length] = '\0';
    QByteArray window(self, length);
    window.truncate(window.lastIndexOf('/') + 1);
    window += "brunvelt-window";
    argv[0] = window.data();
    if (const QString why = dbkey::handOverAtExec(); !why.isEmpty())
        return fail(batchmode::kStartupFailed,
                    QStringLiteral("cannot start the window program: ") + why);
    ::execv(window.constData(), argv);
    return fail(batchmode::kStartupFailed, QStringLiteral("cannot start the window program ") +
                                               QFile::decodeName(window) + QStringLiteral(": ") +
                                               QString::fromLocal8Bit(std::strerror(errno)));
}

// A batch request, start-up to the end of the run; the exit code.
int runBatch(int argc, char** argv, const commandline::BatchRequest& request) {
    // Whatever start-up, the run or its last line meets that nothing inside catches (an
    // allocation refused under a limit on memory) ends the program with its line, and with the
    // run's row once the run has begun: never by std::terminate, and never without a word.
    bool begun = false;
    try {
        // A batch request runs without a display: no GUI application object is made.
        QCoreApplication app(argc, argv);
        // Told to end, the run ends its tools, stops before the next item and says so in the log.
        const stopsignals::Catcher catcher;
        // Start-up, the mask and the log rows of the run share one connection: each open of the
        // encrypted database pays its key derivation.
        const settingsdb::RunConnection runConnection;
        const startup::Result started = [] {
            // Told to end before the run has begun, nobody is owed a row: a lock held elsewhere
            // is not waited out.
            const stoprequest::EndWaitsAtStop notOwed;
            return startup::run();
        }();
        // The handler knows of a signal before the catcher's thread does.
        if (const int signal = stopsignals::first();
            signal != 0 && (!started.ok || !started.databaseOpen))
            return fail(batchmode::kStoppedBase + signal,
                        stopsignals::stoppedBy(signal) +
                            QStringLiteral(": during start-up, nothing converted"));
        if (!started.ok)
            return fail(batchmode::kStartupFailed, started.cause);
        // Without its settings database a batch run could convert nothing and log nothing.
        if (!started.databaseOpen)
            return fail(batchmode::kStartupFailed, started.databaseProblem);
        // The log is where a batch run's failures are kept; a row that is lost is said here.
        Functies::setLogFailureHandler([](const QString& row, const QString& why) {
            QString line =
                QStringLiteral("log row not written (") + why + QStringLiteral("): ") + row;
            for (QChar& c : line) {
                if (c.category() == QChar::Other_Control)
                    c = u' ';
            }
            standardstreams::sayLine("brunvelt", line);
        });
        begun = true;
        batchmode::Outcome outcome;
        try {
            outcome = batchmode::run(request, catcher.token());
        } catch (...) {
            // What a run meets outside any one item ends it with its row and its line, never the
            // program without either. The room held back is for them.
            memoryroom::reserve().giveBack();
            const QString cause = caught::cause();
            try {
                ++Declaraties::iCOUNTfouten;
                Functies::ADDlog(QStringLiteral("ERROR"), request.maskId,
                                 QStringLiteral("Run ended early / ") + request.input +
                                     QStringLiteral(": ") + cause);
            } catch (...) {
            }
            outcome.handled = true;
            outcome.exitCode = batchmode::kNotAllConverted;
            outcome.message = QStringLiteral("the run ended early: ") + cause;
        }
        if (const int signal = catcher.signal(); signal != 0)
            return fail(batchmode::kStoppedBase + signal,
                        stopsignals::stoppedBy(signal) +
                            (outcome.message.isEmpty() ? QString() : ": " + outcome.message));
        if (!outcome.handled)
            return usage(outcome.message);
        if (!outcome.message.isEmpty())
            return fail(outcome.exitCode, outcome.message);
        return outcome.exitCode;
    } catch (...) {
        memoryroom::reserve().giveBack();
        if (!begun)
            return failedToStart();
        // Past the run's own catch: its last lines. The run's rows are written.
        return fail(batchmode::kNotAllConverted,
                    QStringLiteral("the run ended early: out of memory"));
    }
}

// From the first step after the standard streams to the end.
int start(int argc, char** argv) {
    // The database key, the settings and the invoices stay in this process: no core file holds
    // them, and no other process of the user reads its memory or its /proc details. The forks
    // (the watcher and its anchors) stay so; a tool gets its own state back when it is started.
    // Ended here, the key is never taken.
    const privatememory::Outcome memory = privatememory::makePrivate();
    const QString memoryProblem = privatememory::problem(memory);
    if (!memory.holds)
        return fail(batchmode::kStartupFailed, memoryProblem);
    if (!memoryProblem.isEmpty())
        standardstreams::sayLine("brunvelt", memoryProblem);
    // Before anything can start a thread or another process.
    dbkey::takeFromEnvironment();
    // Before anything can start a child: every tool's end must be there to be read.
    stopsignals::restoreChildSignal();
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const commandline::BatchRequest request = commandline::parseArguments(arguments);
    if (!request.isBatch()) {
        // Without a display a command line that tried to be a batch request says what is wrong
        // with it: that is what a scheduled run's log needs, not the missing window.
        if (!displayAvailable())
            return usage(request.whyNone.isEmpty()
                             ? QStringLiteral("no display to open the window on")
                             : request.whyNone);
        return runWindow(argv);
    }

    const int exitCode = runBatch(argc, argv, request);
    // A program told to end ends by that signal, once its row is written, its connection closed
    // and its work folder gone: a shell loop stops with it, as it stops with every other tool.
    if (const int signal = stopsignals::first(); signal != 0) {
        // Told after the run had ended: its own lines are out, this one says why it ends so.
        if (exitCode < batchmode::kStoppedBase)
            fail(batchmode::kStoppedBase + signal, stopsignals::stoppedBy(signal));
        workfolder::remove();
        stopsignals::endBy(signal);
        return batchmode::kStoppedBase + signal;
    }
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing takes the number of a stream the caller closed.
    standardstreams::fillClosed();
    // Before the first allocation worth the name: under a limit on memory, no thread takes an
    // arena of its own.
    memoryroom::adaptToLimit();
    try {
        return start(argc, argv);
    } catch (...) {
        return failedToStart();
    }
}
