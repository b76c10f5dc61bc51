#pragma once

// The modal questions of the mask editor, behind one small interface so that tests answer them
// without a nested event loop. The default uses the real dialogs.

#include <QString>
#include <memory>

class QWidget;

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    // An existing file to open, or "" when the user cancels.
    virtual QString chooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& startFolder) = 0;
    // A message the user must acknowledge.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The mask selector, shown modally; its answer as it leaves it in sHuidig: a mask ID, ""
    // for nothing chosen, "**ANUL**" for cancelled. Masks that cannot be read are said through
    // message and answer "**ANUL**". Unless overridden, the selector is cancelled.
    virtual QString selectMask(QWidget* parent);
    // The plain-text command editor, shown modally on text; afterwards bOK tells whether sTEMP
    // holds a confirmed text. Unless overridden, the editor is closed unconfirmed.
    virtual void editCommands(QWidget* parent, const QString& text);
};

std::unique_ptr<EditorDialogs> makeEditorDialogs();
