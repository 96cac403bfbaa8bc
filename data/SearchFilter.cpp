#include "SearchFilter.h"

#include "AddressGrid.h"

namespace {

inline char16_t upper(char16_t c) noexcept
{
    return char16_t(c - (char16_t(c - u'a') < 26u ? 32 : 0));
}

class UpdateScope final
{
public:
    explicit UpdateScope(AddressGrid& grid)
        : m_grid(grid)
    {
        m_grid.beginUpdate();
    }
    // The header row is back at its own height whatever happened.
    ~UpdateScope()
    {
        m_grid.setRowHeights(0, AddressGrid::HeaderRowHeight);
        m_grid.endUpdate();
    }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    AddressGrid& m_grid;
};

} // namespace

QString SearchFilter::asciiUpper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (const QChar c : text)
        *out++ = upper(c.unicode());
    return result;
}

bool SearchFilter::rowMatches(const AddressGrid& grid, int row, QStringView upperNeedle)
{
    // The row's cells lie side by side, so one scan covers them all; a hit
    // counts only when it does not reach across a cell border.
    const QStringView text = grid.rowText(row);
    const std::uint32_t* ends = grid.cellEnds(row);
    const qsizetype n = upperNeedle.size();
    const qsizetype last = text.size() - n;
    const char16_t* h = text.utf16();
    const char16_t* needle = upperNeedle.utf16();
    const char16_t first = needle[0];
    int cell = 0;
    for (qsizetype i = 0; i <= last; ++i) {
        if (upper(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && upper(h[i + k]) == needle[k])
            ++k;
        if (k != n)
            continue;
        while (ends[cell] <= i)
            ++cell;
        if (i + n <= qsizetype(ends[cell]))
            return true;
    }
    return false;
}

void SearchFilter::FilterStringGrid(AddressGrid& grid, QStringView searchText)
{
    const QString needle = asciiUpper(searchText);
    const int standard = grid.DefaultRowHeight();
    UpdateScope update(grid);
    grid.setRowHeights(0, standard);
    for (int r = 1; r < grid.RowCount(); ++r) {
        const bool shown = needle.isEmpty() || rowMatches(grid, r, needle);
        grid.setRowHeights(r, shown ? standard : 0);
    }
}
