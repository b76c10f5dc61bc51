#include "filterlistdialog.h"

#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "dialogs/wholetexttip.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// The editor of a filter cell keeps the filter row's colour, so the row reads as one while a
// cell is being edited. A cell cut short shows its whole text as its tooltip.
class FilterCellDelegate : public WholeTextDelegate {
public:
    using WholeTextDelegate::WholeTextDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = WholeTextDelegate::createEditor(parent, option, index);
        if (editor) {
            QPalette p = editor->palette();
            p.setColor(QPalette::Base, FilterListModel::filterRowColor());
            editor->setPalette(p);
        }
        return editor;
    }
};

} // namespace

FilterListDialog::FilterListDialog(const listfilter::TableSpec& spec, const QString& listName,
                                   QWidget* parent)
    : QDialog(parent), m_spec(spec), m_sort(spec.columnCount()),
      m_message([](QWidget* over, const QString& text) {
          QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, over);
          box.setTextFormat(Qt::PlainText);
          box.exec();
      }) {
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    m_model = new FilterListModel(spec.columnCount(), this);
    m_list = new QTableView(this);
    m_list->setObjectName(listName);
    m_list->setGeometry(0, 0, 808, 525);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FilterCellDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setDragEnabled(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Fixed row heights: a list of many thousand rows then lays out without measuring each.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);

    connect(header, &QHeaderView::sectionClicked, this, &FilterListDialog::headerPressed);
    // Only filter cells can be edited, so every editor that closes is a filter cell losing the
    // focus. The view has closed the editor by the time this runs.
    connect(m_list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &FilterListDialog::rebuildClause);
}

FilterListDialog::~FilterListDialog() {
    // Hiding the dialog closes an open filter editor; the list is being torn down by then.
    disconnect(m_list->itemDelegate(), nullptr, this, nullptr);
}

QPushButton* FilterListDialog::addButton(const QString& name, const QRect& geometry) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void FilterListDialog::setUpList(const QStringList& headings, const QList<int>& percentWidths) {
    m_model->setHeadings(headings);
    m_percentWidths = percentWidths;
    applyColumnWidths();
    for (int k = 0; k < m_spec.columnCount(); ++k)
        m_model->setFilterText(k, QString());
    setClause(listfilter::Clause());
    toevoegen();
}

void FilterListDialog::setClause(const listfilter::Clause& clause) {
    m_clause = clause;
    // The program-wide clause text that both list dialogs share; its values stay bound here.
    Declaraties::sWHERE = clause.sql;
}

void FilterListDialog::setColumnMinimumText(int column, const QString& sample) {
    m_minimumTexts.insert(column, sample);
    applyColumnWidths();
}

void FilterListDialog::applyColumnWidths() {
    const int width = m_list->width() - 2 * m_list->frameWidth() -
                      m_list->verticalScrollBar()->sizeHint().width();
    QList<int> widths;
    for (int percent : m_percentWidths)
        widths << width * percent / 100;
    const int last = int(widths.size()) - 1;
    for (auto it = m_minimumTexts.cbegin(); it != m_minimumTexts.cend(); ++it) {
        const int k = it.key();
        if (k < 0 || k >= last)
            continue;
        // The room the style gives a cell of this text, and the grid line.
        QStyleOptionViewItem option;
        option.initFrom(m_list);
        option.font = m_list->font();
        option.fontMetrics = m_list->fontMetrics();
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.text = it.value();
        const int need = m_list->style()
                             ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_list)
                             .width() +
                         (m_list->showGrid() ? 1 : 0);
        const int extra = qMin(need - widths[k], widths[last] - widths[k]);
        if (extra > 0) {
            widths[k] += extra;
            widths[last] -= extra;
        }
    }
    for (int k = 0; k < widths.size(); ++k)
        m_list->setColumnWidth(k, widths.at(k));
}

void FilterListDialog::toevoegen() {
    bool tableOnly = false;
    std::optional<listfilter::Rows> rows =
        listfilter::loadRows(m_spec, m_clause, &m_loadProblem, &tableOnly);
    if (!rows) {
        m_unreadPart = tableOnly ? m_spec.part : dbproblem::Part::Database;
        m_model->setDataRows({});
        m_list->horizontalHeader()->setSortIndicatorShown(false);
        // The first load, before the dialog is shown, is told by whoever opens it.
        if (isVisible())
            say(dbproblem::listNotReadMessage(m_loadProblem, m_unreadPart));
        return;
    }
    // Leaving a filter cell without a change reloads the same rows: the list then stays as it
    // is, with its selection and scroll position, and is not rebuilt for nothing.
    if (*rows == m_model->dataRows())
        return;
    m_model->setDataRows(std::move(*rows));
    // The rows stand in the database's order now; the header must not claim a sort.
    m_list->horizontalHeader()->setSortIndicatorShown(false);
}

bool FilterListDialog::execOnceRead(const std::function<void(const QString& message)>& tell) {
    if (!m_loadProblem.isEmpty()) {
        if (tell)
            tell(dbproblem::notDoneMessage(m_loadProblem, m_unreadPart));
        return false;
    }
    exec();
    return true;
}

void FilterListDialog::say(const QString& text) {
    if (m_message)
        m_message(this, text);
}

void FilterListDialog::rebuildClause() {
    setClause(listfilter::buildClause(m_spec, m_model->filterTexts()));
    toevoegen();
}

void FilterListDialog::headerPressed(int column) {
    const listfilter::HeaderSort::Direction d = m_sort.press(column);
    if (d == listfilter::HeaderSort::Direction::None)
        return;
    const bool descending = d == listfilter::HeaderSort::Direction::Descending;
    m_model->sortDataRows(column, descending);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString FilterListDialog::selectedFirstCell() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : rows)
        if (i.row() > 0 && (first < 0 || i.row() < first))
            first = i.row();
    return first > 0 ? m_model->cellText(first, 0) : QString();
}

void FilterListDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void FilterListDialog::showEvent(QShowEvent* event) {
    applyColumnWidths();
    QDialog::showEvent(event);
}
