// The folder run from the window against the batch mode, on the same folder of N copies of the
// example invoice, in one process with a home of its own:
//   window_run [N] [runs] [workers]
// (defaults: 200 invoices, best of 2 runs, as many read-ahead workers as a run takes by itself;
// workers 0 reads each item at its turn). Without a display it runs offscreen.
// Prints the time per item of each path, the longest stretch during the window's run in which
// its event loop did not get a turn (a 5 ms timer records the gaps between its ticks; on a
// loaded machine this includes waiting for a CPU), and the longest single event the main thread
// handled meanwhile (the program's own share of any stretch), and the window run's own CPU per
// item: this process alone, every thread, without the tools it starts.

#include "app/Hoofdscherm.h"
#include "app/batchmode.h"
#include "app/folderconversion.h"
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
#include <sys/resource.h>

namespace {

// Times every event the main thread handles, outermost only: the longest is the longest time
// the program's own code kept the event loop from running, whatever the machine's load.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;
    double longestEventMs = 0;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, t.nsecsElapsed() / 1e6);
        --m_depth;
        return r;
    }

private:
    int m_depth = 0;
};

// CPU of this process alone (all its threads, not its children), in ms.
double ownCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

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
    double longestAtMs = 0;    // when that stretch ended
    double longestEventMs = 0; // the longest single event the window handled during the run
    double ownCpuMs = 0;       // this process's CPU from start until the FINISH row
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
    const double cpuBefore = ownCpuMs();
    clock.start();
    gap.start();
    probe.start();
    window.PBmeerdere_Action();
    done.start();
    auto* timing = static_cast<TimingApp*>(QCoreApplication::instance());
    timing->longestEventMs = 0;
    loop.exec();
    r.ownCpuMs = ownCpuMs() - cpuBefore;
    r.longestEventMs = timing->longestEventMs;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    const int n = argc > 1 ? QString(argv[1]).toInt() : 200;
    const int runs = argc > 2 ? QString(argv[2]).toInt() : 2;
    const int workers = argc > 3 ? QString(argv[3]).toInt() : -1;
    QTextStream out(stdout);
    if (n < 1 || runs < 1) {
        out << "usage: window_run [N] [runs] [workers]\n";
        return 2;
    }
    folderconversion::setReadAheadWorkersForTesting(workers);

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
    double worstEvent = 0, bestCpu = 1e300;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir o1, o2;
        bestBatch = std::min(bestBatch, batchRun(in, o1.path()));
        const WindowRun w = windowRun(in, o2.path());
        bestWorker = std::min(bestWorker, w.workerMs);
        bestFinished = std::min(bestFinished, w.finishedMs);
        worstGap = std::max(worstGap, w.longestGapMs);
        worstEvent = std::max(worstEvent, w.longestEventMs);
        bestCpu = std::min(bestCpu, w.ownCpuMs);
        out << QString("run %1: longest block %2 ms, ended at %3 ms of %4 ms\n")
                   .arg(run + 1)
                   .arg(w.longestGapMs, 0, 'f', 1)
                   .arg(w.longestAtMs, 0, 'f', 0)
                   .arg(w.finishedMs, 0, 'f', 0);
    }
    out << QString("%1 invoices, best of %2 runs, read-ahead workers: %3\n")
               .arg(n)
               .arg(runs)
               .arg(workers < 0 ? QString("as a run takes them") : QString::number(workers));
    out << QString("batch mode (in process):        %1 ms per item\n")
               .arg(bestBatch / n, 0, 'f', 2);
    out << QString("window, worker done:            %1 ms per item (%2 %)\n")
               .arg(bestWorker / n, 0, 'f', 2)
               .arg(100.0 * (bestWorker - bestBatch) / bestBatch, 0, 'f', 1);
    out << QString("window, FINISH row written:     %1 ms per item\n")
               .arg(bestFinished / n, 0, 'f', 2);
    out << QString("window, own CPU:                %1 ms per item (this process alone)\n")
               .arg(bestCpu / n, 0, 'f', 3);
    out << QString(
               "longest event-loop block:       %1 ms (gap between 5 ms ticks, load included)\n")
               .arg(worstGap, 0, 'f', 1);
    out << QString("longest single event handled:   %1 ms (the program's own code)\n")
               .arg(worstEvent, 0, 'f', 1);
    return 0;
}
