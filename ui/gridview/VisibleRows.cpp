/*
 * Translates between grid rows and the rows a view shows, using one ascending list of the grid
 * rows whose height is above 0. Reads go from a view row through that list to the grid, which
 * supplies texts and headers. Signals go the other way: handlers look the grid's range up in the
 * list and pass on the part that is shown, or the list is replaced inside a reset when other rows
 * become visible. The grid's model indexes leave out the fixed rows, so FixedRows() is added to
 * incoming rows and subtracted from outgoing ones.
 */
#include "VisibleRows.h"

#include "AddressGrid.h"

#include <algorithm>

VisibleRows::VisibleRows(AddressGrid* grid, QObject* parent)
    : QAbstractTableModel(parent)
    , m_grid(grid)
{
    rebuild();
    // One grid reset becomes two here: empty() completes the first, then a second stays open until
    // the grid's modelReset. Meanwhile m_resetting makes the grid handlers below return early, as
    // the list does not match the grid.
    connect(grid, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_resetting = true;
        empty();
        beginResetModel();
    });
    connect(grid, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        m_resetting = false;
        endResetModel();
    });
    // Sorting moves texts between rows, while heights stay with positions:
    // the same rows remain shown, with other texts.
    connect(grid, &QAbstractItemModel::layoutChanged, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    });
    connect(grid, &QAbstractItemModel::dataChanged, this, &VisibleRows::gridDataChanged);
    connect(grid, &QAbstractItemModel::headerDataChanged, this, &VisibleRows::gridHeaderChanged);
    connect(grid, &QAbstractItemModel::rowsInserted, this, &VisibleRows::gridRowsInserted);
    connect(grid, &QAbstractItemModel::rowsRemoved, this, &VisibleRows::gridRowsRemoved);
    connect(grid, &AddressGrid::rowHeightsChanged, this, &VisibleRows::gridHeightsChanged);
}

// Without a branch per row: after a search, whether a row is shown is as
// good as random.
void VisibleRows::rebuild()
{
    const int* heights = m_grid->rowHeights().data();
    const int rows = m_grid->RowCount();
    const int standard = m_grid->DefaultRowHeight();
    // Room for rows added later without moving a million entries at once.
    m_gridRows.reserve(size_t(std::max(rows, 0)) + size_t(std::max(rows, 0)) / 8 + 64);
    m_gridRows.resize(size_t(std::max(rows, 0)));
    int* shown = m_gridRows.data();
    size_t count = 0;
    bool otherHeight = false;
    // Every row is written to the next free slot, but the slot is kept only when the height is
    // above 0; otherwise the next row overwrites it. With one fixed row, standard 20 and heights
    // 20, 20, 0, 30, row 2 lands in slot 1 and row 3 replaces it: the list is 1, 3 and otherHeight
    // is true.
    for (int r = m_grid->FixedRows(); r < rows; ++r) {
        const int height = heights[r];
        shown[count] = r;
        count += height > 0;
        otherHeight |= (height > 0) & (height != standard);
    }
    m_gridRows.resize(count);
    m_allDefaultHeight = !otherHeight;
}

// The view's header keeps the sections of a model that was reset, with
// their sizes, and visits every one of them when fewer remain. Emptied
// first, it starts over with fresh sections of the standard height.
void VisibleRows::empty()
{
    if (m_gridRows.empty())
        return;
    // Set while endResetModel() notifies, so that the view's slot for modelReset can skip this
    // intermediate state.
    m_passingEmpty = true;
    beginResetModel();
    m_gridRows.clear();
    m_allDefaultHeight = true;
    endResetModel();
    m_passingEmpty = false;
}

// Listeners see two complete resets, and only the second carries the new rows.
void VisibleRows::exchangeRows()
{
    empty();
    beginResetModel();
    rebuild();
    endResetModel();
}

int VisibleRows::viewRow(int gridRow) const
{
    // The search relies on the ascending order. In the list 1, 3, row 3 gives view row 1, while
    // row 2 also lands on 3, differs from it and gives -1.
    const auto at = std::lower_bound(m_gridRows.begin(), m_gridRows.end(), gridRow);
    return at != m_gridRows.end() && *at == gridRow ? int(at - m_gridRows.begin()) : -1;
}

// Gives rowCount() when no shown row is left from there on, so a loop starting at the result
// simply does not run.
int VisibleRows::viewRowFrom(int gridRow) const
{
    return int(std::lower_bound(m_gridRows.begin(), m_gridRows.end(), gridRow) -
               m_gridRows.begin());
}

bool VisibleRows::visibilityUnchanged(int first, int last) const
{
    const std::vector<int>& heights = m_grid->rowHeights();
    const int from = std::max(first, m_grid->FixedRows());
    const int to = std::min(last, m_grid->RowCount() - 1);
    // Walks the range and the list side by side; the list position moves on only past a row that
    // was shown.
    auto shown = std::lower_bound(m_gridRows.begin(), m_gridRows.end(), from);
    for (int r = from; r <= to; ++r) {
        const bool wasShown = shown != m_gridRows.end() && *shown == r;
        if ((heights[size_t(r)] > 0) != wasShown)
            return false;
        shown += wasShown;
    }
    return true;
}

