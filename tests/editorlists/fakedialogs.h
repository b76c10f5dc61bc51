#pragma once

// The mask editor's dialogs answered by the test: the mask selector's answer, the plain-text
// editor's hand-back, and the messages the editor would have shown.

#include "core/Declaraties.h"
#include "editor/WindowEditor.h"
#include "editor/editordialogs.h"

#include <QStringList>
#include <functional>

class FakeEditorDialogs : public EditorDialogs {
public:
    QString maskAnswer = QStringLiteral("**ANUL**");
    int selectorShown = 0;
    QStringList messages;
    QStringList editorTexts; // what the plain-text editor was handed
    // Acts on the real plain-text editor, not shown; leave empty to close it unconfirmed.
    std::function<void(WindowEditor&)> onEdit;

    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    void message(QWidget*, const QString& text) override { messages << text; }
    QString selectMask(QWidget*) override {
        ++selectorShown;
        Declaraties::sHuidig = maskAnswer;
        return maskAnswer;
    }
    void editCommands(QWidget* parent, const QString& text) override {
        editorTexts << text;
        WindowEditor editor(parent);
        editor.setText(text);
        if (onEdit)
            onEdit(editor);
    }
};
