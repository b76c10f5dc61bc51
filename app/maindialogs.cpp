#include "app/maindialogs.h"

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

QString RealMainDialogs::selectMask(QWidget*) {
    // The mask chooser window comes with the dialogs; until it is there nothing is chosen.
    return {};
}

QString RealMainDialogs::askPage(QWidget*, qint64) {
    // The page dialog comes with the split command; until it is there the split is cancelled.
    return QStringLiteral("**ANUL**");
}
