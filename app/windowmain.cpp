#include "app/Hoofdscherm.h"
#include "app/windowending.h"
#include "app/windowroom.h"
#include "app/windowthreads.h"
#include "core/dbkey.h"
#include "core/memoryroom.h"
#include "core/privatememory.h"
#include "core/settingsdb.h"
#include "core/standardstreams.h"
#include "core/startup.h"
#include "core/stopsignals.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Ended for a thread the window cannot do without: no box, which would need that very thread to
// be drawn, answered or read out.
int refuseForThreads(const QString& why) {
    standardstreams::sayLine("brunvelt-window", windowthreads::refusalMessage(why));
    return 4;
}

int runWindow(int argc, char** argv) {
    // Nor is a box shown where the memory limit leaves no room for the window: it could not be.
    if (const QString why = windowroom::missing(); !why.isEmpty()) {
        standardstreams::sayLine("brunvelt-window", why);
        return 4;
    }
    if (const QString why = windowthreads::prepare(); !why.isEmpty())
        return refuseForThreads(why);
    // The bar stays in the window (MainMenuBar): Qt need not ask D-Bus for a global menu first.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    if (const QString why = windowthreads::refused(); !why.isEmpty())
        return refuseForThreads(why);
    QApplication::setApplicationName("Brunvelt");
    // A logout or a terminal that ends the program gets the ending of "Einde" from here on.
    const windowending::Watch ending;
    // This thread answers the user: a lock held elsewhere is reported, not waited out.
    settingsdb::waitBrieflyOnThisThread();
    const startup::Result started = startup::run();
    if (started.folderNameUnreadable || started.keyNotHandedOn) {
        // A window would make its folders under a name the user never gave, or a key file and a
        // database with a key the user never gave: it does not open.
        standardstreams::sayLine("brunvelt-window", started.cause);
        QMessageBox::critical(nullptr, QStringLiteral("Brunvelt"), started.message);
        return 4;
    }
    Hoofdscherm window;
    // On screen before anything it has to say about the database.
    window.show();
    window.Event_Open(started);
    return QApplication::exec();
}

} // namespace

// The window program: "brunvelt" starts it in its own place when the command line is no batch
// request and a display is there.
int main(int argc, char** argv) {
    // Before anything is opened, so that nothing takes the number of a stream the caller closed.
    standardstreams::fillClosed();
    // Under a limit on the address space, the first allocation of each thread would reserve an
    // arena of its own (64 MiB, most of it never used) for as long as there is room, until those
    // reservations leave too little for what the window needs later: a thread's stack, or the
    // picture of a dialog that the X server hands over. One arena for all threads keeps that
    // room; without a limit there is no such edge.
    memoryroom::adaptToLimit();
    // The database key, the settings and the invoices stay in this process: no core file holds
    // them, and no other process of the user reads its memory or its /proc details. The forks
    // (the watcher and its anchors) stay so; a tool gets its own state back when it is started.
    // Ended here, the key handed on is never read.
    const privatememory::Outcome memory = privatememory::makePrivate();
    if (const QString problem = privatememory::problem(memory); !problem.isEmpty())
        standardstreams::sayLine("brunvelt-window", problem);
    if (!memory.holds)
        return 4;
    // Before anything can start a thread or another process: the key "brunvelt" handed on, then
    // one given to this program itself.
    dbkey::takeFromDescriptor();
    dbkey::takeFromEnvironment();
    // Before anything can start a child: every tool's end must be there to be read.
    stopsignals::restoreChildSignal();
    return windowending::finish(runWindow(argc, argv));
}
