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
};

std::unique_ptr<EditorDialogs> makeEditorDialogs();
