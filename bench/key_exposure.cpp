// How long a database key given in the environment can be read in /proc/<pid>/environ by another
// process of the same user: the programs are started with BRUNVELT_DB_KEY set, and this process
// reads their environment as fast as it can from before their exec until their start-up is over.
// For each start it counts the time from the first read that shows the key to the last one; a
// read is counted for a program only when /proc/<pid>/comm names it just before and just after.
//
//   build/bench/key_exposure [runs] [folder]      (default 20 runs, the programs of this build)
//
// folder names another build's programs (its "brunvelt" and "brunvelt-window"), to compare.
// Two starts, taken in turn: a batch run ("brunvelt" on an empty folder), and "brunvelt" without
// arguments (offscreen), which becomes the window program; for that one the time is given for
// brunvelt and for brunvelt-window apart. Runs in a temporary home: nothing of yours is touched.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kKey = "Exposure0Key1Abcde";

QByteArray readAll(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

QByteArray readProc(pid_t pid, const char* what) {
    return readAll("/proc/" + QByteArray::number(pid) + "/" + what);
}

// Whether pid has a handler of its own for signal: the window program sets one for SIGTERM once
// its start-up is under way.
bool catches(pid_t pid, int signal) {
    for (const QByteArray& line : readProc(pid, "status").split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The milliseconds each program showed the key: from the first read that showed it to the last.
struct Exposure {
    double brunvelt = 0;
    double window = 0;
};

Exposure measure(const QList<QByteArray>& arguments, const QProcessEnvironment& environment,
                 bool window) {
    std::vector<QByteArray> strings(arguments.cbegin(), arguments.cend());
    for (const QString& entry : environment.toStringList())
        strings.push_back(entry.toLocal8Bit());
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < strings.size(); ++i)
        (i < std::size_t(arguments.size()) ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    qint64 first[2] = {-1, -1};
    qint64 last[2] = {-1, -1};
    int status = 0;
    bool ended = false;
    while (!ended) {
        const QByteArray before = readProc(pid, "comm").trimmed();
        const QByteArray seen = readProc(pid, "environ");
        const qint64 now = clock.nsecsElapsed();
        const QByteArray after = readProc(pid, "comm").trimmed();
        const int which = before != after              ? -1
                          : after == "brunvelt"        ? 0
                          : after == "brunvelt-window" ? 1
                                                       : -1;
        if (which >= 0 && seen.contains(kKey)) {
            if (first[which] < 0)
                first[which] = now;
            last[which] = now;
        }
        if (window && after == "brunvelt-window" && catches(pid, SIGTERM)) {
            ::kill(pid, SIGTERM);
            window = false;
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (clock.elapsed() > 120000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ended = true;
        }
    }
    const auto span = [&](int which) {
        return first[which] < 0 ? 0.0 : double(last[which] - first[which]) / 1e6;
    };
    return {span(0), span(1)};
}

QString figures(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return QString::asprintf("%6.1f  %6.1f  %6.1f", values.front(), values[values.size() / 2],
                             values.back());
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const QByteArray program = (argc > 2 ? QByteArray(argv[2]) : BRUNVELT_BINARY_DIR) + "/brunvelt";
    QTemporaryDir home;
    QDir(home.path()).mkpath("data");
    QDir(home.path()).mkpath("config");
    QDir(home.path()).mkpath("empty");
    QDir(home.path()).mkpath("out");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("BRUNVELT_DB_KEY", QString::fromLatin1(kKey));
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    QProcessEnvironment windowEnvironment = environment;
    windowEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("QT_QPA_PLATFORM");

    const QList<QByteArray> batch{program, QFile::encodeName(home.filePath("empty")),
                                  "-m",    "NONE01",
                                  "-f",    QFile::encodeName(home.filePath("out"))};
    std::vector<double> batchRuns, brunveltRuns, windowRuns;
    std::printf("load average at the start: %s", readAll("/proc/loadavg").constData());
    for (int i = 0; i < runs; ++i) {
        batchRuns.push_back(measure(batch, environment, false).brunvelt);
        const Exposure w = measure({program}, windowEnvironment, true);
        brunveltRuns.push_back(w.brunvelt);
        windowRuns.push_back(w.window);
    }
    std::printf("the key readable in /proc/<pid>/environ, ms (min, median, max of %d starts)\n",
                runs);
    std::printf("  batch start, brunvelt:         %s\n", qPrintable(figures(batchRuns)));
    std::printf("  window start, brunvelt:        %s\n", qPrintable(figures(brunveltRuns)));
    std::printf("  window start, brunvelt-window: %s\n", qPrintable(figures(windowRuns)));
    std::printf("load average at the end: %s", readAll("/proc/loadavg").constData());
    return 0;
}
