#pragma once

// The rows of a filterable list: row 0 is the filter row (one editable filter text per column,
// painted light blue, tagged "invul"), rows 1 and up are the data rows of the last load, read-only.
// Loads and sorts replace the data rows in one batch, so a list of many thousand rows fills
// without a repaint per row, and the filter row (with an editor open on it) is never touched.

#include "listfilter.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

class FilterListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The tag of the filter row, as the list reports it through FilterRowTagRole.
    static constexpr char kFilterTag[] = "invul";
    static constexpr int FilterRowTagRole = Qt::UserRole + 1;
    // The filter row's background: red 204, green 229, blue 255.
    static QColor filterRowColor() { return QColor(204, 229, 255); }

    explicit FilterListModel(int columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setHeadings(const QStringList& headings);

    QStringList filterTexts() const { return m_filter; }
    void setFilterText(int column, const QString& text);

    // The data rows (without the filter row).
    const listfilter::Rows& dataRows() const { return m_rows; }
    // Replaces every data row; the filter row stays as it is.
    void setDataRows(listfilter::Rows rows);
    // Sorts the data rows; the filter row stays on top with its texts. Selections and other
    // persistent indexes follow their rows.
    void sortDataRows(int column, bool descending);

    // The text of a cell of the list (row 0: the filter row).
    QString cellText(int row, int column) const;

private:
    int m_columns;
    QStringList m_headings;
    QStringList m_filter;
    listfilter::Rows m_rows;
};
