#include "SearchFilter.h"

#include "AddressGrid.h"

#include <algorithm>
#include <new>

namespace {

inline char16_t upper(char16_t c) noexcept
{
    return char16_t(c - (char16_t(c - u'a') < 26u ? 32 : 0));
}

// The header row is back at its own height whatever happened; declared
// after the grid's update so that it runs before the update ends.
class HeaderRowBack final
{
public:
    explicit HeaderRowBack(AddressGrid& grid)
        : m_grid(grid)
    {}
    ~HeaderRowBack() { m_grid.setRowHeights(0, AddressGrid::HeaderRowHeight); }
    HeaderRowBack(const HeaderRowBack&) = delete;
    HeaderRowBack& operator=(const HeaderRowBack&) = delete;

private:
    AddressGrid& m_grid;
};

// Results of this many texts are kept, of this many with their places.
constexpr size_t KeptResults = 8;
constexpr size_t KeptPlaces = 1;

} // namespace

QString SearchFilter::asciiUpper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (const QChar c : text)
        *out++ = upper(c.unicode());
    return result;
}

const SearchResult& SearchFilter::find(const AddressGrid& grid, const QString& needle)
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (it->needle() == needle) {
            std::rotate(m_recent.begin(), it, it + 1);
            dropOldPlaces();
            return m_recent.front();
        }
    }
    // Of the earlier texts inside this one, the longest leaves the fewest
    // rows to read; of those containing it (Backspace after a paste), the
    // shortest holds the most rows that need no reading.
    const SearchResult* within = nullptr;
    const SearchResult* containing = nullptr;
    for (const SearchResult& earlier : m_recent) {
        if (needle.contains(earlier.needle()) &&
            (!within || earlier.needle().size() > within->needle().size()))
            within = &earlier;
        if (earlier.needle().contains(needle) &&
            (!containing || earlier.needle().size() < containing->needle().size()))
            containing = &earlier;
    }
    SearchResult found(grid, needle, within, containing, std::move(m_spare));
    m_spare = {};
    if (m_recent.size() == KeptResults)
        m_recent.pop_back();
    m_recent.push_front(std::move(found));
    dropOldPlaces();
    return m_recent.front();
}

void SearchFilter::dropOldPlaces()
{
    for (size_t i = KeptPlaces; i < m_recent.size(); ++i) {
        SearchResult::Places places = m_recent[i].takePlaces();
        if (places.capacity() > m_spare.capacity())
            m_spare.swap(places);
    }
}

bool SearchFilter::workAhead(const AddressGrid& grid, qint64 deadlineNs)
{
    if (m_recent.empty() || m_grid != &grid || m_generation != grid.generation())
        return false;
    SearchResult& latest = m_recent.front();
    try {
        return !latest.placesFresh() && !latest.findPlaces(grid, deadlineNs);
    } catch (const std::bad_alloc&) {
        // Half-found places would mislead the next keystroke: the results
        // go, and the next text is looked for from the start.
        m_recent.clear();
        m_spare = {};
        return false;
    }
}

void SearchFilter::FilterStringGrid(AddressGrid& grid, QStringView searchText)
{
    const QString needle = asciiUpper(searchText);
    const int standard = grid.DefaultRowHeight();
    if (m_grid != &grid || m_generation != grid.generation())
        m_recent.clear();
    {
        AddressGrid::Update update(grid);
        HeaderRowBack headerRow(grid);
        grid.setRowHeights(0, standard);
        if (needle.isEmpty())
            grid.setRowHeightsByMask(1, nullptr, standard, 0);
        else
            grid.setRowHeightsByMask(1, find(grid, needle).rows().data(), standard, 0);
    }
    m_grid = &grid;
    m_generation = grid.generation();
}
