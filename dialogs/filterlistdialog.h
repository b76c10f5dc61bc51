#pragma once

// The modal list dialog that the log viewer and the mask selector share: one list whose top row
// holds the filter texts. Leaving a filter cell rebuilds the filter clause from every filter cell
// and reloads the list from the database; a header click sorts the data rows (first click
// descending, then alternating) and keeps the filter row on top with its texts.
//
// Enter and Escape choose nothing: only the dialog's own buttons and the close box end it.

#include "filterlistmodel.h"
#include "listfilter.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <functional>

class QTableView;
class QPushButton;

class FilterListDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 808;
    static constexpr int kHeight = 574;

    ~FilterListDialog() override;

    QTableView* list() const { return m_list; }
    FilterListModel* model() const { return m_model; }
    // The clause of the last rebuild; empty after the set-up.
    const listfilter::Clause& clause() const { return m_clause; }

    // Reload ("toevoegen"): the data rows become every row of the table that the clause
    // selects; the filter row and its texts stay. When the database cannot be opened or the
    // select fails, no data row is left (rows read before would pass for what the filter selects
    // now), loadProblem() says why, and an open dialog says so through its message: that the
    // list's table cannot be read when the rest of the database can, else that the database
    // cannot be used.
    void toevoegen();
    // Why the last load failed; "" when it read the list.
    const QString& loadProblem() const { return m_loadProblem; }

    // Shows the dialog modally, once its first load has read the list. When that load failed the
    // dialog is not shown, since an empty list would look like an empty table: tell receives the
    // message that the command cannot be done, naming why (in toevoegen's terms), and the answer
    // is false.
    bool execOnceRead(const std::function<void(const QString& message)>& tell);

    // Says a message over the dialog. Tests put their own here; by default a plain-text box.
    using Message = std::function<void(QWidget* parent, const QString& text)>;
    void setMessage(Message message) { m_message = std::move(message); }
    // Says text through the message over the dialog.
    void say(const QString& text);
    // A filter cell lost the focus: the clause is made anew from all filter texts, then reloaded.
    void rebuildClause();
    // A column header was pressed.
    void headerPressed(int column);

    // Column 0 of the selected data row; "" when no data row is selected (a selected filter row
    // is no selection).
    QString selectedFirstCell() const;

protected:
    FilterListDialog(const listfilter::TableSpec& spec, const QString& listName,
                     QWidget* parent = nullptr);

    // The list's headings and column widths (percent of the list's width), then the filter-row
    // set-up: empty filter texts, no clause, and the first load.
    void setUpList(const QStringList& headings, const QList<int>& percentWidths);
    // A push button of the form, at its place, pressing nothing on Enter.
    QPushButton* addButton(const QString& name, const QRect& geometry);
    // Column gets at least the room to show sample whole in the list's font, taken from the
    // last column: the columns cannot be resized, and fonts differ in width.
    void setColumnMinimumText(int column, const QString& sample);
    // The clause the dialog works with; the log viewer's delete empties it.
    void setClause(const listfilter::Clause& clause);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColumnWidths();

    const listfilter::TableSpec& m_spec;
    QTableView* m_list = nullptr;
    FilterListModel* m_model = nullptr;
    listfilter::Clause m_clause;
    listfilter::HeaderSort m_sort;
    QList<int> m_percentWidths;
    QMap<int, QString> m_minimumTexts;
    QString m_loadProblem;
    // What the last load that failed could not read: the database, or the list's table alone.
    dbproblem::Part m_unreadPart = dbproblem::Part::Database;
    Message m_message;
};
