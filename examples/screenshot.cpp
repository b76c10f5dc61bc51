// A developer tool for the README: starts the main window as the program does, selects a mask
// when one is named, and saves a picture of the screen around the window.
//   brunvelt-screenshot <out.png> [mask ID]
// Meant for a virtual X server (xvfb-run); see scripts/screenshot.sh.

#include "app/Hoofdscherm.h"
#include "core/startup.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: brunvelt-screenshot <out.png> [mask ID]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const startup::Result started = startup::run();
    Hoofdscherm window(nullptr, [](std::stop_token) { return true; });
    window.Event_Open(started);
    if (argc > 2)
        window.MaskSelected(QString::fromLocal8Bit(argv[2]), false);
    window.move(20, 20);
    window.show();
    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        const QRect frame = window.frameGeometry();
        const QPixmap shot =
            window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        status = shot.save(out, "PNG") ? 0 : 1;
        window.close();
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
