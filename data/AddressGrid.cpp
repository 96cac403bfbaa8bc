/*
 * Keeps the text of all cells in one UTF-16 arena and presents it as a Qt table model. A row is a
 * start position in the arena plus one cumulative end per column, so rows can be moved or dropped
 * without touching their text. Edits that do not fit in place append a new copy of the row and
 * count the old one as garbage, which a compaction later removes. Fixed rows and columns are left
 * out of the model's own rows and columns and serve as headers. Between beginUpdate and the
 * outermost endUpdate, changes are only noted, then reported together.
 */
#include "AddressGrid.h"

#include "UserError.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>

namespace {

// Below this much dead text a compaction is not worth its copy.
constexpr qsizetype MinGarbageToCompact = qsizetype(1) << 20;

// A large file's text fills hundreds of megabytes at once; in pages of 2 MiB
// instead of 4 KiB that costs a fraction of the page faults. Only the
// kernel's hint: without it everything works the same.
void adviseHugePages(void* data, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    // Rounds the start up and the end down, so only whole 2 MiB pages inside the buffer are
    // advised. A buffer from 3 MiB to 9 MiB gives the range 4 MiB to 8 MiB; a small one gives no
    // range at all.
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Writes the digits backwards from the buffer's end and returns a view into that buffer, valid
// until the caller reuses it. For 305 the digits land at positions 9 to 11 and the view starts at
// 9. The loop runs at least once, so 0 gives "0".
QStringView numberText(int value, char16_t (&buffer)[12])
{
    int pos = 12;
    unsigned v = static_cast<unsigned>(value);
    do {
        buffer[--pos] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return QStringView(buffer + pos, 12 - pos);
}

} // namespace

AddressGrid::AddressGrid(QObject* parent)
    : QAbstractTableModel(parent)
{
    m_colCount = 6;
    m_widths.assign(static_cast<size_t>(m_colCount), StandardColWidth);
    // Needs the column count set above, because the array of cell ends is sized by rows times
    // columns.
    resizeRows(2);
}

AddressGrid::~AddressGrid() = default;

// --- storage -------------------------------------------------------------

qsizetype AddressGrid::rowLength(int row) const noexcept
{
    return m_colCount == 0 ? 0
                           : m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(m_colCount) - 1];
}

// Ends count from the row's start, not the arena's. Cells "1", "Ann" and "" have the ends 1, 4, 4:
// cell 1 runs from 1 to 4, and cell 2 is empty because it begins where it ends.
std::uint32_t AddressGrid::cellBegin(int row, int col) const noexcept
{
    return col == 0 ? 0 : m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(col) - 1];
}

void AddressGrid::checkCell(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        throw std::out_of_range("AddressGrid: cell index out of range");
}

// The view points into the arena, so a later write or compaction can invalidate it.
QStringView AddressGrid::cellView(int col, int row) const
{
    checkCell(col, row);
    const std::uint32_t begin = cellBegin(row, col);
    const std::uint32_t end = m_cellEnd[size_t(row) * size_t(m_colCount) + size_t(col)];
    return QStringView(m_text.data() + m_rowStart[size_t(row)] + begin, end - begin);
}

// The cells' texts follow each other without separators; cellEnds tells where each one stops.
QStringView AddressGrid::rowText(int row) const
{
    checkCell(0, row);
    return QStringView(m_text.data() + m_rowStart[size_t(row)], rowLength(row));
}

const std::uint32_t* AddressGrid::cellEnds(int row) const
{
    checkCell(0, row);
    return m_cellEnd.data() + size_t(row) * size_t(m_colCount);
}

