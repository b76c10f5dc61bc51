// The folder run from the window against the batch mode, on the same folder of N copies of the
// example invoice, in one process with a home of its own:
//   window_run [N] [runs]        (defaults: 200 invoices, best of 2 runs)
// Prints the time per item of each path and the longest stretch during the window's run in which
// its event loop did not get a turn (a 5 ms timer records the gaps between its ticks).

#include "app/Hoofdscherm.h"
#include "app/batchmode.h"
#include "app/maskexchange.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

namespace {

class AnsweringDialogs : public MainDialogs {
public:
    QStringList folders;
    QString openFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&,
                     const QString&) override {
        return {};
    }
    QString chooseFolder(QWidget*, const QString&, const QString&, const QString&) override {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    void message(QWidget*, const QString&) override {}
    Answer question(QWidget*, const QString&, const QString&) override { return Answer::Cancel; }
    QString selectMask(QWidget*) override { return {}; }
    QString askPage(QWidget*, qint64) override { return {}; }
};

struct WindowRun {
    double workerMs = 0;   // start until the worker's last item is done
    double finishedMs = 0; // start until the closing tick wrote the FINISH row
    double longestGapMs = 0;
    double longestAtMs = 0; // when that stretch ended
};

WindowRun windowRun(const QString& in, const QString& out) {
    auto dialogs = std::make_unique<AnsweringDialogs>();
    dialogs->folders = {in, out};
    Hoofdscherm window(std::move(dialogs), [](std::stop_token) { return true; });
    window.Event_Open(startup::run());
    window.MaskSelected("HOUT01", false);

    WindowRun r;
    QElapsedTimer clock, gap;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double g = gap.nsecsElapsed() / 1e6;
        if (g > r.longestGapMs)
            r.longestAtMs = clock.nsecsElapsed() / 1e6;
        r.longestGapMs = std::max(r.longestGapMs, g);
        gap.restart();
        if (r.workerMs == 0 && Declaraties::bTRklaar.load())
            r.workerMs = clock.nsecsElapsed() / 1e6;
    });
    QEventLoop loop;
    QTimer done;
    done.setInterval(5);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!window.TimerTR()->isActive()) {
            r.finishedMs = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    clock.start();
    gap.start();
    probe.start();
    window.PBmeerdere_Action();
    done.start();
    loop.exec();
    // The probe's own period is not a block.
    r.longestGapMs = std::max(0.0, r.longestGapMs - 5);
    return r;
}

double batchRun(const QString& in, const QString& out) {
    commandline::BatchRequest request;
    request.form = commandline::BatchForm::Folder;
    request.input = in;
    request.maskId = "HOUT01";
    request.target = out;
    QElapsedTimer clock;
    clock.start();
    batchmode::run(request);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qunsetenv("BRUNVELT_DB_KEY");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString(argv[1]).toInt() : 200;
    const int runs = argc > 2 ? QString(argv[2]).toInt() : 2;
    QTextStream out(stdout);

    paths::setResourcesFolder(QCoreApplication::applicationDirPath() + "/../resources");
    if (!startup::run().ok ||
        maskexchange::importMask(BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask").newId != "HOUT01") {
        out << "cannot prepare the home\n";
        return 1;
    }
    const QString in = home.path() + "/in";
    QDir().mkpath(in);
    for (int i = 0; i < n; ++i)
        QFile::copy(BRUNVELT_SOURCE_DIR "/examples/factuur-2026-0042.pdf",
                    in + QString("/f%1.pdf").arg(i, 4, 10, QChar('0')));

    double bestBatch = 1e300, bestWorker = 1e300, bestFinished = 1e300, worstGap = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir o1, o2;
        bestBatch = std::min(bestBatch, batchRun(in, o1.path()));
        const WindowRun w = windowRun(in, o2.path());
        bestWorker = std::min(bestWorker, w.workerMs);
        bestFinished = std::min(bestFinished, w.finishedMs);
        worstGap = std::max(worstGap, w.longestGapMs);
        out << QString("run %1: longest block %2 ms, ended at %3 ms of %4 ms\n")
                   .arg(run + 1)
                   .arg(w.longestGapMs, 0, 'f', 1)
                   .arg(w.longestAtMs, 0, 'f', 0)
                   .arg(w.finishedMs, 0, 'f', 0);
    }
    out << QString("%1 invoices, best of %2 runs\n").arg(n).arg(runs);
    out << QString("batch mode (in process):        %1 ms per item\n")
               .arg(bestBatch / n, 0, 'f', 2);
    out << QString("window, worker done:            %1 ms per item (%2 %)\n")
               .arg(bestWorker / n, 0, 'f', 2)
               .arg(100.0 * (bestWorker - bestBatch) / bestBatch, 0, 'f', 1);
    out << QString("window, FINISH row written:     %1 ms per item\n")
               .arg(bestFinished / n, 0, 'f', 2);
    out << QString("longest event-loop block:       %1 ms\n").arg(worstGap, 0, 'f', 1);
    return 0;
}
