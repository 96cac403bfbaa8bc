#include "CollationRanks.h"

#include <QByteArray>
#include <QCollator>

#include <unicode/ucol.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace {

struct CollatorCloser
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Opened the way QCollator opens its own for Qt::CaseInsensitive, so that
// the sort keys order texts exactly as QCollator::compare does. Null where
// QCollator does not use ICU either: for the C locale, or when ICU has no
// collator to give.
Collator openLikeQCollator(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return {};
    QByteArray name = locale.bcp47Name().toLatin1();
    name.replace('-', '_');
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open(name.constData(), &status));
    if (U_FAILURE(status))
        return {};
    // Secondary strength tells accents apart but not case; the rest are the
    // values QCollator sets by default.
    const std::pair<UColAttribute, UColAttributeValue> attributes[] = {
        {UCOL_NORMALIZATION_MODE, UCOL_ON},
        {UCOL_STRENGTH, UCOL_SECONDARY},
        {UCOL_NUMERIC_COLLATION, UCOL_OFF},
        {UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE}};
    for (const auto& [attribute, value] : attributes) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator.get(), attribute, value, &status);
    }
    return collator;
}

// All sort keys in one block with their start offsets: one allocation now
// and then instead of one per key. ICU's keys end in a zero byte and hold
// no other, so byte order up to the zero is the collation order.
class SortKeys final
{
public:
    explicit SortKeys(std::size_t count) { m_starts.reserve(count); }

    // False when ICU could not make the key.
    bool append(UCollator* collator, QStringView text)
    {
        m_starts.push_back(m_used);
        // QCollator::compare puts an empty text before every other one, even
        // before texts of characters the collator ignores; the empty key
        // does the same.
        if (text.isEmpty()) {
            reserve(1);
            m_bytes[m_used++] = 0;
            return true;
        }
        if (text.size() > INT_MAX / 4)
            return false;
        const auto length = std::int32_t(text.size());
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
        std::int32_t room = 16 + 3 * length;
        reserve(std::size_t(room));
        std::int32_t size = ucol_getSortKey(collator, chars, length, at(), room);
        if (size > room) {
            room = size;
            reserve(std::size_t(room));
            size = ucol_getSortKey(collator, chars, length, at(), room);
        }
        if (size <= 0 || size > room)
            return false;
        m_used += std::size_t(size);
        return true;
    }

    const char* key(std::uint32_t index) const
    {
        return reinterpret_cast<const char*>(m_bytes.data() + m_starts[index]);
    }

    // The first eight bytes of a key as one number, zeros after its end:
    // a smaller prefix means a smaller key.
    std::uint64_t prefix(std::uint32_t index) const
    {
        const std::uint8_t* key = m_bytes.data() + m_starts[index];
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value <<= 8;
            if (*key != 0)
                value |= *key++;
        }
        return value;
    }

private:
    std::uint8_t* at() { return m_bytes.data() + m_used; }

    void reserve(std::size_t more)
    {
        if (m_bytes.size() - m_used < more)
            m_bytes.resize(std::max(m_used + more, 2 * m_bytes.size()));
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_used = 0;
    std::vector<std::size_t> m_starts;
};

struct Entry
{
    std::uint64_t prefix; // orders entries before `compare` is asked
    std::uint32_t index;
};

// Sorts the entries with `compare` (negative, zero, positive) and numbers
// their indices densely in that order, equal ones alike.
template<typename Compare>
std::vector<std::uint32_t> denseRanks(std::vector<Entry> entries, Compare compare)
{
    const auto order = [&compare](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        return compare(a.index, b.index);
    };
    std::sort(entries.begin(), entries.end(),
              [&order](const Entry& a, const Entry& b) { return order(a, b) < 0; });
    std::vector<std::uint32_t> ranks(entries.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && order(entries[i - 1], entries[i]) != 0)
            ++rank;
        ranks[entries[i].index] = rank;
    }
    return ranks;
}

} // namespace

std::vector<std::uint32_t> CollationRanks::of(const std::vector<QStringView>& texts,
                                              const QLocale& locale)
{
    std::vector<Entry> entries(texts.size());
    if (const Collator collator = openLikeQCollator(locale)) {
        SortKeys keys(texts.size());
        bool complete = true;
        for (std::uint32_t i = 0; complete && i < texts.size(); ++i) {
            complete = keys.append(collator.get(), texts[i]);
            if (complete)
                entries[i] = {keys.prefix(i), i};
        }
        // Most comparisons end within the first eight bytes; those sit next
        // to the indices, which spares a trip into the key block.
        if (complete)
            return denseRanks(std::move(entries), [&keys](std::uint32_t a, std::uint32_t b) {
                return std::strcmp(keys.key(a), keys.key(b));
            });
    }
    // Without ICU's keys, ask QCollator itself: slower, and the same order.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (std::uint32_t i = 0; i < texts.size(); ++i)
        entries[i] = {0, i};
    return denseRanks(std::move(entries), [&](std::uint32_t a, std::uint32_t b) {
        return collator.compare(texts[a], texts[b]);
    });
}
