/*
 * Collects the recovery records left beside an address file, keeping each one open and locked for
 * as long as its object lives. A candidate is matched by name, opened, checked through its
 * descriptor, locked and only then parsed, so the content cannot belong to a record that a lock
 * holder is still writing. Records without usable changes are deleted during the search, and the
 * rest are returned sorted by modification time.
 */
#include "AbandonedRecord.h"

#include "SideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// Reads at explicit offsets, so the descriptor's own position stays put. An error or an early end
// gives the bytes read so far.
QByteArray readAll(int fd, off_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace

QString AbandonedRecord::namePrefix(const QString& addressFile)
{
    // Room for the random part and the ".tmp" of a record being set up.
    return SideFiles::prefix(addressFile, u"recovery-", SideFiles::RandomLength + 4);
}

std::vector<AbandonedRecord> AbandonedRecord::find(const QString& addressFile)
{
    const QFileInfo info(addressFile);
    const QDir folder = info.absoluteDir();
    const QString prefix = QFileInfo(namePrefix(addressFile)).fileName();
    std::vector<AbandonedRecord> found;
    // Not a name filter: the file's own name may hold "*" or "[".
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix))
            continue;
        AbandonedRecord record;
        record.m_path = folder.filePath(name);
        const QByteArray native = QFile::encodeName(record.m_path);
        // O_NOFOLLOW refuses a symbolic link at the name, and O_NONBLOCK keeps a FIFO from
        // stalling the search before fstat can reject it.
        record.m_file.reset(
            ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat stat
        {};
        if (!record.m_file || ::fstat(record.m_file.get(), &stat) != 0 || !S_ISREG(stat.st_mode) ||
            stat.st_uid != ::geteuid())
            continue;
        // A running copy holds its record locked.
        if (::flock(record.m_file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // A record still being set up holds no change yet; one whose writer
        // died then is useless.
        if (!name.endsWith(QStringLiteral(".tmp"))) {
            const QByteArray bytes = readAll(record.m_file.get(), stat.st_size);
            record.m_content = RecoveryLog::parse(bytes.constData(), size_t(bytes.size()));
        }
        if (!record.m_content.valid || record.m_content.changes.empty()) {
            // A ".tmp" record was not parsed, so its change list is still empty and it ends here
            // too.
            record.remove();
            continue;
        }
        record.m_lastWritten = QDateTime::fromMSecsSinceEpoch(qint64(stat.st_mtim.tv_sec) * 1000 +
                                                              stat.st_mtim.tv_nsec / 1000000);
        found.push_back(std::move(record));
    }
    std::sort(found.begin(), found.end(), [](const AbandonedRecord& a, const AbandonedRecord& b) {
        return a.m_lastWritten > b.m_lastWritten;
    });
    return found;
}

void AbandonedRecord::remove()
{
    // The name goes before the descriptor closes, so the lock is held until nobody can find the
    // record any more.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_file.reset();
}
