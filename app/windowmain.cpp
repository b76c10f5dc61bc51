#include "app/Hoofdscherm.h"
#include "core/startup.h"

#include <QApplication>

// The window program: "brunvelt" starts it in its own place when the command line is no batch
// request and a display is there.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brunvelt");
    const startup::Result started = startup::run();
    Hoofdscherm window;
    window.Event_Open(started);
    window.show();
    return QApplication::exec();
}
