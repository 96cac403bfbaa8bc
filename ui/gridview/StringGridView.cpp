#include "StringGridView.h"

#include "AddressGrid.h"
#include "GridItemDelegate.h"
#include "RowHeader.h"
#include "VisibleRows.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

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
    bool m_was;
};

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
    , m_rows(new VisibleRows(grid, this))
{
    setObjectName(QStringLiteral("StringGrid"));
    setVerticalHeader(new RowHeader(this));
    setItemDelegate(new GridItemDelegate(this));
    setModel(m_rows);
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
        disconnect(header, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
        connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
                &StringGridView::doubleClickedAnywhere);
        connect(header, &QHeaderView::sectionDoubleClicked, this,
                &StringGridView::doubleClickedAnywhere);
    }
    connect(top, &QHeaderView::sectionResized, this, &StringGridView::userResizedColumn);
    connect(side, &QHeaderView::sectionResized, this, &StringGridView::userResizedRow);

    connect(m_rows, &VisibleRows::shownHeightsChanged, this, &StringGridView::applyHeights);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &StringGridView::rowsShownChanged);
    connect(grid, &AddressGrid::colWidthChanged, this, &StringGridView::applyColWidth);
    connect(grid, &AddressGrid::rowChanged, this, &StringGridView::followRow);
    connect(grid, &AddressGrid::fixedAreaChanged, this, &StringGridView::backToTopLeft);
    applyAllSizes();
    markCurrentRow();
}

int StringGridView::clientWidth() const
{
    return verticalHeader()->width() + viewport()->width();
}

QModelIndex StringGridView::indexOf(int col, int gridRow) const
{
    const int view = m_rows->viewRow(gridRow);
    return view < 0 ? QModelIndex() : m_rows->index(view, col - m_grid->FixedCols());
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
    // Setting the same default again would visit every section.
    const int standard = std::max(m_grid->DefaultRowHeight(), 0);
    if (verticalHeader()->defaultSectionSize() != standard)
        verticalHeader()->setDefaultSectionSize(standard);
    // Fresh sections all have the standard height: only other heights need
    // applying, without asking the header about every row, and none when
    // every shown row has the standard height.
    if (m_rows->allDefaultHeight())
        applyHeaderRowHeight();
    else
        resizeShownRows(0, m_grid->RowCount() - 1, true);
    for (int c = 0; c < m_grid->ColCount(); ++c)
        applyColWidth(c, m_grid->ColWidths(c));
}

// The rows shown were exchanged: the header starts over with standard
// sizes, and the current row is marked again when it is still shown.
void StringGridView::rowsShownChanged()
{
    if (m_rows->passingEmpty())
        return;
    applyAllSizes();
    markCurrentRow();
}

