// Any bytes as a sync status: reading either gives a status or reports the
// damage (UserError), never anything else; a status read back is exactly
// the status, and writing it again gives the same bytes.
//
// A status ends with a digest of its lines that random bytes never match:
// each input is also read with a fitting digest line put at its end, so
// that the fuzzer reaches every check after the digest's.

#include "ContentDigest.h"
#include "SyncStatusFile.h"
#include "UserError.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QByteArray& bytes)
{
    SyncStatus status;
    try {
        status = SyncStatusFile::parsed(bytes, QStringLiteral("fuzz"));
    } catch (const UserError&) {
        return;
    }
    const QByteArray written = SyncStatusFile::serialized(status);
    const SyncStatus again = SyncStatusFile::parsed(written, QStringLiteral("fuzz"));
    if (!(again == status) || SyncStatusFile::serialized(again) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(bytes);

    QByteArray content = bytes;
    const qsizetype end = content.lastIndexOf("ende ");
    if (end >= 0)
        content.truncate(end);
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    // The reader digests its lines without CR and blank lines.
    QByteArray lines;
    for (const QByteArray& line : content.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (!text.isEmpty())
            lines += text + '\n';
    }
    ContentDigest digest;
    digest.add(lines.constData(), size_t(lines.size()));
    check(content + "ende " + QByteArray::number(digest.result(), 16).rightJustified(16, '0') +
          '\n');
    return 0;
}
