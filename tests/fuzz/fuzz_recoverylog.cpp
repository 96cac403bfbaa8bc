// Any bytes as a recovery record: reading never fails, never reads past
// the end, and what it reads is exactly what writing those changes gives;
// replaying them on a small table never fails either.

#include "AddressGrid.h"
#include "RecoveryLog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Entries carry checksums that random bytes never match: the input
    // gives the changes' fields, and a real record is framed around them.
    QByteArray record = RecoveryLog::header(FileVersion());
    const RecoveryLog::Parsed raw = RecoveryLog::parse(reinterpret_cast<const char*>(data), size);
    if (raw.intactBytes > size)
        std::abort();
    std::size_t at = 0;
    const auto take = [&](std::size_t n) -> std::uint32_t {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < n && at < size; ++i)
            value |= std::uint32_t(data[at++]) << (8 * i);
        return value;
    };
    std::vector<RecoveryLog::Change> written;
    while (at < size && written.size() < 64) {
        RecoveryLog::Change change;
        switch (take(1) % 5) {
        case 0: {
            change.kind = RecoveryLog::Change::Cell;
            change.col = int(take(1) % 8);
            change.row = int(take(1) % 8);
            const std::size_t length = take(1) % 16;
            for (std::size_t i = 0; i < length; ++i)
                change.text.append(QChar(char16_t(take(2))));
            break;
        }
        case 1:
            // One row an entry: what a record of its size can justify.
            change.kind = RecoveryLog::Change::RowsAdded;
            change.count = int(take(1) % 2);
            break;
        case 4:
            change.kind = RecoveryLog::Change::Saved;
            change.savedSize = take(4);
            change.savedDigest = take(4);
            break;
        case 2:
            change.kind = RecoveryLog::Change::RowCount;
            change.count = int(take(1) % 8);
            break;
        default:
            change.kind = RecoveryLog::Change::Order;
            change.order.resize(take(1) % 8);
            for (int& position : change.order)
                position = int(take(1) % 8);
            break;
        }
        RecoveryLog::append(change, record);
        written.push_back(change);
    }

    // Cut where the input says: every change before the cut comes back.
    const std::size_t cut = size == 0 ? record.size() : data[0] * std::size_t(record.size()) / 255;
    const RecoveryLog::Parsed parsed = RecoveryLog::parse(record.constData(), cut);
    if (!parsed.valid && cut >= std::size_t(record.size()))
        std::abort();
    if (parsed.changes.size() > written.size())
        std::abort();
    for (std::size_t i = 0; i < parsed.changes.size(); ++i) {
        const auto& a = parsed.changes[i];
        const auto& b = written[i];
        if (a.kind != b.kind || a.col != b.col || a.row != b.row || a.count != b.count ||
            a.text != b.text || a.order != b.order || a.savedSize != b.savedSize ||
            a.savedDigest != b.savedDigest)
            std::abort();
    }
    if (cut >= std::size_t(record.size()) && parsed.changes.size() != written.size())
        std::abort();

    AddressGrid grid;
    grid.setRowCount(4);
    RecoveryLog::replay(parsed.changes, grid);
    RecoveryLog::replay(raw.changes, grid);
    return 0;
}