void VisibleRows::gridHeightsChanged(int first, int last)
{
    if (m_resetting)
        return;
    if (visibilityUnchanged(first, last)) {
        // A true flag can turn false here but not back, because rows outside the range are not
        // looked at; rebuild() works it out anew.
        m_allDefaultHeight = m_allDefaultHeight && heightsDefault(first, last);
        Q_EMIT shownHeightsChanged(first, last);
        return;
    }
    exchangeRows();
}

void VisibleRows::gridDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (m_resetting || !topLeft.isValid() || !bottomRight.isValid())
        return;
    const int fixed = m_grid->FixedRows();
    const auto from = std::lower_bound(m_gridRows.begin(), m_gridRows.end(), topLeft.row() + fixed);
    // upper_bound ends one past the last shown row, hence the -1 below. With one fixed row and the
    // list 1, 3, changed model rows 1 to 2 are grid rows 2 to 3, and only view row 1 is reported.
    const auto to = std::upper_bound(from, m_gridRows.end(), bottomRight.row() + fixed);
    if (from == to)
        return;
    Q_EMIT dataChanged(index(int(from - m_gridRows.begin()), topLeft.column()),
                       index(int(to - m_gridRows.begin()) - 1, bottomRight.column()));
}

void VisibleRows::gridHeaderChanged(Qt::Orientation orientation, int first, int last)
{
    if (m_resetting)
        return;
    // Columns are numbered alike in both models, so their range passes through untranslated.
    if (orientation == Qt::Horizontal) {
        Q_EMIT headerDataChanged(orientation, first, last);
        return;
    }
    const int fixed = m_grid->FixedRows();
    const auto from = std::lower_bound(m_gridRows.begin(), m_gridRows.end(), first + fixed);
    const auto to = std::upper_bound(from, m_gridRows.end(), last + fixed);
    if (from != to)
        Q_EMIT headerDataChanged(orientation, int(from - m_gridRows.begin()),
                                 int(to - m_gridRows.begin()) - 1);
}

// The grid adds and drops rows only at its end.
void VisibleRows::gridRowsInserted(const QModelIndex&, int first, int last)
{
    if (m_resetting)
        return;
    const int fixed = m_grid->FixedRows();
    const std::vector<int>& heights = m_grid->rowHeights();
    // Collected before anything is announced, since beginInsertRows() needs the number of shown
    // rows. The grid's heights must already cover the new rows when its signal arrives.
    std::vector<int> shown;
    for (int r = first + fixed; r <= last + fixed; ++r) {
        if (heights[size_t(r)] > 0)
            shown.push_back(r);
    }
    if (shown.empty())
        return;
    m_allDefaultHeight = m_allDefaultHeight && heightsDefault(first + fixed, last + fixed);
    const int at = rowCount();
    beginInsertRows({}, at, at + int(shown.size()) - 1);
    m_gridRows.insert(m_gridRows.end(), shown.begin(), shown.end());
    endInsertRows();
}

void VisibleRows::gridRowsRemoved(const QModelIndex&, int first, int)
{
    if (m_resetting)
        return;
    // Everything from the first removed row on leaves the list, which is why the last row is not
    // needed. If only hidden rows went, nothing is announced.
    const int firstGone = first + m_grid->FixedRows();
    const auto from = std::lower_bound(m_gridRows.begin(), m_gridRows.end(), firstGone);
    const int at = int(from - m_gridRows.begin());
    if (at < rowCount()) {
        beginRemoveRows({}, at, rowCount() - 1);
        m_gridRows.resize(size_t(at));
        endRemoveRows();
    }
}

bool VisibleRows::heightsDefault(int first, int last) const
{
    const std::vector<int>& heights = m_grid->rowHeights();
    const int standard = m_grid->DefaultRowHeight();
    // Hidden rows are passed over, as in rebuild(), since they get no section in the view.
    for (int r = std::max(first, m_grid->FixedRows()); r <= last && r < m_grid->RowCount(); ++r) {
        if (heights[size_t(r)] > 0 && heights[size_t(r)] != standard)
            return false;
    }
    return true;
}

int VisibleRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_gridRows.size());
}

int VisibleRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant VisibleRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // View row 1 in the list 1, 3 is grid row 3, which with one fixed row is the grid's model row
    // 2.
    return m_grid->data(m_grid->index(gridRow(index.row()) - m_grid->FixedRows(), index.column()),
                        role);
}

QVariant VisibleRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return m_grid->headerData(section, orientation, role);
    // gridRow() does not check its argument, so a section outside the list must stop here.
    if (section < 0 || section >= rowCount())
        return {};
    return m_grid->headerData(gridRow(section) - m_grid->FixedRows(), orientation, role);
}

Qt::ItemFlags VisibleRows::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
