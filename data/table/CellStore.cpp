#include "CellStore.h"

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

// The messages name the grid: the store is its inside, and the grid is what
// callers know.
[[noreturn]] void throwTooLong()
{
    throw std::length_error("AddressGrid: row text too long");
}

} // namespace

CellStore::CellStore(int colCount)
    : m_colCount(colCount)
{}

void CellStore::throwOutOfRange()
{
    throw std::out_of_range("AddressGrid: cell index out of range");
}

bool CellStore::isRowEmpty(int row) const
{
    checkCell(0, row);
    // Only the number column may hold text in an empty row.
    const std::uint32_t* ends = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    return ends[m_colCount - 1] == ends[0];
}

bool CellStore::setCell(int col, int row, QStringView text)
{
    checkCell(col, row);
    const QStringView old = cellView(col, row);
    if (old == text)
        return false;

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

    if (length + delta > qsizetype(UINT32_MAX))
        throwTooLong();

    if (delta == 0) {
        std::copy_n(text.utf16(), text.size(), m_text.data() + start + begin);
    } else if (start + length == qsizetype(m_text.size())) {
        // The row is the last one in the arena: grow or shrink it in place.
        const qsizetype tailFrom = start + ends[col];
        const qsizetype tailLength = start + length - tailFrom;
        if (delta > 0) {
            m_text.resize(m_text.size() + size_t(delta));
            std::memmove(m_text.data() + tailFrom + delta, m_text.data() + tailFrom,
                         size_t(tailLength) * sizeof(char16_t));
        } else {
            std::memmove(m_text.data() + tailFrom + delta, m_text.data() + tailFrom,
                         size_t(tailLength) * sizeof(char16_t));
            m_text.resize(m_text.size() + size_t(delta));
        }
        std::copy_n(text.utf16(), text.size(), m_text.data() + start + begin);
    } else {
        QVarLengthArray<QStringView, 16> cells(m_colCount);
        for (int c = 0; c < m_colCount; ++c)
            cells[c] = c == col ? text : cellView(c, row);
        writeRow(row, cells.data(), m_colCount);
        return true;
    }
    for (int c = col; c < m_colCount; ++c)
        ends[c] = std::uint32_t(qsizetype(ends[c]) + delta);
    return true;
}

void CellStore::setRowCells(int row, const QStringView* cells, int count)
{
    checkCell(0, row);
    count = std::min(count, m_colCount);
    QVarLengthArray<QStringView, 16> all(m_colCount);
    for (int c = 0; c < m_colCount; ++c)
        all[c] = c < count ? cells[c] : cellView(c, row);
    writeRow(row, all.data(), m_colCount);
}

void CellStore::setRowText(int row, QStringView text, const qsizetype* ends, int count)
{
    checkCell(0, row);
    count = std::clamp(count, 0, m_colCount);
    std::uint32_t* rowEnds = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    const qsizetype length = count == 0 ? 0 : ends[count - 1];
    const bool restEmpty = rowEnds[m_colCount - 1] == (count == 0 ? 0 : rowEnds[count - 1]);
    const char16_t* base = m_text.data();
    const bool inArena = text.utf16() >= base && text.utf16() < base + m_text.size();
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
    const qsizetype oldLength = rowLength(row);
    const qsizetype newStart = qsizetype(m_text.size());
    // The row moves only once its text is in place: a failed append leaves
    // it as it was.
    m_text.append(text.utf16(), text.utf16() + length);
    m_rowStart[size_t(row)] = newStart;
    for (int c = 0; c < m_colCount; ++c)
        rowEnds[c] = std::uint32_t(c < count ? ends[c] : length);
    m_garbage += oldLength;
    maybeCompact();
}

// Appends a fresh copy of the row at the end of the arena. The cells may
// point into the arena: they are copied before anything is released.
void CellStore::writeRow(int row, const QStringView* cells, int count)
{
    qsizetype total = 0;
    for (int c = 0; c < count; ++c)
        total += cells[c].size();
    if (total > qsizetype(UINT32_MAX))
        throwTooLong();

    const qsizetype oldLength = rowLength(row);
    const qsizetype newStart = qsizetype(m_text.size());
    if (m_text.capacity() < m_text.size() + size_t(total)) {
        // Growing would invalidate views into the arena; gather first.
        QString joined;
        joined.reserve(total);
        for (int c = 0; c < count; ++c)
            joined.append(cells[c]);
        const char16_t* const chars = QStringView(joined).utf16();
        m_text.append(chars, chars + joined.size());
    } else {
        for (int c = 0; c < count; ++c)
            m_text.append(cells[c].utf16(), cells[c].utf16() + cells[c].size());
    }
    std::uint32_t* ends = m_cellEnd.data() + size_t(row) * size_t(m_colCount);
    std::uint32_t end = 0;
    for (int c = 0; c < count; ++c) {
        end += std::uint32_t(cells[c].size());
        ends[c] = end;
    }
    m_rowStart[size_t(row)] = newStart;
    m_garbage += oldLength;
    maybeCompact();
}

void CellStore::releaseRow(int row)
{
    m_garbage += rowLength(row);
}

void CellStore::maybeCompact()
{
    const qsizetype live = qsizetype(m_text.size()) - m_garbage;
    if (m_garbage > MinGarbageToCompact && m_garbage > live)
        compact();
}

void CellStore::compact()
{
    PodArray<char16_t> packed;
    packed.reserve(m_text.size() - size_t(m_garbage));
    for (int r = 0; r < rowCount(); ++r) {
        const qsizetype start = m_rowStart[size_t(r)];
        m_rowStart[size_t(r)] = qsizetype(packed.size());
        packed.append(m_text.data() + start, m_text.data() + start + rowLength(r));
    }
    m_text.swap(packed);
    m_garbage = 0;
}

