#include "app/Hoofdscherm.h"
#include "core/settingsdb.h"
#include "core/startup.h"

#include <QApplication>

// The window program: "brunvelt" starts it in its own place when the command line is no batch
// request and a display is there.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brunvelt");
    // This thread answers the user: a lock held elsewhere is reported, not waited out.
    settingsdb::waitBrieflyOnThisThread();
    const startup::Result started = startup::run();
    Hoofdscherm window;
    // On screen before anything it has to say about the database.
    window.show();
    window.Event_Open(started);
    return QApplication::exec();
}
