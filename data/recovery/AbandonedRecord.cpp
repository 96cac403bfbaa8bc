#include "AbandonedRecord.h"

#include "FileError.h"
#include "FileVersion.h"
#include "SideFiles.h"
#include "SideFolder.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString AbandonedRecord::namePrefix(const QString& home)
{
    // Room for the random part and the ".tmp" of a record being set up.
    return SideFiles::prefix(home, u"recovery-", SideFiles::RandomLength + 4);
}

namespace {

// The name a record takes: the prefix, the random part, and ".tmp" while
// it is set up.
bool isRecordName(QStringView name, QStringView prefix, bool& settingUp)
{
    if (!name.startsWith(prefix))
        return false;
    QStringView rest = name.mid(prefix.size());
    settingUp = rest.endsWith(u".tmp");
    if (settingUp)
        rest.chop(4);
    return SideFiles::isRandomPart(rest);
}

// Whether the bytes are a record's, or the start of one whose writer died
// before its first line was complete.
bool isRecord(const QByteArray& bytes)
{
    return bytes.startsWith(RecoveryLog::Magic) ||
           (bytes.size() < RecoveryLog::Magic.size() && RecoveryLog::Magic.startsWith(bytes));
}

// The size and digest of what the address file holds now, read once.
class CurrentContent final
{
public:
    explicit CurrentContent(const QString& file)
        : m_file(file)
    {}

    const std::optional<WholeFile::Digest>& get()
    {
        if (!m_read) {
            m_read = true;
            const FileHandle fd(::open(QFile::encodeName(m_file).constData(),
                                       O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat info
            {};
            if (fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
                try {
                    m_content = WholeFile::digest(fd.get(), m_file);
                } catch (const FileError&) {
                    // Unreadable: nothing is known of it, so no save matches.
                }
            }
        }
        return m_content;
    }

private:
    QString m_file;
    bool m_read = false;
    std::optional<WholeFile::Digest> m_content;
};

} // namespace

std::vector<AbandonedRecord> AbandonedRecord::find(const QString& addressFile)
{
    std::vector<AbandonedRecord> found;
    CurrentContent current(addressFile);
    for (const QString& home : SideFolder::homes(addressFile))
        findIn(home, addressFile, current, found);
    std::sort(found.begin(), found.end(), [](const AbandonedRecord& a, const AbandonedRecord& b) {
        return a.m_lastWritten > b.m_lastWritten;
    });
    return found;
}

template<typename Current>
void AbandonedRecord::findIn(const QString& home, const QString& addressFile, Current& current,
                             std::vector<AbandonedRecord>& found)
{
    const QDir folder = QFileInfo(home).absoluteDir();
    const QString prefix = QFileInfo(namePrefix(home)).fileName();
    // Not a name filter: the file's own name may hold "*" or "[".
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        bool settingUp = false;
        if (!isRecordName(name, prefix, settingUp))
            continue;
        AbandonedRecord record;
        record.m_path = folder.filePath(name);
        const QByteArray native = QFile::encodeName(record.m_path);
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
        // A copied folder may have left it readable to others.
        if ((stat.st_mode & 077) != 0 && ::fchmod(record.m_file.get(), 0600) != 0)
            continue;
        QByteArray bytes;
        try {
            bytes = WholeFile::read(record.m_file.get(), record.m_path);
        } catch (const FileError&) {
            continue; // kept for a start that can read it
        }
        if (!isRecord(bytes))
            continue; // a file of the user's that only has such a name
        // A record still being set up holds no change yet; one whose writer
        // died then is useless.
        if (!settingUp)
            record.m_content = RecoveryLog::parse(bytes.constData(), size_t(bytes.size()));
        RecoveryLog::Parsed& content = record.m_content;
        // Changes a later save put into the file as it is now are no
        // unsaved work; what came after that save is, against that file.
        // The file is read only for a record that saw a save at all.
        const bool sawSave = std::any_of(content.changes.begin(), content.changes.end(),
                                         [](const RecoveryLog::Change& change) {
                                             return change.kind == RecoveryLog::Change::Saved;
                                         });
        if (content.valid && sawSave && current.get() &&
            RecoveryLog::dropSaved(content.changes, current.get()->size, current.get()->digest)) {
            try {
                content.baseline = FileVersion::onDisk(addressFile, FileVersion());
            } catch (const FileError&) {
                // Then the question says the file changed; nothing is lost.
            }
        }
        if (!content.valid || content.changes.empty()) {
            record.remove();
            continue;
        }
        record.m_lastWritten = QDateTime::fromMSecsSinceEpoch(qint64(stat.st_mtim.tv_sec) * 1000 +
                                                              stat.st_mtim.tv_nsec / 1000000);
        found.push_back(std::move(record));
    }
}

void AbandonedRecord::remove()
{
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_file.reset();
}
