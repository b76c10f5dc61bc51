#include "app/maindialogs.h"

#include "core/Declaraties.h"
#include "dialogs/WindowSelectmasker.h"
#include "dialogs/WindowShowLOG.h"
#include "mail/WINDemailSETUP.h"
#include "pdfsplit/WindowPDFsplit.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>

namespace {

// A box opens in the middle of its window, or of the screen when that window is not on the
// screen yet (the main window while start-up tells why the database cannot be used): Qt would
// take the unplaced window's corner, the top left of the screen. Qt also places a box before it
// has taken its final size; the middle is found again once it has.
class CentredBox : public QMessageBox {
public:
    CentredBox(const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(NoIcon, title, text, buttons,
                      parent && parent->window()->isVisible() ? parent : nullptr) {
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QRect area;
        if (const QWidget* over = parentWidget())
            area = over->window()->frameGeometry();
        else if (const QScreen* on = screen())
            area = on->availableGeometry();
        if (area.isValid())
            move(area.center() - frameGeometry().center() + pos());
    }
};

} // namespace

QString RealMainDialogs::openFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString RealMainDialogs::saveFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QString& suggestedName, const QString& filter) {
    const QString start =
        suggestedName.isEmpty() ? startFolder : QDir(startFolder).filePath(suggestedName);
    QFileDialog dialog(parent, title, start, filter);
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the filter's extension to a name typed without one, so the replace
    // question is asked about the file that will really be written.
    static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = firstPattern.match(filter);
    if (m.hasMatch())
        dialog.setDefaultSuffix(m.captured(1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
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
    CentredBox box(QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

MainDialogs::Answer RealMainDialogs::question(QWidget* parent, const QString& title,
                                              const QString& text) {
    CentredBox box(title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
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
    // Masks that cannot be read are said, and nothing is chosen, as when cancelled.
    if (!chooser.execOnceRead([&](const QString& text) { message(parent, text); }))
        return QStringLiteral("**ANUL**");
    return Declaraties::sHuidig;
}

void RealMainDialogs::emailSettings(QWidget* parent) {
    WINDemailSETUP window(parent);
    window.exec();
}

void RealMainDialogs::showLog(QWidget* parent) {
    WindowShowLOG window(parent);
    window.execOnceRead([&](const QString& text) { message(parent, text); });
}

QString RealMainDialogs::askPage(QWidget* parent, qint64 pageCount) {
    return WindowPDFsplit::ask(parent, pageCount);
}
