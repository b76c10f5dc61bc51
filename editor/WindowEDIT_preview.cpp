// The live preview: the mask run over the sample after every change, its marks on the grid, the
// variables it found and the numbered, indented command lines. It shares nothing with a
// conversion, so it runs while a conversion or a folder run goes on.

#include "core/Declaraties.h"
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
    // The rows name the lines at once: the list's handlers act on the line a row stands for.
    fillCommandList(LBcommandos(), Declaraties::sGetCom);
    // Whatever ran for an earlier edit is out of date now.
    stopPreview();
    MaakbasisPIC();
    // Any real mask finishes at once; one that needs more work goes on in the background, so the
    // window stays free and a newer edit can overtake it.
    const previewrun::Result result = previewrun::run(
        sRegels, Declaraties::sGetCom, Declaraties::PICbasis, previewrun::kQuickWork);
    if (result.complete) {
        showPreview(result);
        return true;
    }
    ContainerAnalyse1()->pictureReplaced();
    if (!m_previewRunner) {
        m_previewRunner = new previewrun::Runner(this);
        m_previewRunner->setObjectName(QStringLiteral("previewRunner"));
        connect(m_previewRunner, &previewrun::Runner::finished, this, &WindowEDIT::showPreview);
    }
    m_previewRunner->start(sRegels, Declaraties::sGetCom, m_grid);
    // The pointer says that the preview is still being worked on.
    setCursor(Qt::BusyCursor);
    return false;
}

void WindowEDIT::stopPreview() {
    if (m_previewRunner)
        m_previewRunner->stop();
    unsetCursor();
}

void WindowEDIT::showPreview(const previewrun::Result& result) {
    if (!result.picture.isNull()) {
        Declaraties::PICmain = result.picture;
        Declaraties::PICbasis = Declaraties::PICmain;
    }
    fillTable(LBvariabelen(), result.sVars.size(), [&result](qsizetype i) {
        return std::pair{result.sVars[i], i < result.sData.size() ? result.sData[i] : QString()};
    });
    ContainerAnalyse1()->pictureReplaced();
    unsetCursor();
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
