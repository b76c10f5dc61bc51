#pragma once

// A test executable that is also the window program it tests: started with a flag of its own, it
// opens a main window on the home it inherits, starts a run, says "started" on stdout once the run
// is under way, and then ends as its test tells it on stdin: a line "close" closes the window by
// its close box, any other line quits through "Einde". It ends as the window program does, by the
// signal it was told to end with.

#include "app/Hoofdscherm.h"
#include "app/windowending.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/stopsignals.h"
#include "fakedialogs.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace childwindow {

// The child's start-up, made as the window program makes its own: the application, its ending
// watched, start-up on the home it inherits with the program's resources. Then
// window(app, arguments, started), whose exit code it answers; 3 when start-up could not go on.
template <typename Window> int startUp(int& argc, char** argv, const Window& window) {
    QApplication app(argc, argv);
    const windowending::Watch ending;
    paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
    const startup::Result started = startup::run();
    if (!started.ok)
        return 3;
    return window(app, app.arguments(), started);
}

// The child's main window after start-up, made as the window program makes its own, its dialogs
// answered by dialogs and mask chosen; null when the mask has no command lines to run.
inline std::unique_ptr<Hoofdscherm>
open(const startup::Result& started, std::unique_ptr<FakeDialogs> dialogs, const QString& mask) {
    auto window =
        std::make_unique<Hoofdscherm>(std::move(dialogs), [](std::stop_token) { return true; });
    window->Event_Open(started);
    window->MaskSelected(mask, false);
    if (Declaraties::sGetCom.isEmpty())
        return nullptr;
    return window;
}

// Says "started" and answers the lines on stdin until the application ends; its exit code.
inline int serve(QApplication& app, Hoofdscherm& window) {
    std::printf("started\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return;
        if (QByteArray(buffer, int(n)).startsWith("close"))
            window.close();
        else
            window.menuEntry("FileQuit")->trigger();
    });
    return app.exec();
}

} // namespace childwindow

// main(): the window program, child(app, arguments, started) after startUp, when the first
// argument is flag; otherwise the tests of TestObject.
#define BRUNVELT_CHILD_WINDOW_TEST_MAIN(TestObject, flag, child)                                   \
    int main(int argc, char** argv) {                                                              \
        if (argc > 1 && qstrcmp(argv[1], flag) == 0) {                                             \
            stopsignals::restoreChildSignal();                                                     \
            return windowending::finish(childwindow::startUp(argc, argv, child));                  \
        }                                                                                          \
        testsupport::PrivateHome home;                                                             \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