// The row count is the number of starts: the cell ends of a row are in
// place before its start is, so that running out of memory between the
// two leaves no row without its ends.
void CellStore::appendRow()
{
    const size_t ends = m_cellEnd.size();
    m_cellEnd.resize(ends + size_t(m_colCount), 0);
    try {
        m_rowStart.push_back(qsizetype(m_text.size()));
    } catch (...) {
        m_cellEnd.resize(ends);
        throw;
    }
}

void CellStore::resizeRows(int count)
{
    const int old = rowCount();
    if (count < old) {
        for (int r = count; r < old; ++r)
            releaseRow(r);
        m_rowStart.resize(size_t(count));
        m_cellEnd.resize(size_t(count) * size_t(m_colCount));
        return;
    }
    m_cellEnd.resize(size_t(count) * size_t(m_colCount), 0);
    try {
        m_rowStart.resize(size_t(count), qsizetype(m_text.size()));
    } catch (...) {
        m_cellEnd.resize(size_t(old) * size_t(m_colCount));
        throw;
    }
    if (count > old) {
        // Rows added at positions that held rows before start empty.
        std::fill(m_rowStart.begin() + old, m_rowStart.end(), qsizetype(m_text.size()));
        std::fill(m_cellEnd.begin() + ptrdiff_t(old) * m_colCount, m_cellEnd.end(), 0u);
    }
}

void CellStore::setColCount(int count)
{
    PodArray<std::uint32_t> ends;
    ends.resize(m_rowStart.size() * size_t(count));
    for (int r = 0; r < rowCount(); ++r) {
        const std::uint32_t* old = m_cellEnd.data() + size_t(r) * size_t(m_colCount);
        std::uint32_t* now = ends.data() + size_t(r) * size_t(count);
        for (int c = 0; c < count; ++c)
            now[c] = c < m_colCount ? old[c] : old[m_colCount - 1];
        if (count < m_colCount)
            m_garbage += old[m_colCount - 1] - old[count - 1];
    }
    m_cellEnd.swap(ends);
    m_colCount = count;
}

void CellStore::reserve(qsizetype rows, qsizetype chars)
{
    m_rowStart.reserve(size_t(rows));
    m_cellEnd.reserve(size_t(rows) * size_t(m_colCount));
    m_text.reserve(m_text.size() + size_t(chars));
    adviseHugePages(m_text.data(), m_text.capacity() * sizeof(char16_t));
}

void CellStore::touchRoom() noexcept
{
    m_text.touchRoom();
    m_rowStart.touchRoom();
    m_cellEnd.touchRoom();
}

void CellStore::reserveRows(int count)
{
    const size_t more = size_t(std::max(count - rowCount(), 0));
    m_cellEnd.grow(more * size_t(m_colCount));
    m_rowStart.grow(more);
}

void CellStore::shrinkToFit()
{
    CellStore fresh(m_colCount);
    qsizetype chars = 0;
    for (int r = 0; r < rowCount(); ++r)
        chars += rowLength(r);
    fresh.reserve(rowCount(), chars);
    std::vector<qsizetype> ends(static_cast<size_t>(m_colCount));
    for (int r = 0; r < rowCount(); ++r) {
        fresh.appendRow();
        if (m_colCount == 0)
            continue;
        std::copy_n(rowEnds(r), m_colCount, ends.begin());
        fresh.setRowText(r, rowText(r), ends.data(), m_colCount);
    }
    *this = std::move(fresh);
}

int CellStore::moveUpNonEmptyRows(int first)
{
    const int count = rowCount();
    int kept = first;
    for (int r = first; r < count; ++r) {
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
    return kept;
}

void CellStore::insertEmptyRows(int first, const std::vector<RowGap>& gaps)
{
    size_t added = 0;
    for (const RowGap& gap : gaps)
        added += size_t(gap.empty);
    const size_t cols = size_t(m_colCount);
    const size_t count = m_rowStart.size() + added;
    PodArray<qsizetype> starts;
    PodArray<std::uint32_t> ends;
    starts.reserve(count);
    ends.reserve(count * cols);
    const auto keep = [&](size_t from, size_t rows) {
        starts.append(m_rowStart.data() + from, m_rowStart.data() + from + rows);
        ends.append(m_cellEnd.data() + from * cols, m_cellEnd.data() + (from + rows) * cols);
    };
    keep(0, size_t(first));
    size_t from = size_t(first);
    for (const RowGap& gap : gaps) {
        keep(from, size_t(gap.kept));
        from += size_t(gap.kept);
        starts.append(size_t(gap.empty), qsizetype(m_text.size()));
        ends.append(size_t(gap.empty) * cols, 0u);
    }
    keep(from, m_rowStart.size() - from);
    m_rowStart.swap(starts);
    m_cellEnd.swap(ends);
}

void CellStore::permuteRows(int first, const std::vector<int>& order)
{
    const size_t n = order.size();
    std::vector<qsizetype> starts(n);
    std::vector<std::uint32_t> ends(n * size_t(m_colCount));
    for (size_t i = 0; i < n; ++i) {
        const int from = order[i] + first;
        starts[i] = m_rowStart[size_t(from)];
        std::copy_n(m_cellEnd.begin() + ptrdiff_t(from) * m_colCount, m_colCount,
                    ends.begin() + ptrdiff_t(i) * m_colCount);
    }
    std::copy(starts.begin(), starts.end(), m_rowStart.begin() + first);
    std::copy(ends.begin(), ends.end(), m_cellEnd.begin() + ptrdiff_t(first) * m_colCount);
}
