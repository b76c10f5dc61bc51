/*
 * Supplies the default answers of EditorDialogs and the real dialogs behind makeEditorDialogs. The
 * base selectMask answers as a cancelled selector and editCommands as an unconfirmed editor, so a
 * test double overrides only the questions it needs. RealEditorDialogs shows Qt's file dialog, a
 * plain-text message box, the mask selector and the command editor.
 */
#include "editor/editordialogs.h"

#include "core/Declaraties.h"
#include "dialogs/WindowSelectmasker.h"
#include "editor/WindowEditor.h"

#include <QFileDialog>
#include <QMessageBox>

QString EditorDialogs::selectMask(QWidget*) {
    return QStringLiteral("**ANUL**");
}

void EditorDialogs::editCommands(QWidget*, const QString&) {
    // With bOK false, the caller reads sTEMP as holding no confirmed text.
    Declaraties::bOK = false;
}

namespace {

class RealEditorDialogs final : public EditorDialogs {
public:
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& startFolder) override {
        // Qt takes the start folder before the filter, the reverse of this method's own order, and
        // the dialog is Qt's own rather than the platform's.
        return QFileDialog::getOpenFileName(parent, title, startFolder, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }
    void message(QWidget* parent, const QString& text) override {
        QMessageBox box(parent);
        // Plain text keeps any markup-like characters in the message from being rendered as rich
        // text.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    }
    QString selectMask(QWidget* parent) override {
        WindowSelectmasker selector(parent);
        // Masks that cannot be read are said, and nothing is opened, as when cancelled.
        if (!selector.execOnceRead([&](const QString& text) { message(parent, text); }))
            return QStringLiteral("**ANUL**");
        // Once read, the selector leaves its answer in sHuidig: a mask ID, "" or "**ANUL**".
        return Declaraties::sHuidig;
    }
    void editCommands(QWidget* parent, const QString& text) override {
        WindowEditor::editModal(parent, text);
    }
};

} // namespace

std::unique_ptr<EditorDialogs> makeEditorDialogs() {
    return std::make_unique<RealEditorDialogs>();
}
