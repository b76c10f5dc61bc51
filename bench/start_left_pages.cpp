// The window's start after a killed run left the pages of a cut behind, against a start with
// nothing left, in one process with a home of its own (offscreen):
//   start_left_pages [pages] [runs]        (defaults: 100,000 pages, 3 runs of each)
// Times the window program's start (start-up, the window made and shown, its first turn of the
// event loop) and, after a start with pages left, how long their remover still works on them.
// The two kinds of start take turns so that a busy moment of the machine hits both alike.

#include "app/Hoofdscherm.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

class SilentDialogs : public MainDialogs {
public:
    QString openFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&,
                     const QString&) override {
        return {};
    }
    QString chooseFolder(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    void message(QWidget*, const QString&) override {}
    Answer question(QWidget*, const QString&, const QString&) override { return Answer::Cancel; }
    QString selectMask(QWidget*) override { return {}; }
    QString askPage(QWidget*, qint64) override { return {}; }
};

// A work folder as a killed cut leaves it: its lock file held by nobody, and the pages.
bool leavePages(const QString& data, int pages) {
    const QString work = data + "/work-killed";
    if (!QDir().mkpath(work + "/pages"))
        return false;
    QFile lock(work + "/lock");
    if (!lock.open(QIODevice::WriteOnly))
        return false;
    lock.close();
    const QByteArray page(900, 'x'); // about the size of a one-page invoice's own file
    for (int i = 1; i <= pages; ++i) {
        QFile f(work + QString("/pages/Pagina%1.pdf").arg(i, 6, 10, QChar('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
            return false;
    }
    return true;
}

// Start-up until the window has been shown and its event loop has had a turn.
double startWindow() {
    QElapsedTimer clock;
    clock.start();
    const startup::Result started = startup::run();
    Hoofdscherm window(std::make_unique<SilentDialogs>(), [](std::stop_token) { return true; });
    window.show();
    window.Event_Open(started);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

// Waits until nothing a remover works on is left in data; the time it took.
double waitForRemover(const QString& data) {
    QElapsedTimer clock;
    clock.start();
    while (!QDir(data).entryList({"work-*"}, QDir::Dirs | QDir::Hidden).isEmpty() &&
           clock.elapsed() < 600000)
        QThread::msleep(20);
    return clock.nsecsElapsed() / 1e6;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qunsetenv("BRUNVELT_DB_KEY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pages = argc > 1 ? QString(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString(argv[2]).toInt() : 3;
    QTextStream out(stdout);

    paths::setResourcesFolder(QCoreApplication::applicationDirPath() + "/../resources");
    settingsdb::waitBrieflyOnThisThread();
    if (!startup::run().databaseOpen) {
        out << "cannot prepare the home\n";
        return 1;
    }
    const QString data = Declaraties::fappDATA;
    QList<double> clean, left, removal;
    for (int run = 1; run <= runs; ++run) {
        clean << startWindow();
        if (!leavePages(data, pages)) {
            out << "cannot leave the pages in " << data << "\n";
            return 1;
        }
        left << startWindow();
        removal << waitForRemover(data);
        out << QString("run %1: nothing left %2 ms, %3 pages left %4 ms, removed %5 ms later\n")
                   .arg(run)
                   .arg(clean.last(), 0, 'f', 0)
                   .arg(pages)
                   .arg(left.last(), 0, 'f', 0)
                   .arg(removal.last(), 0, 'f', 0);
        out.flush();
    }
    out << QString("median of %1 runs: window shown %2 ms with nothing left, %3 ms with %4 pages "
                   "left; their remover done %5 ms after that\n")
               .arg(runs)
               .arg(median(clean), 0, 'f', 0)
               .arg(median(left), 0, 'f', 0)
               .arg(pages)
               .arg(median(removal), 0, 'f', 0);
    return 0;
}
