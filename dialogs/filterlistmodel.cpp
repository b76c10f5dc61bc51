/*
 * Keeps the filter texts and the loaded data rows apart and shows them as one table, in which row
 * 0 is the filter row and row n is data row n - 1. Every read goes through cellText, which applies
 * that offset and answers an empty string for any cell out of range. Only row 0 takes edits, and
 * they go into the filter texts through setFilterText. setDataRows and sortDataRows change only
 * the data rows, with the remove, insert and layout signals, so views and persistent indexes on
 * row 0 stay in place.
 */
#include "filterlistmodel.h"

#include <vector>

FilterListModel::FilterListModel(int columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns), m_filter(columns) {}

int FilterListModel::rowCount(const QModelIndex& parent) const {
    // The count is one more than the data rows, so the filter row is there even when nothing was
    // loaded.
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

int FilterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QString FilterListModel::cellText(int row, int column) const {
    if (column < 0 || column >= m_columns || row < 0)
        return QString();
    if (row == 0)
        return m_filter.value(column);
    if (row > m_rows.size())
        return QString();
    // Row 1 is m_rows[0], so a row equal to m_rows.size() is the last data row.
    return m_rows.at(row - 1).value(column);
}

QVariant FilterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(index.row(), index.column());
    case Qt::BackgroundRole:
        return index.row() == 0 ? QVariant(filterRowColor()) : QVariant();
    case FilterRowTagRole:
        return index.row() == 0 ? QString::fromLatin1(kFilterTag) : QString();
    default:
        return QVariant();
    }
}

bool FilterListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only an EditRole write to the filter row is taken; data rows stay read-only.
    if (!index.isValid() || index.row() != 0 || role != Qt::EditRole)
        return false;
    setFilterText(index.column(), value.toString());
    return true;
}

void FilterListModel::setFilterText(int column, const QString& text) {
    if (column < 0 || column >= m_columns)
        return;
    m_filter[column] = text;
    const QModelIndex i = index(0, column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

Qt::ItemFlags FilterListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant FilterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headings.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FilterListModel::setHeadings(const QStringList& headings) {
    m_headings = headings;
    // All m_columns sections are signalled even when headings has fewer entries; headerData reads
    // any missing heading as empty through value().
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void FilterListModel::setDataRows(listfilter::Rows rows) {
    // The old rows are removed and the new ones inserted as two batches over rows 1 to n, so row 0
    // is never part of the change; an empty list skips its step, since no range of zero rows is
    // signalled.
    if (!m_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 1, int(m_rows.size()));
        m_rows.clear();
        endRemoveRows();
    }
    if (!rows.isEmpty()) {
        beginInsertRows(QModelIndex(), 1, int(rows.size()));
        m_rows = std::move(rows);
        endInsertRows();
    }
}

void FilterListModel::sortDataRows(int column, bool descending) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order[i] is the old index of the row that moves to place i, and newRowOf is its inverse:
    // order {2,0,1} gives newRowOf {1,2,0}.
    const std::vector<int> order = listfilter::sortOrder(m_rows, column, descending);
    std::vector<int> newRowOf(order.size());
    listfilter::Rows sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[std::size_t(order[i])] = int(i);
        sorted << std::move(m_rows[order[i]]);
    }
    m_rows = std::move(sorted);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        // Indexes on row 0 stay put, and each data row moves by the inverse order plus the filter
        // row's offset: old row 3 (data row 2) with newRowOf[2] = 0 goes to row 1.
        const int row = i.row() == 0 ? 0 : newRowOf[std::size_t(i.row() - 1)] + 1;
        after << index(row, i.column());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
