// A developer tool for the README: starts the main window as the program does, selects a mask
// when one is named, and saves a picture of the screen around the window, in the stored
// interface language or the one named.
//   brunvelt-screenshot <out.png> [mask ID] [NL|EN|DK]
// Meant for a virtual X server (xvfb-run); see scripts/screenshot.sh.

#include "app/Hoofdscherm.h"
#include "core/Declaraties.h"
#include "core/startup.h"
#include "core/taalkeuze.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: brunvelt-screenshot <out.png> [mask ID] [NL|EN|DK]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const startup::Result started = startup::run();
    if (argc > 3) {
        Declaraties::sTaal = QString::fromLocal8Bit(argv[3]);
        Functies::Taalkeuze();
    }
    Hoofdscherm window(nullptr, [](std::stop_token) { return true; });
    window.Event_Open(started);
    if (argc > 2 && argv[2][0] != '\0')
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
