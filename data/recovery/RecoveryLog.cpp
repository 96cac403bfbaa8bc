/*
 * Turns changes to the table into bytes and back, and makes them again on a grid. On the way out,
 * header() and append() write each entry between open(), which leaves room for the length, and
 * frame(), which fills it in and adds the checksum. On the way back, parse() checks that frame
 * before decode() looks at the payload, and stops at the first entry that fails. placeOf() then
 * tells from which change on a given content still needs the record, and replay() applies changes
 * to the grid, testing each against the grid's size at that moment.
 */
#include "RecoveryLog.h"

#include "AddressGrid.h"
#include "ContentDigest.h"

#include <cstdint>
#include <cstring>

const QByteArray RecoveryLog::Magic = QByteArrayLiteral("Ordalis-Wiederherstellung 1\n");

namespace {

constexpr unsigned char Start = 1;
// More than a table of a few million rows can ever need; a length beyond
// it is damage, not an entry to wait for.
constexpr std::uint32_t LongestEntry = std::uint32_t(1) << 30;
// Adding rows happens one at a time; a larger jump is damage.
constexpr std::uint32_t MostRowsAdded = 1 << 16;
// Rows are added one at a time, each in an entry of its own this long, or
// many at once, each then with a number cell that takes longer still. A
// record claiming more rows than its size can hold is damaged, or made to
// take all memory at the next start.
constexpr std::size_t BytesPerRowAdded = 4 + 1 + 4 + 8;

// Lowest byte first whatever the machine's own order, so 0x0102 becomes 02 01 00 00, which get32()
// reads back.
void put32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(value >> (8 * i)));
}

void put64(QByteArray& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.append(char(value >> (8 * i)));
}

std::uint32_t get32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint64_t get64(const unsigned char* p)
{
    return std::uint64_t(get32(p)) | std::uint64_t(get32(p + 4)) << 32;
}

std::uint64_t checksum(const char* data, std::size_t size)
{
    ContentDigest digest;
    digest.add(data, size);
    return digest.result();
}

// Frames kind and payload, which the caller has put at `out`'s end from
// `start` on, behind room for the length.
void frame(QByteArray& out, qsizetype start)
{
    // The length leaves out its own four bytes and the checksum, which is not there yet: a Saved
    // entry has 1 byte of kind and 16 of payload, so 17.
    const auto length = std::uint32_t(out.size() - start - 4);
    for (int i = 0; i < 4; ++i)
        out[start + i] = char(length >> (8 * i));
    put64(out, checksum(out.constData() + start + 4, length));
}

// Returns where the entry begins, which frame() needs; until then only the payload may be
// appended.
qsizetype open(QByteArray& out, unsigned char kind)
{
    const qsizetype start = out.size();
    put32(out, 0);
    out.append(char(kind));
    return start;
}

// One entry's payload as a change; false when it is none.
bool decode(unsigned char kind, const unsigned char* p, std::size_t size,
            RecoveryLog::Change& change)
{
    using Change = RecoveryLog::Change;
    switch (kind) {
    case Change::Cell:
        // The test for 8 bytes comes first, as the later ones read that far and the subtraction
        // would wrap. Positions above INT32_MAX would turn negative as int, and replay() tests
        // only the upper bound.
        if (size < 8 || (size - 8) % 2 != 0 || get32(p) > INT32_MAX || get32(p + 4) > INT32_MAX)
            return false;
        change.kind = Change::Cell;
        change.col = int(get32(p));
        change.row = int(get32(p + 4));
        // The text's length is not stored but follows from the payload: 12 bytes are 8 for the
        // position and 2 characters.
        change.text.resize(qsizetype((size - 8) / 2));
        for (qsizetype i = 0; i < change.text.size(); ++i)
            change.text[i] = QChar(char16_t(p[8 + 2 * i] | p[9 + 2 * i] << 8));
        return true;
    case Change::RowsAdded:
    case Change::RowCount:
        // Only added rows have the tighter limit, since replay() lets a RowCount entry shrink the
        // grid but not grow it.
        if (size != 4 || get32(p) > INT32_MAX ||
            (kind == Change::RowsAdded && get32(p) > MostRowsAdded))
            return false;
        change.kind = Change::Kind(kind);
        change.count = int(get32(p));
        return true;
    case Change::Saved:
        if (size != 16 || get64(p) > std::uint64_t(INT64_MAX))
            return false;
        change.kind = Change::Saved;
        change.savedSize = static_cast<long long>(get64(p));
        change.savedDigest = get64(p + 8);
        return true;
    case Change::Order: {
        // The count must match the bytes that are there before it sizes the vector, so a wrong one
        // can't ask for memory beyond the entry's own size.
        if (size < 4 || (size - 4) / 4 != get32(p) || (size - 4) % 4 != 0)
            return false;
        change.kind = Change::Order;
        change.order.resize(get32(p));
        for (std::size_t i = 0; i < change.order.size(); ++i) {
            const std::uint32_t at = get32(p + 4 + 4 * i);
            if (at > INT32_MAX)
                return false;
            change.order[i] = int(at);
        }
        return true;
    }
    default:
        return false;
    }
}