// Takes one of three ways: overwrite in place when the length stays, shift the rest of the row
// when it lies last in the arena, or write the whole row anew at the end. Equal text returns
// early, without a signal or a new generation.
void AddressGrid::setCells(int col, int row, QStringView text)
{
    checkCell(col, row);
    const QStringView old = cellView(col, row);
    if (old == text)
        return;

    // The new text may be a view of this very arena, which the write below
    // can move; take a copy first in that case.
    QString copy;
    const char16_t* base = m_text.data();
    if (text.utf16() >= base && text.utf16() < base + m_text.size()) {
        copy = text.toString();
        text = copy;
    }

    const qsizetype start = m_rowStart[size_t(row)];
    const qsizetype length = rowLength(row);
    const std::uint32_t begin = cellBegin(row, col);
    const qsizetype delta = text.size() - old.size();
    std::uint32_t* ends = m_cellEnd.data() + size_t(row) * size_t(m_colCount);

    // Cell ends are 32-bit. The check comes before the first write, so a row that would grow too
    // long leaves the grid as it was.
    if (length + delta > qsizetype(UINT32_MAX))
        throw std::length_error("AddressGrid: row text too long");

    if (delta == 0) {
        std::copy_n(text.utf16(), text.size(), m_text.data() + start + begin);
    } else if (start + length == qsizetype(m_text.size())) {
        // The row is the last one in the arena: grow or shrink it in place.
        const qsizetype tailFrom = start + ends[col];
        // The cells behind the changed one move by delta. With the ends 1, 4, 10, replacing "Ann"
        // by "Peter" moves the 6 characters at offset 4 to offset 6, and the ends become 1, 6, 12.
        const qsizetype tailLength = start + length - tailFrom;
        // Growing must make room before the tail moves; shrinking must move the tail before the
        // arena is cut, or its last characters would be lost.
        if (delta > 0) {
            m_text.resize(m_text.size() + size_t(delta));
            std::memmove(m_text.data() + tailFrom + delta, m_text.data() + tailFrom,
                         size_t(tailLength) * sizeof(char16_t));
        } else {
            std::memmove(m_text.data() + tailFrom + delta, m_text.data() + tailFrom,
                         size_t(tailLength) * sizeof(char16_t));
            // A negative delta wraps around as size_t, and the unsigned sum then comes out as the
            // smaller size.
            m_text.resize(m_text.size() + size_t(delta));
        }
        std::copy_n(text.utf16(), text.size(), m_text.data() + start + begin);
    } else {
        QVarLengthArray<QStringView, 16> cells(m_colCount);
        for (int c = 0; c < m_colCount; ++c)
            cells[c] = c == col ? text : cellView(c, row);
        // writeRow sets all ends of the row itself, so this branch must return before the loop
        // below adds delta to them again.
        writeRow(row, cells.data(), m_colCount);
        cellChanged(col, row);
        return;
    }
    for (int c = col; c < m_colCount; ++c)
        ends[c] = std::uint32_t(qsizetype(ends[c]) + delta);
    cellChanged(col, row);
}

// Cells from `count` on keep their text. Their views point into the arena, which writeRow allows
// for.
void AddressGrid::setRowCells(int row, const QStringView* cells, int count)
{
    ++m_generation;
    checkCell(0, row);
    count = std::min(count, m_colCount);
    QVarLengthArray<QStringView, 16> all(m_colCount);
    for (int c = 0; c < m_colCount; ++c)
        all[c] = c < count ? cells[c] : cellView(c, row);
    writeRow(row, all.data(), m_colCount);
    rowCellsChanged(row);
}

