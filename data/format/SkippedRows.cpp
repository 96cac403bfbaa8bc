/*
 * Records the order of kept and left-out rows as a compact byte stream and replays it to rebuild
 * the gaps. Equal neighbours are first counted in m_pending and reach m_bytes only through
 * flush(), which therefore has to run before another kind of token is written and before the
 * stream is read. Restoring walks the stream twice: once to open the gaps, once to fill in number
 * texts.
 */
#include "SkippedRows.h"

#include "AddressGrid.h"
#include "CellStore.h"

#include <QString>

#include <climits>
#include <stdexcept>

void SkippedRows::keep()
{
    if (m_pendingKind != Kept) {
        flush();
        m_pendingKind = Kept;
    }
    ++m_pending;
}

void SkippedRows::skip(QStringView number)
{
    ++m_skipped;
    if (number.isEmpty()) {
        if (m_pendingKind != Empty) {
            flush();
            m_pendingKind = Empty;
        }
        ++m_pending;
        return;
    }
    flush();
    // The length sits above the two kind bits: three characters give 3 << 2 | 2 = 14.
    put(std::uint64_t(number.size()) << KindBits | Number);
    for (const QChar c : number)
        put(c.unicode());
}

void SkippedRows::flush()
{
    if (m_pending > 0)
        put(m_pending << KindBits | m_pendingKind);
    m_pending = 0;
}

void SkippedRows::put(std::uint64_t value)
{
    // Low seven bits go first, the high bit meaning more follow: 300 becomes 0xAC, 0x02.
    while (value >= 0x80) {
        m_bytes.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    m_bytes.push_back(static_cast<unsigned char>(value));
}

template<typename Visit>
void SkippedRows::forEachToken(Visit&& visit) const
{
    const unsigned char* p = m_bytes.data();
    const unsigned char* const end = p + m_bytes.size();
    const auto get = [&p] {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *p++;
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (byte < 0x80)
                return value;
        }
    };
    // Reused for each token, so a visitor's view holds only during its call.
    QString text;
    while (p != end) {
        const std::uint64_t token = get();
        const auto kind = Kind(token & ((1u << KindBits) - 1));
        const std::uint64_t count = token >> KindBits;
        text.clear();
        if (kind == Number) {
            for (std::uint64_t i = 0; i < count; ++i)
                text.append(QChar(char16_t(get())));
        }
        visit(kind, count, QStringView(text));
    }
}

void SkippedRows::restore(AddressGrid& grid, int first)
{
    flush();
    if (m_skipped == 0)
        return;
    // Checked in 64 bits before the grid changes; the int casts below rely on it.
    if (grid.RowCount() + m_skipped > INT_MAX)
        throw std::length_error("AddressGrid: too many rows");

    // Where the rows go, as runs of kept rows each followed by rows put back.
    std::vector<CellStore::RowGap> gaps;
    CellStore::RowGap gap{0, 0};
    forEachToken([&](Kind kind, std::uint64_t count, QStringView) {
        if (kind == Kept) {
            // Kept 5, Empty 2, Number, Kept 3 yields one gap {5, 3}; trailing kept rows need none.
            if (gap.empty > 0) {
                gaps.push_back(gap);
                gap = {0, 0};
            }
            gap.kept += int(count);
        } else {
            gap.empty += kind == Number ? 1 : int(count);
        }
    });
    if (gap.empty > 0)
        gaps.push_back(gap);
    grid.insertEmptyRows(first, gaps);

    // Then the number cells that held text.
    int row = first;
    forEachToken([&](Kind kind, std::uint64_t count, QStringView number) {
        if (kind == Number)
            grid.setCells(0, row++, number);
        else
            row += int(count);
    });
}
