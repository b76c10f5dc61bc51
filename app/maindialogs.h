#pragma once

// Every modal question the main window asks goes through this interface, so that tests answer
// them without a nested event loop. RealMainDialogs shows the real dialogs.

#include <QString>
#include <QtGlobal>

class QWidget;

class MainDialogs {
public:
    virtual ~MainDialogs() = default;

    // An existing file to open; "" when cancelled. filter is a Qt file-dialog filter.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    // A file to write; "" when cancelled. suggestedName is offered in startFolder.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& startFolder,
                             const QString& suggestedName, const QString& filter) = 0;
    // An existing folder; "" when cancelled. acceptCaption labels the button that chooses.
    virtual QString chooseFolder(QWidget* parent, const QString& title,
                                 const QString& acceptCaption, const QString& startFolder) = 0;
    // A message with only an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;

    enum class Answer { Yes, No, Cancel };
    // A question with Yes, No and Cancel; Yes is the default button.
    virtual Answer question(QWidget* parent, const QString& title, const QString& text) = 0;

    // The mask chooser: the chosen mask ID, "" when nothing was chosen, "**ANUL**" when cancelled
    // or when the masks cannot be read (the real chooser then says why through message).
    virtual QString selectMask(QWidget* parent) = 0;

    // The SMTP settings window and the log viewer, shown modally. Neither answers anything that
    // the main window reads. A log that cannot be read is not shown; message says why.
    virtual void emailSettings(QWidget* parent) { Q_UNUSED(parent); }
    virtual void showLog(QWidget* parent) { Q_UNUSED(parent); }

    // The page dialog of the split command for a PDF of pageCount pages: "ALL", the page number
    // as typed (capped at pageCount), "**ANUL**" for Annuleer, "" for the close box.
    virtual QString askPage(QWidget* parent, qint64 pageCount) = 0;
};

class RealMainDialogs : public MainDialogs {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& startFolder,
                     const QString& suggestedName, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& acceptCaption,
                         const QString& startFolder) override;
    void message(QWidget* parent, const QString& text) override;
    Answer question(QWidget* parent, const QString& title, const QString& text) override;
    QString selectMask(QWidget* parent) override;
    void emailSettings(QWidget* parent) override;
    void showLog(QWidget* parent) override;
    QString askPage(QWidget* parent, qint64 pageCount) override;
};