// The grid's current row is drawn as the current row whenever it is shown,
// from the start on, whether the rows came from a file or not.
void StringGridView::markCurrentRow()
{
    const int current = m_rows->viewRow(m_grid->Row());
    if (current >= 0)
        selectionModel()->setCurrentIndex(m_rows->index(current, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    // The view lays itself out again on a timer after a reset, and the
    // scroll area shows or hides its scroll bar, and places it, when it gets
    // to queued calls: the paint already asked for would come first and be
    // followed by a second one.
    executeDelayedItemsLayout();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

// The viewport's size can change while the window is being shown without a
// resize event of its own reaching anybody (the scroll bar settles after
// the first layout); its show event and every layout pass catch that.
bool StringGridView::viewportEvent(QEvent* event)
{
    const bool result = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        reportClientWidth();
    return result;
}

void StringGridView::updateGeometries()
{
    QTableView::updateGeometries();
    reportClientWidth();
}

void StringGridView::reportClientWidth()
{
    if (!isVisible())
        return;
    const int width = clientWidth();
    if (width == m_reportedWidth)
        return;
    m_reportedWidth = width;
    Q_EMIT clientWidthChanged(width);
}

void StringGridView::applyHeights(int first, int last)
{
    resizeShownRows(first, last, false);
}

void StringGridView::applyHeaderRowHeight()
{
    if (m_grid->FixedRows() > 0)
        horizontalHeader()->setFixedHeight(std::max(m_grid->RowHeights(0), 0));
}

void StringGridView::resizeShownRows(int first, int last, bool sectionsStandard)
{
    Applying applying(m_applying);
    if (first < m_grid->FixedRows())
        applyHeaderRowHeight();
    QHeaderView* side = verticalHeader();
    const bool updates = side->updatesEnabled();
    // Inside one update: the header recomputes its layout for every single
    // change while it paints.
    side->setUpdatesEnabled(false);
    const std::vector<int>& heights = m_grid->rowHeights();
    const int standard = side->defaultSectionSize();
    for (int view = m_rows->viewRowFrom(first); view < m_rows->rowCount(); ++view) {
        const int row = m_rows->gridRow(view);
        if (row > last)
            break;
        const int height = heights[size_t(row)];
        if (sectionsStandard ? height != standard : side->sectionSize(view) != height)
            side->resizeSection(view, height);
    }
    side->setUpdatesEnabled(updates);
}

void StringGridView::applyColWidth(int col, int width)
{
    Applying applying(m_applying);
    const int fixed = m_grid->FixedCols();
    if (col < fixed) {
        if (col == 0)
            verticalHeader()->setFixedWidth(std::max(width, 0));
        return;
    }
    // A negative width takes the column out of the layout altogether.
    const int section = col - fixed;
    setColumnHidden(section, width < 0);
    if (width < 0 || columnWidth(section) == width)
        return;
    // A table view repaints a resized column on a timer, and repaints all
    // of itself when it cannot scroll sideways: after a paint that already
    // showed the new width (the last column follows the scroll bar coming
    // and going with the rows shown) that is a second paint. The view is
    // laid out and marked for its next paint here instead.
    {
        const QSignalBlocker quiet(horizontalHeader());
        setColumnWidth(section, width);
    }
    updateGeometries();
    viewport()->update();
}

void StringGridView::userResizedColumn(int section, int oldSize, int newSize)
{
    if (m_applying)
        return;
    // A border dragged to one pixel or less is not taken.
    if (newSize <= 1) {
        Applying applying(m_applying);
        horizontalHeader()->resizeSection(section, oldSize);
        return;
    }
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
    m_grid->setRowHeights(m_rows->gridRow(section), newSize);
}

void StringGridView::followRow(int row)
{
    moveTo(row);
}

// A row without height is not in the view: it becomes the grid's current
// row with nothing marked, as a row of no height shows nothing.
void StringGridView::moveTo(int row)
{
    const int view = m_rows->viewRow(row);
    if (view < 0) {
        selectionModel()->clear();
        m_grid->syncRow(row);
        return;
    }
    const QModelIndex target = m_rows->index(view, 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    scrollTo(target);
}

void StringGridView::backToTopLeft()
{
    const QModelIndex first = m_rows->index(0, 0);
    if (first.isValid())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    scrollToTop();
    horizontalScrollBar()->setValue(0);
}

void StringGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_grid->syncRow(m_rows->gridRow(current.row()));
}

void StringGridView::mousePressEvent(QMouseEvent* event)
{
    // The right button only opens the context menu; it selects nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            Q_EMIT cellSelecting(index.column() + m_grid->FixedCols(),
                                 m_rows->gridRow(index.row()));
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
    if (!isRowMove(event->key()) || (event->modifiers() & Qt::ShiftModifier)) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int from = m_grid->Row();
    const int to = targetRow(event->key());
    if (to != from && to >= m_grid->FixedRows() && to < m_grid->RowCount()) {
        Q_EMIT cellSelecting(1, to);
        moveTo(to);
    }
    event->accept();
}

// Typing on the grid does nothing: the boxes above it are for text.
void StringGridView::keyboardSearch(const QString&) {}

// Arrow keys, Home and End step through every row, those without height
// included; the page keys move by what the view shows.
int StringGridView::targetRow(int key) const
{
    const int row = m_grid->Row();
    switch (key) {
    case Qt::Key_Up:
        return std::max(row - 1, m_grid->FixedRows());
    case Qt::Key_Down:
        return std::min(row + 1, m_grid->RowCount() - 1);
    case Qt::Key_Home:
        return m_grid->FixedRows();
    case Qt::Key_End:
        return m_grid->RowCount() - 1;
    default:
        break;
    }
    const QModelIndex next =
        const_cast<StringGridView*>(this)->moveCursor(actionFor(key), Qt::NoModifier);
    return next.isValid() ? m_rows->gridRow(next.row()) : row;
}

QItemSelectionModel::SelectionFlags StringGridView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const
{
    // Ctrl adds single rows in a standard view; here it is a plain click.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        const auto modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier))
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

// A click on a cell gives the grid the focus and the selection handling
// hands it on to the inline box at once. The selection looks the same with
// and without focus, so the whole-grid repaint a standard view makes on
// every focus change is left out.
void StringGridView::focusInEvent(QFocusEvent* event)
{
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::focusInEvent(event);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void StringGridView::focusOutEvent(QFocusEvent* event)
{
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::focusOutEvent(event);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void StringGridView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    Q_EMIT contextMenuRequested(event->globalPos());
}
