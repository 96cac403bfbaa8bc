/*
 * Shows an AddressGrid as a table and keeps the two in step in both directions. The grid counts
 * its fixed rows and columns while the view draws them as headers, so a section or model index
 * becomes a grid index by adding FixedRows() or FixedCols(), and the reverse by subtracting. Sizes
 * flow from grid signals into the headers and from border drags back into the grid, with
 * m_applying telling the two apart. Clicks and row keys announce their target through
 * cellSelecting before the base class moves the current cell; currentChanged() then passes the row
 * on to the grid.
 */
#include "StringGridView.h"

#include "AddressGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace {

// Sizes the view applies itself must not echo back into the grid.
class Applying final
{
public:
    explicit Applying(bool& flag)
        : m_flag(flag)
        , m_was(flag)
    {
        m_flag = true;
    }
    ~Applying() { m_flag = m_was; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

private:
    bool& m_flag;
    // The flag's earlier value, not simply false: applyAllSizes() calls applyHeights() under its
    // own guard, and the inner guard's end must leave the flag set for the outer one.
    bool m_was;
};

// Keys for which keyPressEvent() works out a target row beforehand. actionFor() handles the same
// six.
bool isRowMove(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

// End shares the default branch with unknown keys, so callers check isRowMove() first.
QAbstractItemView::CursorAction StringGridView::actionFor(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return QAbstractItemView::MoveUp;
    case Qt::Key_Down:
        return QAbstractItemView::MoveDown;
    case Qt::Key_PageUp:
        return QAbstractItemView::MovePageUp;
    case Qt::Key_PageDown:
        return QAbstractItemView::MovePageDown;
    case Qt::Key_Home:
        return QAbstractItemView::MoveHome;
    default:
        return QAbstractItemView::MoveEnd;
    }
}

StringGridView::StringGridView(AddressGrid* grid, QWidget* parent)
    : QTableView(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("StringGrid"));
    setModel(grid);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabKeyNavigation(false);
    setWordWrap(true);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setDragEnabled(false);

    QHeaderView* top = horizontalHeader();
    top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->setSectionsClickable(false);
    top->setHighlightSections(false);
    top->setSectionResizeMode(QHeaderView::Interactive);
    // Without a minimum of 0 the header would raise small sizes to the style's minimum, and a drag
    // could not get down to the one pixel that the resize handlers turn back.
    top->setMinimumSectionSize(0);
    top->setStretchLastSection(false);

    QHeaderView* side = verticalHeader();
    side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    side->setSectionsClickable(false);
    side->setHighlightSections(true);
    side->setSectionResizeMode(QHeaderView::Interactive);
    side->setMinimumSectionSize(0);

    // A double click on a header border would size the column to its
    // contents; here it opens the editor like any double click on the grid.
    for (QHeaderView* header : {top, side}) {
        // Has to come before the connects: with no slot named, it drops every connection from this
        // signal to the view, including one just made.
        disconnect(header, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
        connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
                &StringGridView::doubleClickedAnywhere);
        connect(header, &QHeaderView::sectionDoubleClicked, this,
                &StringGridView::doubleClickedAnywhere);
    }
    // sectionResized also fires for sizes set by code, so both handlers look at m_applying first.
    connect(top, &QHeaderView::sectionResized, this, &StringGridView::userResizedColumn);
    connect(side, &QHeaderView::sectionResized, this, &StringGridView::userResizedRow);

    connect(grid, &AddressGrid::rowHeightsChanged, this, &StringGridView::applyHeights);
    connect(grid, &AddressGrid::colWidthChanged, this, &StringGridView::applyColWidth);
    connect(grid, &AddressGrid::rowChanged, this, &StringGridView::followRow);
    connect(grid, &AddressGrid::fixedAreaChanged, this, &StringGridView::backToTopLeft);
    // Connected after setModel(), so the headers have rebuilt their sections for the reset model
    // before sizes are applied to them.
    connect(grid, &QAbstractItemModel::modelReset, this, &StringGridView::applyAllSizes);
    applyAllSizes();
}

// The fixed column is drawn by the vertical header, so its width counts; a visible scroll bar does
// not. With a header of 50 and a viewport of 835 the result is 885.
int StringGridView::clientWidth() const
{
    return verticalHeader()->width() + viewport()->width();
}

void StringGridView::setGridFont(const QFont& font)
{
    setFont(font);
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
}

void StringGridView::applyAllSizes()
{
    Applying applying(m_applying);
    // Goes first because a new default size also resizes the existing sections and would overwrite
    // heights set earlier.
    verticalHeader()->setDefaultSectionSize(std::max(m_grid->DefaultRowHeight(), 0));
    applyHeights(0, m_grid->RowCount() - 1);
    for (int c = 0; c < m_grid->ColCount(); ++c)
        applyColWidth(c, m_grid->ColWidths(c));
}

