#pragma once

// Shared test scaffolding: every test executable runs with its own empty data and config
// folders, so no test reads or writes a real user's files.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// Points XDG_DATA_HOME and XDG_CONFIG_HOME into a fresh temporary folder for the life of the
// process. Must run before anything asks QStandardPaths.
class PrivateHome {
public:
    PrivateHome() {
        QDir root(m_dir.path());
        root.mkpath("data");
        root.mkpath("config");
        qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
        qunsetenv("BRUNVELT_DB_KEY");
        // Qt wants a private runtime folder of mode 0700; the shared one of a CI machine may
        // not exist or belong to someone else.
        root.mkpath("runtime");
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root.filePath("runtime").toLocal8Bit());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Whether "Arial" comes out as the family BRUNVELT_TEST_ARIAL names, when it names one (the test
// runs once per family that fonts of that name can be on Debian); says why not on stderr.
inline bool arialAsAsked() {
    const QString wanted = qEnvironmentVariable("BRUNVELT_TEST_ARIAL");
    if (wanted.isEmpty())
        return true;
    const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    // A family that more than one foundry makes is named with its foundry: "Nimbus Sans [urw]".
    if (family == wanted || family.startsWith(wanted + QStringLiteral(" [")))
        return true;
    qCritical("\"Arial\" is drawn in %s, not in %s: is its font installed?", qPrintable(family),
              qPrintable(wanted));
    return false;
}

} // namespace testsupport

// Like QTEST_GUILESS_MAIN, with a private home folder.
#define BRUNVELT_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv) {                                                              \
        testsupport::PrivateHome home;                                                             \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// For tests that paint or show widgets (run with QT_QPA_PLATFORM=offscreen).
#define BRUNVELT_GUI_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char** argv) {                                                              \
        testsupport::PrivateHome home;                                                             \
        QGuiApplication app(argc, argv);                                                           \
        if (!testsupport::arialAsAsked())                                                          \
            return 1;                                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// For tests of windows and widgets (registered with brunvelt_add_gui_test, run offscreen). The
// including test links the window library, so QApplication is there.
#define BRUNVELT_WIDGETS_TEST_MAIN(TestObject)                                                     \
    int main(int argc, char** argv) {                                                              \
        testsupport::PrivateHome home;                                                             \
        QApplication app(argc, argv);                                                              \
        if (!testsupport::arialAsAsked())                                                          \
            return 1;                                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
