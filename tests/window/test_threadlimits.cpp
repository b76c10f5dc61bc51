// The real window program under limits that refuse it threads, at its start or later: an address
// space with no room for every thread's stack (a service's LimitAS=), few processes left to the
// user (ulimit -u, a container), processes of the user's that take what is left once the window
// is shown. Whatever it is refused, it never hangs: either it ends at once with exit code 4 and
// one line in the system's language that says why, or its window works: the mask chooser and a
// folder chooser are drawn and answered (closed, as a window manager's close box closes them), and
// one SIGTERM ends it by that signal.
//
// Run under a virtual X server (xvfb-run): the X event reader, D-Bus and the drawing of the
// windows are the parts of the program that want threads of their own.

#include "app/Hoofdscherm.h"
#include "batch/batchfixture.h"
#include "core/settingsstore.h"
#include "ownuser.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

using namespace ownuser;

namespace {

constexpr qint64 kMB = 1000 * 1000;
constexpr qint64 kMiB = 1024 * 1024;
// Only catches a hang: the window shows in about a second on a quiet machine, and a line of why it
// cannot in moments.
constexpr int kHangMs = 120000;

// A user of its own, apart from the batch tests' that may run beside this one.
constexpr uid_t kWindowUser = kUser + 1;

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-window");
const QString kHelpers = QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/window/");
const QString kMainWindow = QStringLiteral("Brunvelt 1.4");
// The settings' language is Dutch: the choosers' titles.
const QString kMaskChooser = QStringLiteral("Selecteer masker");
const QString kFolderChooser = QStringLiteral("Selecteer een folder");
// The centres of "Selecteer masker" and "Meerdere bestanden" on the main window's form, as
// Hoofdscherm places them; the form lies under the menu bar, at the window's bottom.
const QPoint kMaskButton(557 + 147 / 2, 37 + 22 / 2);
const QPoint kFolderButton(557 + 147 / 2, 105 + 22 / 2);

enum class Outcome { Ends, Works, Either };

// Where a window of that title is on the screen, once it is shown; an empty rectangle when none
// is within seconds.
QRect shown(const QString& title, double seconds) {
    QProcess p;
    p.start("python3", {kHelpers + "xwindow.py", "shown", title, QString::number(seconds)});
    if (!p.waitForFinished(int(seconds * 1000) + 60000) || p.exitCode() != 0)
        return {};
    const QStringList at = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
    return at.size() == 4 ? QRect(at[0].toInt(), at[1].toInt(), at[2].toInt(), at[3].toInt())
                          : QRect();
}

bool helper(const QString& script, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("python3", QStringList{kHelpers + script} + arguments);
    return p.waitForFinished(kHangMs + 60000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

bool gone(const QString& title) {
    return helper("xwindow.py", {"gone", title, QString::number(kHangMs / 1000)});
}

bool closeBox(const QString& title) {
    return helper("xclose.py", {title, QString::number(kHangMs / 1000)});
}

// A click on point of the main window's form.
bool click(const QRect& window, const QPoint& point) {
    const QPoint at = window.topLeft() + QPoint(0, window.height() - Hoofdscherm::kHeight) + point;
    return helper("xshot.py", {"--click", QString::number(at.x()), QString::number(at.y())});
}

// The chooser opened by the button at point is drawn and answered: it closes by its close box.
bool answered(const QRect& window, const QPoint& point, const QString& title) {
    if (!click(window, point)) {
        qWarning("could not click for %s", qPrintable(title));
        return false;
    }
    if (shown(title, kHangMs / 1000).isEmpty()) {
        qWarning("%s did not open", qPrintable(title));
        return false;
    }
    return closeBox(title) && gone(title);
}

// Processes of kWindowUser that take every process the limit leaves it: started until the system
// refuses one. Ended and reaped when this goes.
class Fillers {
public:
    explicit Fillers(qint64 limit) {
        for (int i = 0; i < 64; ++i) {
            auto filler = std::make_unique<QProcess>();
            filler->setChildProcessModifier(under({0, 0, 0, limit}, kWindowUser));
            filler->start("sleep", {"600"});
            if (!filler->waitForStarted(30000))
                return;
            m_fillers.push_back(std::move(filler));
        }
    }
    ~Fillers() {
        for (const auto& filler : m_fillers) {
            filler->kill();
            filler->waitForFinished(30000);
        }
    }
    int count() const { return int(m_fillers.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_fillers;
};

} // namespace

class TestThreadLimits : public QObject {
    Q_OBJECT

    batchfixture::Home m_home;
    QTemporaryDir m_runtime; // root's, for the runs without a process limit
    QString m_ownProgram;    // the copy a user of its own starts
    QString m_ownAuthority;  // the X server's key, readable to a user of its own

    QProcessEnvironment environment(const QString& language, bool ownUser) const {
        QProcessEnvironment env = m_home.environment();
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", system.value("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", ownUser ? m_home.path() + "/run" : m_runtime.path());
        if (ownUser)
            env.insert("XAUTHORITY", m_ownAuthority);
        env.insert("HOME", m_home.path());
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.remove("LANGUAGE");
        env.insert("LANG", language);
        return env;
    }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb" ||
            qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("runs under a virtual X server only (xvfb-run, QT_QPA_PLATFORM=xcb)");
        QVERIFY(m_runtime.isValid());
        QVERIFY(m_home.activate());
        QCOMPARE(m_home.importMask(batchfixture::exampleMaskWith({})), QString("HOUT01"));
        // The window starts with the mask chosen, so that a folder run may be begun.
        Functies::SetALGEMEEN("FIXMASK", "HOUT01");
        if (::geteuid() == 0) {
            m_ownProgram = copyProgram(kProgram, m_home.path());
            QVERIFY(!m_ownProgram.isEmpty());
            QVERIFY(QDir().mkpath(m_home.path() + "/run"));
            QVERIFY(QFile::setPermissions(m_home.path() + "/run",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            m_ownAuthority = m_home.path() + "/xauthority";
            const QString authority = qEnvironmentVariable("XAUTHORITY");
            if (!authority.isEmpty())
                QVERIFY(QFile::copy(authority, m_ownAuthority));
            QVERIFY(handOver(m_home.path(), kWindowUser));
        }
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void startAndUse_data() {
        QTest::addColumn<qint64>("addressSpace"); // 0: none set
        QTest::addColumn<qint64>("stack");        // each thread's stack, 0: as it is
        QTest::addColumn<qint64>("processes");    // 0: none set; else run as a user of its own
        QTest::addColumn<bool>("takenOnceShown"); // the user's other processes take the rest
        QTest::addColumn<QString>("language");    // LANG
        QTest::addColumn<int>("outcome");
        // The line's start, up to the system's reason, in the row's language.
        QTest::addColumn<QString>("line");

        const QString nl =
            "brunvelt-window: het venster kan niet worden geopend: het systeem maakte geen "
            "thread die het nodig heeft (Hulpbron tijdelijk niet beschikbaar).";
        const QString en = "brunvelt-window: the window cannot open: the system made no thread "
                           "that it needs (Resource temporarily unavailable).";
        const QString dk =
            "brunvelt-window: vinduet kan ikke åbnes: systemet oprettede ingen tråd, "
            "som det har brug for (Ressourcen er midlertidigt utilgængelig).";
        const int ends = int(Outcome::Ends);
        const int works = int(Outcome::Works);
        const int either = int(Outcome::Either);

        // A stack larger than the address space left: not one thread can be made.
        for (const auto& [name, language, line] :
             {std::tuple{"no thread at all, Dutch", "nl_NL.UTF-8", nl},
              std::tuple{"no thread at all, English", "en_GB.UTF-8", en},
              std::tuple{"no thread at all, Danish", "da_DK.UTF-8", dk},
              std::tuple{"no thread at all, another language", "de_DE.UTF-8", nl}})
            QTest::newRow(name) << 600 * kMB << 1024 * kMiB << 0ll << false << language << ends
                                << line;
        // Address spaces that leave the window too little room to draw its dialogs, threads or
        // not (Qt itself would fail there): it does not open, and says so.
        const QString room = "brunvelt-window: the window cannot open: its memory limit leaves it "
                             "too little room";
        for (const qint64 mb : {100, 150})
            QTest::addRow("address space of %lld MB", mb)
                << mb * kMB << 0ll << 0ll << false << "en_GB.UTF-8" << ends << room;
        // Address spaces from what the window needs to what the idle window took with an arena
        // of its own for each thread: room for some of its threads, for all of them and none
        // after, or for more.
        for (const qint64 mb : {200, 250, 300, 350, 400, 450})
            QTest::addRow("address space of %lld MB", mb)
                << mb * kMB << 0ll << 0ll << false << "en_GB.UTF-8" << either << en;
        // The window has four threads: its own, the drawing's, D-Bus's and the X reader's.
        for (const qint64 n : {1, 2, 3})
            QTest::addRow("%lld processes", n)
                << 0ll << 0ll << n << false << "en_GB.UTF-8" << ends << en;
        // Exactly its four: every thread asked for later is refused.
        QTest::newRow("4 processes") << 0ll << 0ll << 4ll << false << "en_GB.UTF-8" << works << en;
        QTest::newRow("8 processes, the rest taken once shown")
            << 0ll << 0ll << 8ll << true << "en_GB.UTF-8" << works << en;
        QTest::newRow("address space of 450 MB, 8 processes, the rest taken once shown")
            << 450 * kMB << 0ll << 8ll << true << "en_GB.UTF-8" << works << en;
    }

    void startAndUse() {
        QFETCH(qint64, addressSpace);
        QFETCH(qint64, stack);
        QFETCH(qint64, processes);
        QFETCH(bool, takenOnceShown);
        QFETCH(QString, language);
        QFETCH(int, outcome);
        QFETCH(QString, line);
        const bool ownUser = processes > 0;
        if (ownUser && ::geteuid() != 0)
            QSKIP("a process limit holds only for a user of its own, which needs root to start");
        if (ownUser && !reachableByOthers(m_home.path()))
            QSKIP("the temporary folder cannot be entered by a user of its own");
        if (ownUser)
            QVERIFY(noProcessesOfUserLeft(kWindowUser));

        QProcess window;
        window.setProcessEnvironment(environment(language, ownUser));
        window.setChildProcessModifier(under({addressSpace, stack, 0, processes}, kWindowUser));
        window.start(ownUser ? m_ownProgram : kProgram, {});
        QVERIFY(window.waitForStarted(30000));

        // Ended, or shown.
        QElapsedTimer waited;
        waited.start();
        QRect where;
        while (window.state() != QProcess::NotRunning && where.isEmpty() &&
               waited.elapsed() < kHangMs) {
            if (!window.waitForFinished(100))
                where = shown(kMainWindow, 0.5);
        }
        if (window.state() == QProcess::NotRunning) {
            const QString err = QString::fromUtf8(window.readAllStandardError());
            QVERIFY2(outcome != int(Outcome::Works), qPrintable("it did not show:\n" + err));
            QVERIFY2(window.exitStatus() == QProcess::NormalExit && window.exitCode() == 4,
                     qPrintable(QString("exit %1:\n").arg(window.exitCode()) + err));
            QVERIFY2(err.contains(line + " ") && err.endsWith(".\n"), qPrintable(err));
            QCOMPARE(err.count("brunvelt-window:"), 1);
            qInfo("ended with its line");
            return;
        }
        QVERIFY2(!where.isEmpty(), "neither shown nor ended");
        QVERIFY2(outcome != int(Outcome::Ends), "it showed");
        qInfo("shown");

        std::optional<Fillers> taken;
        if (takenOnceShown) {
            taken.emplace(processes);
            QVERIFY(taken->count() > 0);
        }
        QVERIFY(answered(where, kMaskButton, kMaskChooser));
        QVERIFY(answered(where, kFolderButton, kFolderChooser));

        QCOMPARE(::kill(pid_t(window.processId()), SIGTERM), 0);
        QVERIFY2(window.waitForFinished(kHangMs), "one SIGTERM did not end it");
        const QString err = QString::fromUtf8(window.readAllStandardError());
        QCOMPARE(window.exitStatus(), QProcess::CrashExit);
        QCOMPARE(window.exitCode(), SIGTERM);
        QVERIFY2(err.contains("brunvelt-window: stopped by signal 15 (SIGTERM)"), qPrintable(err));
        if (processes == 4 || takenOnceShown)
            qInfo("refused later: %s", err.contains("QThread::start: Thread creation error")
                                           ? "a thread of Qt's"
                                           : "none of Qt's");
    }
};

QTEST_GUILESS_MAIN(TestThreadLimits)
#include "test_threadlimits.moc"