// With as many positions as rows, all in range and none twice, each row is named exactly once: {2,
// 0, 1} passes, {0, 0, 1} fails at the second 0.
bool isPermutation(const std::vector<int>& order)
{
    std::vector<bool> seen(order.size());
    for (const int at : order) {
        if (at < 0 || std::size_t(at) >= order.size() || seen[std::size_t(at)])
            return false;
        seen[std::size_t(at)] = true;
    }
    return true;
}

} // namespace

QByteArray RecoveryLog::header(const FileVersion& baseline)
{
    QByteArray out = Magic;
    const qsizetype start = open(out, Start);
    out.append(baseline.serialized());
    frame(out, start);
    return out;
}

// Adds behind what `out` already holds, so that a caller can gather many changes and write them in
// one go.
void RecoveryLog::append(const Change& change, QByteArray& out)
{
    const qsizetype start = open(out, change.kind);
    switch (change.kind) {
    case Change::Cell:
        put32(out, std::uint32_t(change.col));
        put32(out, std::uint32_t(change.row));
        for (const QChar c : change.text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        break;
    case Change::RowsAdded:
    case Change::RowCount:
        put32(out, std::uint32_t(change.count));
        break;
    case Change::Saved:
        put64(out, std::uint64_t(change.savedSize));
        put64(out, change.savedDigest);
        break;
    case Change::Order:
        put32(out, std::uint32_t(change.order.size()));
        for (const int at : change.order)
            put32(out, std::uint32_t(at));
        break;
    }
    frame(out, start);
}

RecoveryLog::Parsed RecoveryLog::parse(const char* data, std::size_t size)
{
    Parsed parsed;
    if (size < std::size_t(Magic.size()) || std::memcmp(data, Magic.constData(), Magic.size()) != 0)
        return parsed;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = std::size_t(Magic.size());
    bool started = false;
    std::size_t rowsAdded = 0;
    // The smallest entry is a length, a kind and a checksum, 13 bytes. `at` never passes `size`,
    // so the unsigned differences here and below do not wrap.
    while (size - at >= 4 + 1 + 8) {
        const std::uint32_t length = get32(bytes + at);
        if (length == 0 || length > LongestEntry || size - at - 4 - 8 < length)
            break;
        const unsigned char* const body = bytes + at + 4;
        if (get64(body + length) != checksum(data + at + 4, length))
            break;
        // The first entry must be a Start with a readable version; without it the record stays
        // invalid and none of its changes are returned.
        if (!started) {
            const auto baseline =
                FileVersion::deserialized(QByteArrayView(data + at + 5, qsizetype(length - 1)));
            if (body[0] != Start || !baseline)
                break;
            parsed.baseline = *baseline;
            parsed.valid = started = true;
        } else {
            Change change;
            if (!decode(body[0], body + 1, length - 1, change))
                break;
            if (change.kind == Change::RowsAdded) {
                rowsAdded += std::size_t(change.count);
                // The sum over the whole record counts, not one entry: 1700 bytes allow 100 added
                // rows at 17 bytes each. The entry that goes beyond is dropped with everything
                // after it.
                if (rowsAdded > size / BytesPerRowAdded)
                    break;
            }
            parsed.changes.push_back(std::move(change));
        }
        at += 4 + length + 8;
        // Moves on only after the entry was accepted, so a writer that cuts the record here and
        // appends leaves no damage in between.
        parsed.intactBytes = at;
    }
    return parsed;
}

std::optional<std::size_t> RecoveryLog::placeOf(const Parsed& parsed, long long size,
                                                std::uint64_t digest)
{
    const std::vector<Change>& changes = parsed.changes;
    // Backwards, so that the latest save of the same content wins. With Cell, Saved, Cell and a
    // match at index 1 the result is 2: only the last Cell is still to be applied.
    for (std::size_t i = changes.size(); i-- > 0;) {
        const Change& change = changes[i];
        if (change.kind == Change::Saved && change.savedSize == size &&
            change.savedDigest == digest)
            return i + 1;
    }
    const FileVersion& start = parsed.baseline;
    if (start.exists() && start.hasDigest() && start.size() == size && start.digest() == digest)
        return 0;
    return std::nullopt;
}

int RecoveryLog::replay(const std::vector<Change>& changes, AddressGrid& grid)
{
    int applied = 0;
    for (const Change& change : changes) {
        switch (change.kind) {
        case Change::Cell:
            // Each `continue` in this switch goes to the next change and so skips the count below.
            if (change.col >= grid.ColCount() || change.row >= grid.RowCount())
                continue;
            grid.setCells(change.col, change.row, change.text);
            break;
        case Change::RowsAdded:
            grid.setRowCount(grid.RowCount() + change.count);
            break;
        case Change::RowCount:
            if (change.count > grid.RowCount())
                continue; // only growth by adding is ever recorded
            grid.setRowCount(change.count);
            break;
        case Change::Order:
            // Row 0 is no data row, so a grid of 4 rows takes an order of 3. Whether it is a
            // permutation is tested only here, not in parse(); a repeated position would double
            // one row and lose another.
            if (int(change.order.size()) != grid.RowCount() - 1 || !isPermutation(change.order))
                continue;
            grid.permuteDataRows(change.order);
            break;
        case Change::Saved:
            continue; // no change to the table
        }
        ++applied;
    }
    return applied;
}
