#pragma once

// Shared test scaffolding: every test executable runs with its own empty data and config
// folders, so no test reads or writes a real user's files.

#include <QCoreApplication>
#include <QDir>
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
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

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
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