// `text` holds the cells joined together and `ends` their cumulative ends, the same layout as in
// the arena, so the usual case is a single insert. The first `count` cells are replaced and later
// ones keep their text.
void AddressGrid::setRowText(int row, QStringView text, const qsizetype* ends, int count)
{
    checkCell(0, row);
    count = std::clamp(count, 0, m_colCount);
    std::uint32_t* rowEnds = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    const qsizetype length = count == 0 ? 0 : ends[count - 1];
    // True when the cells past `count` hold nothing: the row's last end then equals the end of the
    // last replaced cell, or 0 when `count` is 0.
    const bool restEmpty = rowEnds[m_colCount - 1] == (count == 0 ? 0 : rowEnds[count - 1]);
    const char16_t* base = m_text.data();
    const bool inArena = text.utf16() >= base && text.utf16() < base + m_text.size();
    // Text of more than UINT32_MAX characters also takes this way, so that writeRow throws for it.
    if (!restEmpty || inArena || length > qsizetype(UINT32_MAX)) {
        // Cells past `count` keep their text, or the text moves with the
        // arena: the general way.
        QVarLengthArray<QStringView, 16> cells(count);
        qsizetype begin = 0;
        for (int c = 0; c < count; ++c) {
            cells[c] = text.sliced(begin, ends[c] - begin);
            begin = ends[c];
        }
        setRowCells(row, cells.data(), count);
        return;
    }
    ++m_generation;
    const qsizetype oldLength = rowLength(row);
    m_rowStart[size_t(row)] = qsizetype(m_text.size());
    m_text.insert(m_text.end(), text.utf16(), text.utf16() + length);
    // Cells past `count` all end at `length`, which makes them empty.
    for (int c = 0; c < m_colCount; ++c)
        rowEnds[c] = std::uint32_t(c < count ? ends[c] : length);
    m_garbage += oldLength;
    maybeCompact();
    rowCellsChanged(row);
}

void AddressGrid::appendRowText(QStringView text, const qsizetype* ends, int count)
{
    const int row = RowCount();
    // Inside an update the model is being reset anyway, so three arrays grow by one row and no
    // insert signals are needed. The row starts with all ends 0, so setRowText finds nothing to
    // keep and counts no garbage.
    if (m_updateDepth > 0) {
        // What setRowCount does for one more row, without its general case.
        structureAboutToChange();
        ++m_generation;
        m_rowStart.push_back(qsizetype(m_text.size()));
        m_cellEnd.resize(m_cellEnd.size() + size_t(m_colCount), 0);
        m_heights.push_back(m_defaultRowHeight);
    } else {
        setRowCount(row + 1);
    }
    setRowText(row, text, ends, count);
}

void AddressGrid::rowCellsChanged(int row)
{
    if (m_updateDepth > 0) {
        m_cellsDirty = true;
    } else {
        for (int c = 0; c < m_colCount; ++c)
            cellChanged(c, row);
    }
}

// Appends a fresh copy of the row at the end of the arena. The cells may
// point into the arena: they are copied before anything is released.
void AddressGrid::writeRow(int row, const QStringView* cells, int count)
{
    qsizetype total = 0;
    for (int c = 0; c < count; ++c)
        total += cells[c].size();
    if (total > qsizetype(UINT32_MAX))
        throw std::length_error("AddressGrid: row text too long");

    const qsizetype oldLength = rowLength(row);
    const qsizetype newStart = qsizetype(m_text.size());
    // With enough capacity the inserts below cannot reallocate, so cells that point into the arena
    // stay readable while they are copied.
    if (m_text.capacity() < m_text.size() + size_t(total)) {
        // Growing would invalidate views into the arena; gather first.
        QString joined;
        joined.reserve(total);
        for (int c = 0; c < count; ++c)
            joined.append(cells[c]);
        m_text.insert(m_text.end(), joined.utf16(), joined.utf16() + joined.size());
    } else {
        for (int c = 0; c < count; ++c)
            m_text.insert(m_text.end(), cells[c].utf16(), cells[c].utf16() + cells[c].size());
    }
    std::uint32_t* ends = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    std::uint32_t end = 0;
    for (int c = 0; c < count; ++c) {
        end += std::uint32_t(cells[c].size());
        ends[c] = end;
    }
    // The row must point at its new copy before maybeCompact runs, since a compaction copies each
    // row from its recorded start. The compaction also ends the validity of the caller's views, so
    // it comes last.
    m_rowStart[size_t(row)] = newStart;
    m_garbage += oldLength;
    maybeCompact();
}

// Only counts the text as garbage. The characters stay until a later write triggers a compaction,
// and the caller must drop or overwrite the row's ends so that they are not counted twice.
void AddressGrid::releaseRow(int row)
{
    m_garbage += rowLength(row);
}

