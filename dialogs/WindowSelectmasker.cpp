/*
 * Lets the user pick a mask from the mask table in a filterable list and hands the answer back in
 * Declaraties::sHuidig. OK gives the first cell of the selected row, cancel gives "**ANUL**" and
 * "Geen" gives an empty string. Captions and headings come from sTeksten and are set again
 * whenever the language choice changes.
 */
#include "WindowSelectmasker.h"

#include "core/Declaraties.h"
#include "core/taalkeuze.h"
#include "dialogs/captionfit.h"

#include <QPushButton>
#include <QTableView>

WindowSelectmasker::WindowSelectmasker(QWidget* parent)
    : FilterListDialog(listfilter::maskTable(), QStringLiteral("LBselectMasker"), parent) {
    setObjectName(QStringLiteral("WindowSelectmasker"));
    m_ok = addButton(QStringLiteral("PBok"), QRect(543, 537, 80, 22));
    m_cancel = addButton(QStringLiteral("PBannuleren"), QRect(137, 537, 80, 22));
    m_none = addButton(QStringLiteral("PBgeen"), QRect(343, 537, 80, 22));
    setTabOrder(list(), m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_none);
    connect(m_ok, &QPushButton::clicked, this, &WindowSelectmasker::PBok_Action);
    connect(m_cancel, &QPushButton::clicked, this, &WindowSelectmasker::PBannuleren_Action);
    connect(m_none, &QPushButton::clicked, this, &WindowSelectmasker::PBgeen_Action);

    applyTexts();
    Functies::addTaalkeuzeListener(this, [this] { applyTexts(); });
    // Each of the three headings gets its own width (10, 35, 55). These headings are the same
    // sTeksten entries that applyTexts() sets on the model.
    setUpList({Declaraties::sTeksten.value(104), Declaraties::sTeksten.value(105),
               Declaraties::sTeksten.value(103)},
              {10, 35, 55});
}

void WindowSelectmasker::applyTexts() {
    setWindowTitle(Declaraties::sTeksten.value(70));
    m_cancel->setText(Declaraties::sTeksten.value(51));
    m_ok->setText(Declaraties::sTeksten.value(50));
    m_none->setText(Declaraties::sTeksten.value(54));
    model()->setHeadings({Declaraties::sTeksten.value(104), Declaraties::sTeksten.value(105),
                          Declaraties::sTeksten.value(103)});
    captionfit::fitAll(this);
}

void WindowSelectmasker::PBok_Action() {
    // selectedFirstCell() decides what OK answers, and it is empty when no data row is selected.
    Declaraties::sHuidig = selectedFirstCell();
    accept();
}

void WindowSelectmasker::PBannuleren_Action() {
    // Cancel and Geen both reject(), so only this value tells the caller which of the two was
    // pressed.
    Declaraties::sHuidig = QStringLiteral("**ANUL**");
    reject();
}

void WindowSelectmasker::PBgeen_Action() {
    Declaraties::sHuidig = QString();
    reject();
}
