// A developer tool for the README: starts the main window as the program does, opens the mask
// editor through its menu item, puts the example invoice and its mask in, and saves a picture
// of the screen around the editor.
//   brunvelt-editor-screenshot <out.png> [NL|EN|DK]
// Meant for a virtual X server (xvfb-run); see scripts/editor-screenshot.sh.

#include "app/Hoofdscherm.h"
#include "core/Declaraties.h"
#include "core/startup.h"
#include "core/taalkeuze.h"
#include "editor/WindowEDIT.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

namespace {

QStringList exampleLines(const char* name) {
    QFile file(QStringLiteral(BRUNVELT_EXAMPLES_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line.remove(QLatin1Char('\r'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: brunvelt-editor-screenshot <out.png> [NL|EN|DK]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const startup::Result started = startup::run();
    if (argc > 2) {
        Declaraties::sTaal = QString::fromLocal8Bit(argv[2]);
        Functies::Taalkeuze();
    }
    Hoofdscherm window(nullptr, [](std::stop_token) { return true; });
    window.Event_Open(started);
    window.show();
    window.menuEntry(QStringLiteral("MENUeditMASK"))->trigger();
    WindowEDIT* editor = WindowEDIT::openInstance();
    if (!editor)
        return 1;
    editor->move(0, 0);
    // The example mask file: seven header lines, then the command lines.
    Declaraties::sGetCom = exampleLines("HOUT01.mask").mid(7);
    editor->sRegels = exampleLines("factuur-2026-0042.txt");
    editor->sREGdata = editor->sRegels.join(QLatin1Char('\n'));
    editor->UpdateDemo();
    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        const QRect frame = editor->frameGeometry();
        const QPixmap shot =
            editor->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        status = shot.save(out, "PNG") ? 0 : 1;
        editor->close();
        window.close();
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