// Garbage must exceed both the fixed minimum and the live text. With 3,000,000 characters in the
// arena and 1,600,000 of them dead, 1,400,000 are live and it compacts. Each run thus copies less
// than the garbage it removes, which keeps the cost per edit low.
void AddressGrid::maybeCompact()
{
    const qsizetype live = qsizetype(m_text.size()) - m_garbage;
    if (m_garbage > MinGarbageToCompact && m_garbage > live)
        compact();
}

// Copies the live rows in row order into a new arena. Cell ends are relative to their row, so only
// the row starts change. The garbage count must be exact, as it gives the size to reserve.
void AddressGrid::compact()
{
    std::vector<char16_t> packed;
    packed.reserve(m_text.size() - size_t(m_garbage));
    for (int r = 0; r < RowCount(); ++r) {
        const qsizetype start = m_rowStart[size_t(r)];
        m_rowStart[size_t(r)] = qsizetype(packed.size());
        packed.insert(packed.end(), m_text.begin() + start, m_text.begin() + start + rowLength(r));
    }
    m_text.swap(packed);
    m_garbage = 0;
}

// `rows` is the total to make room for, while `chars` comes on top of the text already held. The
// huge-page hint is given here, before the new room is filled, because it helps with pages not yet
// touched.
void AddressGrid::reserve(qsizetype rows, qsizetype chars)
{
    m_rowStart.reserve(size_t(rows));
    m_cellEnd.reserve(size_t(rows) * size_t(m_colCount));
    m_heights.reserve(size_t(rows));
    m_text.reserve(m_text.size() + size_t(chars));
    adviseHugePages(m_text.data(), m_text.capacity() * sizeof(char16_t));
}

bool AddressGrid::isRowEmpty(int row) const
{
    checkCell(0, row);
    // Only the number column may hold text in an empty row.
    const std::uint32_t* ends = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    // Equal first and last ends mean that columns 1 and up hold no text.
    return ends[m_colCount - 1] == ends[0];
}

// --- structure -----------------------------------------------------------

void AddressGrid::resizeRows(int count)
{
    ++m_generation;
    const int old = RowCount();
    if (count < old) {
        // The lengths are read from the cell ends, so the rows must be released before the arrays
        // shrink.
        for (int r = count; r < old; ++r)
            releaseRow(r);
    }
    m_rowStart.resize(size_t(count), qsizetype(m_text.size()));
    m_cellEnd.resize(size_t(count) * size_t(m_colCount), 0);
    m_heights.resize(size_t(count), m_defaultRowHeight);
    if (count > old) {
        // Rows added at positions that held rows before start empty.
        std::fill(m_rowStart.begin() + old, m_rowStart.end(), qsizetype(m_text.size()));
        std::fill(m_cellEnd.begin() + ptrdiff_t(old) * m_colCount, m_cellEnd.end(), 0u);
    }
}

// Keeps at least one row. Outside an update it reports exact row inserts or removals, which lets
// views keep their state; inside one, or when the fixed rows must shrink too, it uses a full
// reset.
void AddressGrid::setRowCount(int count)
{
    count = std::max(count, 1);
    const int old = RowCount();
    if (count == old)
        return;

    const bool fixedDrops = count <= m_fixedRows;
    if (m_updateDepth > 0 || fixedDrops) {
        structureAboutToChange();
        resizeRows(count);
        if (fixedDrops)
            m_fixedRows = count - 1;
        clampCurrentRow();
        structureChanged();
        return;
    }
    if (count > old) {
        // Model rows do not count the fixed ones. Going from 5 to 7 rows with 1 fixed row inserts
        // model rows 4 to 5.
        beginInsertRows({}, old - m_fixedRows, count - 1 - m_fixedRows);
        resizeRows(count);
        endInsertRows();
    } else {
        beginRemoveRows({}, count - m_fixedRows, old - 1 - m_fixedRows);
        resizeRows(count);
        // Done before endRemoveRows, so that whoever reacts to the removal finds a current row
        // that still exists.
        clampCurrentRow();
        endRemoveRows();
    }
}

