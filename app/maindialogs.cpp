#include "app/maindialogs.h"

#include "core/Declaraties.h"
#include "dialogs/WindowSelectmasker.h"
#include "dialogs/WindowShowLOG.h"
#include "mail/WINDemailSETUP.h"
#include "pdfsplit/WindowPDFsplit.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

QString RealMainDialogs::openFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString RealMainDialogs::saveFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QString& suggestedName, const QString& filter) {
    const QString start =
        suggestedName.isEmpty() ? startFolder : QDir(startFolder).filePath(suggestedName);
    return QFileDialog::getSaveFileName(parent, title, start, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString RealMainDialogs::chooseFolder(QWidget* parent, const QString& title,
                                      const QString& acceptCaption, const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!acceptCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptCaption);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void RealMainDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

MainDialogs::Answer RealMainDialogs::question(QWidget* parent, const QString& title,
                                              const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString RealMainDialogs::selectMask(QWidget* parent) {
    // The chooser answers through the dialog result; the close box leaves the "" put there.
    Declaraties::sHuidig = QString();
    WindowSelectmasker chooser(parent);
    chooser.exec();
    return Declaraties::sHuidig;
}

void RealMainDialogs::emailSettings(QWidget* parent) {
    WINDemailSETUP window(parent);
    window.exec();
}

void RealMainDialogs::showLog(QWidget* parent) {
    WindowShowLOG window(parent);
    window.exec();
}

QString RealMainDialogs::askPage(QWidget* parent, qint64 pageCount) {
    return WindowPDFsplit::ask(parent, pageCount);
}
