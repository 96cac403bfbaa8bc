/*
 * Serves the store's cells past the fixed rows and columns as a table model and the fixed ones as
 * headers, so model indexes and store positions differ by m_fixedRows and m_fixedCols. Outside an
 * update, a change of text, structure or row height is signalled at once. Between beginUpdate and
 * its endUpdate it is only noted, in m_cellsDirty, in the changed range of m_heights or as an open
 * model reset, and the outermost endUpdate turns the notes into signals. Row numbers in the height
 * functions and in rowHeightsChanged are store rows, fixed rows included.
 */
#include "GridModel.h"

#include <algorithm>

GridModel::GridModel(int colCount, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(colCount)
{
    m_widths.assign(static_cast<size_t>(m_store.colCount()), StandardColWidth);
}

GridModel::~GridModel() = default;

// --- heights and widths -------------------------------------------------

void GridModel::setDefaultRowHeight(int height)
{
    m_heights.setDefault(height);
    heightsChanged(0, m_store.rowCount() - 1);
}

int GridModel::RowHeights(int row) const
{
    m_store.checkCell(0, row);
    return m_heights.at(row);
}

void GridModel::setRowHeights(int row, int height)
{
    m_store.checkCell(0, row);
    if (m_heights.set(row, height))
        heightsChanged(row, row);
}

void GridModel::setRowHeightsByMask(int first, const std::uint64_t* mask, int shown, int hidden)
{
    // applyMask notes the changed range in m_heights itself, so this does not go through
    // heightsChanged; inside an update the note simply stays there for endUpdate.
    m_heights.applyMask(first, mask, shown, hidden);
    // Outside an update nothing else waits: what changed is this call's.
    if (m_updateDepth == 0 && m_heights.anyChanged()) {
        const int changedFirst = m_heights.changedFirst();
        const int changedLast = m_heights.changedLast();
        // Forgotten before the signal, so that a slot that changes heights again starts from an
        // empty range.
        m_heights.forgetChanged();
        Q_EMIT rowHeightsChanged(changedFirst, changedLast);
    }
}

int GridModel::ColWidths(int col) const
{
    m_store.checkCell(col, 0);
    return m_widths[size_t(col)];
}

void GridModel::setColWidths(int col, int width)
{
    m_store.checkCell(col, 0);
    if (m_widths[size_t(col)] == width)
        return;
    m_widths[size_t(col)] = width;
    // Sent at once, inside an update too; only row heights wait for its end.
    Q_EMIT colWidthChanged(col, width);
}

// --- updates and notifications ------------------------------------------

void GridModel::beginUpdate()
{
    ++m_updateDepth;
}

void GridModel::endUpdate()
{
    // Inner ends only count down, 2 to 1 for example; an end without a begin leaves the depth at
    // 0.
    if (m_updateDepth == 0 || m_updateDepth > 1) {
        m_updateDepth = std::max(m_updateDepth - 1, 0);
        return;
    }
    // Still inside the update for the hook: what it changes is announced
    // with the rest.
    updateEnding();
    m_updateDepth = 0;
    // A reset makes views read everything again, so the notes on single cells and heights are
    // dropped and the heights are announced for all rows.
    if (m_resetOpen) {
        m_resetOpen = false;
        m_cellsDirty = false;
        m_heights.forgetChanged();
        endResetModel();
        Q_EMIT rowHeightsChanged(0, m_store.rowCount() - 1);
        return;
    }
    if (m_cellsDirty) {
        m_cellsDirty = false;
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    }
    if (m_heights.anyChanged()) {
        const int first = m_heights.changedFirst();
        // Cut to the rows there are now; a range wholly past them gives first > last and no
        // signal.
        const int last = std::min(m_heights.changedLast(), m_store.rowCount() - 1);
        m_heights.forgetChanged();
        if (first <= last)
            Q_EMIT rowHeightsChanged(first, last);
    }
}

void GridModel::structureAboutToChange()
{
    if (m_updateDepth > 0) {
        // The first structural change of an update opens the reset and endUpdate closes it;
        // further ones must not open a second, as begin and end have to pair up.
        if (!m_resetOpen) {
            m_resetOpen = true;
            beginResetModel();
        }
        return;
    }
    beginResetModel();
}

void GridModel::structureChanged()
{
    if (m_updateDepth > 0)
        return;
    endResetModel();
    Q_EMIT rowHeightsChanged(0, m_store.rowCount() - 1);
}

void GridModel::announceCell(int col, int row)
{
    if (m_updateDepth > 0) {
        m_cellsDirty = true;
        return;
    }
    // Only row 0 and column 0 feed the headers, so a text in a further fixed row or column has
    // nothing to announce.
    if (row < m_fixedRows) {
        if (row == 0 && col >= m_fixedCols)
            Q_EMIT headerDataChanged(Qt::Horizontal, col - m_fixedCols, col - m_fixedCols);
        return;
    }
    if (col < m_fixedCols) {
        if (col == 0)
            Q_EMIT headerDataChanged(Qt::Vertical, row - m_fixedRows, row - m_fixedRows);
        return;
    }
    // With one fixed row and column, store cell column 3, row 5 is model row 4, column 2.
    const QModelIndex at = index(row - m_fixedRows, col - m_fixedCols);
    Q_EMIT dataChanged(at, at);
}

void GridModel::heightsChanged(int first, int last)
{
    if (m_updateDepth > 0) {
        m_heights.noteChanged(first, last);
        return;
    }
    Q_EMIT rowHeightsChanged(first, last);
}

// --- model ----------------------------------------------------------------

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_store.rowCount() - m_fixedRows;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_store.colCount() - m_fixedCols;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_store.cellView(index.column() + m_fixedCols, index.row() + m_fixedRows).toString();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        // A section out of range gives an empty value here, since cellView would throw
        // std::out_of_range.
        if (m_fixedRows == 0 || section < 0 || section + m_fixedCols >= m_store.colCount())
            return {};
        return m_store.cellView(section + m_fixedCols, 0).toString();
    }
    if (m_fixedCols == 0 || section < 0 || section + m_fixedRows >= m_store.rowCount())
        return {};
    return m_store.cellView(0, section + m_fixedRows).toString();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
