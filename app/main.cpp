#include "app/batchmode.h"
#include "app/commandline.h"
#include "core/settingsdb.h"
#include "core/startup.h"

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

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const commandline::BatchRequest request = commandline::parseBatchRequest(arguments);
    if (!request.isBatch())
        return usage(request.whyNone);

    // A batch request runs without a display: no GUI application object is made.
    QCoreApplication app(argc, argv);
    // Start-up, the mask and the log rows of the run share one connection: each open of the
    // encrypted database pays its key derivation.
    const settingsdb::RunConnection runConnection;
    const startup::Result started = startup::run();
    if (!started.ok)
        return fail(batchmode::kStartupFailed, started.message);
    const batchmode::Outcome outcome = batchmode::run(request);
    if (!outcome.handled)
        return usage(outcome.message);
    if (!outcome.message.isEmpty())
        return fail(outcome.exitCode, outcome.message);
    return outcome.exitCode;
}
