/*
 * Shows the log table in a filterable list and, after a question, deletes exactly the rows the
 * current filter selects. PBdelAll_Action opens the settings database, asks through m_question and
 * deletes in one call. On success it clears the filter and calls toevoegen(). On any failure it
 * reports the reason and leaves the list untouched. OK and cancel leave an answer in
 * Declaraties::sHuidig and close the dialog.
 */
#include "WindowShowLOG.h"

#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/settingsdb.h"
#include "core/taalkeuze.h"
#include "dialogs/captionfit.h"

#include <QPushButton>
#include <QTableView>

WindowShowLOG::WindowShowLOG(QWidget* parent)
    : FilterListDialog(listfilter::logTable(), QStringLiteral("LBshowLOG"), parent) {
    setObjectName(QStringLiteral("WindowShowLOG"));
    setWindowTitle(QStringLiteral("Logboek"));
    m_ok = addButton(QStringLiteral("PBok"), QRect(142, 537, 80, 22));
    m_cancel = addButton(QStringLiteral("PBannuleren"), QRect(29, 537, 80, 22));
    m_delete = addButton(QStringLiteral("PBdelAll"), QRect(343, 537, 127, 22));
    // Tab order is the order of creation: list, OK, cancel, delete.
    setTabOrder(list(), m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_delete);
    connect(m_ok, &QPushButton::clicked, this, &WindowShowLOG::PBok_Action);
    connect(m_cancel, &QPushButton::clicked, this, &WindowShowLOG::PBannuleren_Action);
    connect(m_delete, &QPushButton::clicked, this, &WindowShowLOG::PBdelAll_Action);

    applyTexts();
    Functies::addTaalkeuzeListener(this, [this] { applyTexts(); });
    setUpList({QStringLiteral("Tijdstip"), QStringLiteral("Soort"), QStringLiteral("Masker"),
               QStringLiteral("Info")},
              {15, 10, 10, 65});
    // The log's time stamps ("yyyy-MM-dd HH:mm:ss") shown whole.
    setColumnMinimumText(0, QStringLiteral("0000-00-00 00:00:00"));
}

void WindowShowLOG::applyTexts() {
    m_ok->setText(Declaraties::sTeksten.value(50));
    m_cancel->setText(Declaraties::sTeksten.value(51));
    m_delete->setText(Declaraties::sTeksten.value(53));
    captionfit::fitAll(this);
}

void WindowShowLOG::PBok_Action() {
    Declaraties::sHuidig = selectedFirstCell();
    accept();
}

void WindowShowLOG::PBannuleren_Action() {
    Declaraties::sHuidig = QStringLiteral("**ANUL**");
    reject();
}

QMessageBox::StandardButton WindowShowLOG::askDeleteQuestion(QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kDeleteTitle),
                    QString::fromUtf8(kDeleteQuestion),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setTextFormat(Qt::PlainText);
    // Any result other than Yes or No, whatever closed the box, is answered as Cancel, so callers
    // only ever see these three buttons.
    const int answer = box.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::No
               ? QMessageBox::StandardButton(answer)
               : QMessageBox::Cancel;
}

void WindowShowLOG::PBdelAll_Action() {
    db::Connection connection = settingsdb::openSettingsDatabase();
    // Not asked when nothing could be deleted anyway; said why instead.
    if (!connection.isOpen()) {
        say(dbproblem::notDeletedMessage(dbproblem::whyNotOpened(connection)));
        return;
    }
    // An empty m_question, set through setDeleteQuestion, means nothing is ever deleted. No and
    // Cancel also end here, before anything is deleted.
    if (!m_question || m_question(this) != QMessageBox::Yes)
        return;
    // One transaction: either every row the filter selects goes, or none does. When none did,
    // the list and its filter stay as they are, and the message says why.
    QString why;
    // clause() is the current filter, so the delete takes exactly the rows the list selects under
    // it. On failure, why gets the reason.
    const bool deleted = listfilter::deleteRows(connection, listfilter::logTable(), clause(), &why);
    connection.close();
    if (!deleted) {
        say(dbproblem::notDeletedMessage(why));
        return;
    }
    // The rows the old filter selected are gone, so the clause is reset to an empty one before
    // toevoegen() runs.
    setClause(listfilter::Clause());
    toevoegen();
}