void AddressGrid::setColCount(int count)
{
    count = std::max(count, 1);
    if (count == m_colCount)
        return;
    ++m_generation;
    structureAboutToChange();
    // The ends lie row after row with the column count as stride, so a new count means laying out
    // the whole array again.
    std::vector<std::uint32_t> ends(m_rowStart.size() * size_t(count));
    for (int r = 0; r < RowCount(); ++r) {
        const std::uint32_t* old = m_cellEnd.data() + size_t(r) * size_t(m_colCount);
        std::uint32_t* now = ends.data() + size_t(r) * size_t(count);
        // New columns repeat the row's last end and so are empty: 1, 4, 10 becomes 1, 4, 10, 10,
        // 10 with five columns. With two columns it becomes 1, 4, and the 6 characters cut off
        // count as garbage.
        for (int c = 0; c < count; ++c)
            now[c] = c < m_colCount ? old[c] : old[m_colCount - 1];
        if (count < m_colCount)
            m_garbage += old[m_colCount - 1] - old[count - 1];
    }
    m_cellEnd.swap(ends);
    m_colCount = count;
    m_widths.resize(size_t(count), StandardColWidth);
    if (m_fixedCols >= count)
        m_fixedCols = count - 1;
    structureChanged();
}

void AddressGrid::setFixedRows(int count)
{
    count = std::max(count, 0);
    if (count >= RowCount())
        throw UserError(
            QStringLiteral("Die Anzahl fester Zeilen muss kleiner sein als die Zeilenanzahl"));
    structureAboutToChange();
    m_fixedRows = count;
    // The current row moves to the first row that is not fixed, without rowChanging or rowChanged.
    m_row = m_fixedRows;
    structureChanged();
    Q_EMIT fixedAreaChanged();
}

void AddressGrid::setFixedCols(int count)
{
    count = std::max(count, 0);
    if (count >= m_colCount)
        throw UserError(
            QStringLiteral("Die Anzahl fester Spalten muss kleiner sein als die Spaltenanzahl"));
    structureAboutToChange();
    m_fixedCols = count;
    m_row = m_fixedRows;
    structureChanged();
    Q_EMIT fixedAreaChanged();
}

void AddressGrid::clampCurrentRow()
{
    // The lower bound is itself limited to the last row, because std::clamp needs its bounds in
    // order. With 5 rows and 1 fixed, a current row of 9 becomes 4.
    m_row = std::clamp(m_row, std::min(m_fixedRows, RowCount() - 1), RowCount() - 1);
}

// --- heights, widths, current row ---------------------------------------

void AddressGrid::setDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    std::fill(m_heights.begin(), m_heights.end(), height);
    heightsChanged(0, RowCount() - 1);
}

int AddressGrid::RowHeights(int row) const
{
    checkCell(0, row);
    return m_heights[size_t(row)];
}

void AddressGrid::setRowHeights(int row, int height)
{
    checkCell(0, row);
    if (m_heights[size_t(row)] == height)
        return;
    m_heights[size_t(row)] = height;
    heightsChanged(row, row);
}

int AddressGrid::ColWidths(int col) const
{
    checkCell(col, 0);
    return m_widths[size_t(col)];
}

void AddressGrid::setColWidths(int col, int width)
{
    checkCell(col, 0);
    if (m_widths[size_t(col)] == width)
        return;
    m_widths[size_t(col)] = width;
    Q_EMIT colWidthChanged(col, width);
}

void AddressGrid::setRow(int row)
{
    if (row < m_fixedRows || row >= RowCount())
        throw UserError(QStringLiteral("Gitterindex außerhalb des gültigen Bereichs"));
    if (row == m_row)
        return;
    // Sent while m_row still holds the old row, so that a receiver can finish work on the row
    // being left.
    Q_EMIT rowChanging(row);
    m_row = row;
    Q_EMIT rowChanged(row);
}

// Sets the current row without any signal, ignores a row outside the grid and, unlike setRow,
// accepts a fixed one.
void AddressGrid::syncRow(int row)
{
    if (row >= 0 && row < RowCount())
        m_row = row;
}