// Inside one update: the header recomputes its layout for every single
// change while the view paints.
void StringGridView::applyHeights(int first, int last)
{
    Applying applying(m_applying);
    QHeaderView* side = verticalHeader();
    // Restored at the end instead of forced to true, so a caller that had switched updates off
    // keeps them off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    const int fixed = m_grid->FixedRows();
    // The horizontal header stands for grid row 0 alone; heights of further fixed rows are not
    // shown.
    if (first < fixed && fixed > 0)
        horizontalHeader()->setFixedHeight(std::max(m_grid->RowHeights(0), 0));
    const std::vector<int>& heights = m_grid->rowHeights();
    // Clamps the range to rows that have a section: with one fixed row, a call for 0 to 3 sets
    // sections 0 to 2 from grid rows 1 to 3. rowHeights() must have an entry for each of these
    // rows.
    for (int row = std::max(first, fixed); row <= last && row < m_grid->RowCount(); ++row) {
        const int section = row - fixed;
        const int height = std::max(heights[size_t(row)], 0);
        if (side->sectionSize(section) != height)
            side->resizeSection(section, height);
    }
    setUpdatesEnabled(updates);
}

void StringGridView::applyColWidth(int col, int width)
{
    Applying applying(m_applying);
    const int fixed = m_grid->FixedCols();
    if (col < fixed) {
        // Only column 0 sets the row header's width; a change to another fixed column has no
        // effect here.
        if (col == 0)
            verticalHeader()->setFixedWidth(std::max(width, 0));
        return;
    }
    // A negative width takes the column out of the layout altogether.
    const int section = col - fixed;
    // Hiding makes the header report a resize to 0, which userResizedColumn() would undo as a too
    // narrow drag if m_applying were not set.
    setColumnHidden(section, width < 0);
    if (width >= 0)
        setColumnWidth(section, width);
}

void StringGridView::userResizedColumn(int section, int oldSize, int newSize)
{
    if (m_applying)
        return;
    // A border dragged to one pixel or less is not taken.
    if (newSize <= 1) {
        // Guarded, or putting the old size back would re-enter this handler and be stored as a new
        // width.
        Applying applying(m_applying);
        horizontalHeader()->resizeSection(section, oldSize);
        return;
    }
    // With one fixed column, dragging section 1 sets the width of grid column 2.
    m_grid->setColWidths(section + m_grid->FixedCols(), newSize);
}

void StringGridView::userResizedRow(int section, int oldSize, int newSize)
{
    if (m_applying)
        return;
    if (newSize <= 1) {
        Applying applying(m_applying);
        verticalHeader()->resizeSection(section, oldSize);
        return;
    }
    m_grid->setRowHeights(section + m_grid->FixedRows(), newSize);
}

void StringGridView::followRow(int row)
{
    // A fixed row gives a negative index and a row past the end has none; both are invalid and
    // leave the selection alone.
    const QModelIndex target = model()->index(row - m_grid->FixedRows(), 0);
    if (!target.isValid())
        return;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    scrollTo(target);
}

void StringGridView::backToTopLeft()
{
    const QModelIndex first = model()->index(0, 0);
    if (first.isValid())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    // Done even when the table has no rows and nothing can be selected.
    scrollToTop();
    horizontalScrollBar()->setValue(0);
}

void StringGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The current index turns invalid when the model is reset or emptied; the grid then keeps its
    // own row.
    if (current.isValid())
        m_grid->syncRow(current.row() + m_grid->FixedRows());
}

void StringGridView::mousePressEvent(QMouseEvent* event)
{
    // The right button only opens the context menu; it selects nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // Emitted before the base class handles the press, so listeners get the cell while the old one
    // is still current. Shift only extends the range and announces nothing; a click beside the
    // cells has no valid index.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            Q_EMIT cellSelecting(index.column() + m_grid->FixedCols(),
                                 index.row() + m_grid->FixedRows());
    }
    QTableView::mousePressEvent(event);
}

void StringGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The first press of the double click already selected the cell.
    event->accept();
    Q_EMIT doubleClickedAnywhere();
}

void StringGridView::keyPressEvent(QKeyEvent* event)
{
    if (isRowMove(event->key()) && !(event->modifiers() & Qt::ShiftModifier)) {
        const QModelIndex from = currentIndex();
        // Only computes the target; the base class makes the move below. Down on the last row
        // returns the same row and emits nothing, while with no current cell from.row() is -1, so
        // the first move is announced. The column reported is 1, whichever was current.
        const QModelIndex to = moveCursor(actionFor(event->key()), event->modifiers());
        if (to.isValid() && to.row() != from.row())
            Q_EMIT cellSelecting(1, to.row() + m_grid->FixedRows());
    }
    QTableView::keyPressEvent(event);
}

// The base class calls this override for its own key handling too, so the row announced in
// keyPressEvent() matches the one it moves to.
QModelIndex StringGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Whole rows are selected, so Home and End go to the first and the last
    // row instead of the first and last column.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags StringGridView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const
{
    // Ctrl adds single rows in a standard view; here it is a plain click.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        // The cast holds because mouse and key presses are both input events. Ctrl with Shift,
        // other event types and calls without an event keep the standard behaviour.
        const auto modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier))
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

void StringGridView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Passed in screen coordinates, which QMenu::exec() expects.
    Q_EMIT contextMenuRequested(event->globalPos());
}
