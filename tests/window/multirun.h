#pragma once

// What the tests of long work share: the main window of a child process that runs one
// multi-invoice run, and the page files a run leaves anywhere below a folder.

#include "app/Hoofdscherm.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QStringList>
#include <memory>

// Every file below folder whose name starts with "Pagina", links not followed.
inline QStringList pageFilesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {"Pagina*"}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The child's window for the arguments "<flag> <pdf> <output folder> <mask>", on the home it
// inherits: the mask selected, "Multi pdf" ticked and the dialogs answered with the PDF and the
// output folder, so that PBmeerdere_Action starts the run. nullptr, with the child's exit code in
// failure, when the arguments, the start-up or the mask are wrong.
inline std::unique_ptr<Hoofdscherm> multiInvoiceWindow(const QStringList& args, int* failure) {
    if (args.size() != 5) {
        *failure = 2;
        return nullptr;
    }
    paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
    const startup::Result started = startup::run();
    if (!started.ok) {
        *failure = 3;
        return nullptr;
    }
    auto fake = std::make_unique<FakeDialogs>();
    fake->files << args[2];
    fake->folders << args[3];
    auto window =
        std::make_unique<Hoofdscherm>(std::move(fake), [](std::stop_token) { return true; });
    window->Event_Open(started);
    window->MaskSelected(args[4], false);
    if (Declaraties::sGetCom.isEmpty()) {
        *failure = 4;
        return nullptr;
    }
    window->CBmultipdf()->setChecked(true);
    return window;
}