// --- updates and notifications ------------------------------------------

void AddressGrid::beginUpdate()
{
    ++m_updateDepth;
}

// Only the outermost call reports; one without a matching beginUpdate does nothing. An open reset
// makes views read everything again, so it replaces the pending cell and height changes.
void AddressGrid::endUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_resetOpen) {
        m_resetOpen = false;
        m_cellsDirty = false;
        m_heightsFirst = m_heightsLast = -1;
        endResetModel();
        Q_EMIT rowHeightsChanged(0, RowCount() - 1);
        return;
    }
    if (m_cellsDirty) {
        m_cellsDirty = false;
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    }
    if (m_heightsFirst >= 0) {
        const int first = m_heightsFirst;
        const int last = std::min(m_heightsLast, RowCount() - 1);
        m_heightsFirst = m_heightsLast = -1;
        if (first <= last)
            Q_EMIT rowHeightsChanged(first, last);
    }
}

// Must run before the arrays change, as Qt requires for a reset. During an update the reset opens
// once and stays open until endUpdate, however many changes follow.
void AddressGrid::structureAboutToChange()
{
    if (m_updateDepth > 0) {
        if (!m_resetOpen) {
            m_resetOpen = true;
            beginResetModel();
        }
        return;
    }
    beginResetModel();
}

void AddressGrid::structureChanged()
{
    if (m_updateDepth > 0)
        return;
    endResetModel();
    Q_EMIT rowHeightsChanged(0, RowCount() - 1);
}

void AddressGrid::cellChanged(int col, int row)
{
    ++m_generation;
    if (m_updateDepth > 0) {
        m_cellsDirty = true;
        return;
    }
    // Fixed cells have no model index. Those in row 0 or column 0 are announced as header data;
    // other fixed cells are not shown through the model and send nothing.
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
    // With one fixed row and column, the cell at column 2, row 3 is model row 2, column 1.
    const QModelIndex at = index(row - m_fixedRows, col - m_fixedCols);
    Q_EMIT dataChanged(at, at);
}

void AddressGrid::heightsChanged(int first, int last)
{
    if (m_updateDepth > 0) {
        // Pending heights merge into one range, with -1 for none: changes to rows 3 and 9 are
        // reported as 3 to 9.
        m_heightsFirst = m_heightsFirst < 0 ? first : std::min(m_heightsFirst, first);
        m_heightsLast = std::max(m_heightsLast, last);
        return;
    }
    Q_EMIT rowHeightsChanged(first, last);
}

// --- row operations -------------------------------------------------------

void AddressGrid::renumber()
{
    char16_t buffer[12];
    // Starts below the header row. setCells skips cells that already hold their number, so
    // numbering a numbered grid changes nothing.
    for (int r = 1; r < RowCount(); ++r)
        setCells(0, r, numberText(r, buffer));
}

void AddressGrid::fillSample()
{
    static const QStringView header[] = {u"",        u"Name",       u"Telefon",
                                         u"Adresse", u"Geburtstag", u"info"};
    for (int c = 0; c < 6 && c < m_colCount; ++c)
        setCells(c, 0, header[c]);
    setCells(1, 1, u"Vorname Nachname...");
    setCells(2, 1, u"030 1234567");
    setCells(3, 1,
             u"Bischöflich-Geistlicher-Rat-Odric-Velmont-Straße\r\n84130 Dingolfing\r\n\r\n"
             u"Die längste Adresse Deutschlands! :-)");
    setCells(4, 1, u"11.12.1977");
    setCells(5, 1,
             u"Doppelklick\r\n{\r\n   mehr info...\r\n}\r\n\r\n\"Wichtig\"\r\n"
             u"   // Hat noch mein USB Stick!\r\n\r\n\r\nAlte Tel: 0177 123 45 678 910\r\n\r\n"
             u"   mehr...");
    renumber();
}

void AddressGrid::addRow()
{
    // The row must exist before renumber, which gives it its number, and before setRow, which
    // rejects rows past the end.
    setRowCount(RowCount() + 1);
    renumber();
    setRow(RowCount() - 1);
}

