// The live preview: the mask run over the sample after every change, its marks on the grid, the
// variables it found and the numbered, indented command lines.

#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/previewpicture.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editor/WindowEDIT.h"
#include "editor/commandrows.h"
#include "editor/previewrun.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

void fillTable(QTableWidget* table, qsizetype rows,
               const std::function<std::pair<QString, QString>(qsizetype)>& row) {
    table->clearSelection();
    table->setRowCount(0);
    table->setRowCount(int(rows));
    for (qsizetype i = 0; i < rows; ++i) {
        const auto [first, second] = row(i);
        table->setItem(int(i), 0, new QTableWidgetItem(first));
        table->setItem(int(i), 1, new QTableWidgetItem(second));
    }
}

void fillCommandList(QTableWidget* table, const QStringList& commands) {
    const QList<commandrows::Row> rows = commandrows::formatCommandRows(commands);
    fillTable(table, rows.size(), [&rows](qsizetype i) {
        return std::pair{rows[i].number, rows[i].text};
    });
}

} // namespace

bool WindowEDIT::UpdateDemo() {
    // One preview at a time, and none while a conversion, a split or a sample load runs.
    if (m_previewRunning)
        return false;
    std::optional<busy::BusyToken> token = busy::tryAcquire(QStringLiteral("het voorbeeld"));
    if (!token) {
        // The rows must still name the lines they stand for, or the list's handlers would act on
        // the wrong line; the run and its marks wait for the next change.
        fillCommandList(LBcommandos(), Declaraties::sGetCom);
        dialogs().message(this, QStringLiteral("Het voorbeeld wordt niet bijgewerkt zolang %1 "
                                               "bezig is.")
                                    .arg(busy::currentOperation()));
        return false;
    }
    runPreview();
    return true;
}

void WindowEDIT::runPreview() {
    if (m_previewRunning)
        return;
    m_previewRunning = true;

    MaakbasisPIC();
    const previewrun::Result result =
        previewrun::run(sRegels, Declaraties::sGetCom, Declaraties::PICbasis);

    fillTable(LBvariabelen(), result.sVars.size(), [&result](qsizetype i) {
        return std::pair{result.sVars[i], i < result.sData.size() ? result.sData[i] : QString()};
    });
    fillCommandList(LBcommandos(), Declaraties::sGetCom);
    ContainerAnalyse1()->pictureReplaced();

    m_previewRunning = false;
}

void WindowEDIT::ADDvariabelen() {
    QStringList listed;
    for (int i = 0; i < LBvariabelen()->rowCount(); ++i) {
        const QTableWidgetItem* item = LBvariabelen()->item(i, 0);
        listed << (item ? item->text() : QString());
    }
    const QStringList choices = commandrows::variableChoices(listed);
    for (QComboBox* box : {CBvariabele(), CBvariabele2()}) {
        // Refilling keeps what the user typed and chooses no row.
        const QSignalBlocker block(box);
        const QString typed = box->currentText();
        box->clear();
        box->addItems(choices);
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    }
}