// Row 0 is never examined and so stays even when empty. With no empty row below it, the function
// returns without a reset.
void AddressGrid::DeleteAllEmptyRows()
{
    const int count = RowCount();
    int firstEmpty = 1;
    while (firstEmpty < count && !isRowEmpty(firstEmpty))
        ++firstEmpty;
    if (firstEmpty == count)
        return;

    // Moving every surviving row up over the empty ones, as a bottom-up
    // delete-and-shift would, in one pass: the rows keep their order and
    // their number cells, and heights stay with positions.
    beginUpdate();
    structureAboutToChange();
    // `kept` is the next position to fill. If rows 2 and 3 of 5 are empty, row 4 moves to position
    // 2, `kept` ends at 3, and rows 3 and 4 are dropped.
    int kept = firstEmpty;
    for (int r = firstEmpty; r < count; ++r) {
        if (isRowEmpty(r)) {
            releaseRow(r);
            continue;
        }
        m_rowStart[size_t(kept)] = m_rowStart[size_t(r)];
        std::copy_n(m_cellEnd.begin() + ptrdiff_t(r) * m_colCount, m_colCount,
                    m_cellEnd.begin() + ptrdiff_t(kept) * m_colCount);
        ++kept;
    }
    // The rows past `kept` now duplicate moved rows; detach them so that
    // dropping them does not release their text a second time.
    for (int r = kept; r < count; ++r) {
        m_rowStart[size_t(r)] = qsizetype(m_text.size());
        std::fill_n(m_cellEnd.begin() + ptrdiff_t(r) * m_colCount, m_colCount, 0u);
    }
    setRowCount(kept);
    endUpdate();
}

// order[i] names the old data row, counted without row 0, that goes to data position i: {2, 0, 1}
// puts old row 3 into row 1. Every index must occur exactly once, since a repeated one would make
// two rows share the same text. Heights stay with their positions.
void AddressGrid::permuteDataRows(const std::vector<int>& order)
{
    const int n = RowCount() - 1;
    if (int(order.size()) != n)
        throw std::invalid_argument("AddressGrid: permutation size");
    ++m_generation;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // The new order is gathered in separate arrays, because writing it straight into place would
    // overwrite rows still to be moved.
    std::vector<qsizetype> starts(static_cast<size_t>(n));
    std::vector<std::uint32_t> ends(size_t(n) * size_t(m_colCount));
    for (int i = 0; i < n; ++i) {
        const int from = order[size_t(i)] + 1;
        starts[size_t(i)] = m_rowStart[size_t(from)];
        std::copy_n(m_cellEnd.begin() + ptrdiff_t(from) * m_colCount, m_colCount,
                    ends.begin() + ptrdiff_t(i) * m_colCount);
    }
    std::copy(starts.begin(), starts.end(), m_rowStart.begin() + 1);
    std::copy(ends.begin(), ends.end(), m_cellEnd.begin() + m_colCount);
    Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    if (m_updateDepth > 0)
        m_cellsDirty = true;
    else
        Q_EMIT headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
}

// --- model ----------------------------------------------------------------

int AddressGrid::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : RowCount() - m_fixedRows;
}

int AddressGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_colCount - m_fixedCols;
}

QVariant AddressGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cells(index.column() + m_fixedCols, index.row() + m_fixedRows);
}

// Column titles come from row 0 and row titles from column 0, even when more rows or columns are
// fixed. Without a fixed row or column, the header in question has no text.
QVariant AddressGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (m_fixedRows == 0 || section < 0 || section + m_fixedCols >= m_colCount)
            return {};
        return Cells(section + m_fixedCols, 0);
    }
    if (m_fixedCols == 0 || section < 0 || section + m_fixedRows >= RowCount())
        return {};
    return Cells(0, section + m_fixedRows);
}

Qt::ItemFlags AddressGrid::flags(const QModelIndex& index) const
{
    // Without Qt::ItemIsEditable, the standard views open no editor of their own on a cell.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
