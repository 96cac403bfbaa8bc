#include "AbandonedRecord.h"

#include "FileError.h"
#include "FileVersion.h"
#include "SideFiles.h"
#include "SideFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString AbandonedRecord::namePrefix(const QString& home)
{
    // Room for the random part and the ".tmp" of a record being set up.
    return SideFiles::prefix(home, u"recovery-", SideFiles::RandomLength + 4);
}

QString AbandonedRecord::ownCopyPath(const QString& home, QStringView random)
{
    return SideFiles::prefix(home, u"base-", SideFiles::RandomLength) + random;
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

// The size and digest of a regular file's content; none for anything else
// or what cannot be read, which then matches no change.
std::optional<WholeFile::Digest> contentOf(const QString& path)
{
    const FileHandle fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info
    {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    try {
        return WholeFile::digest(fd.get(), path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// What the address file holds now, read once for all records.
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
            m_content = contentOf(m_file);
        }
        return m_content;
    }

    // Whether anything stands at the name, readable or not.
    bool exists() const
    {
        struct stat info
        {};
        return ::lstat(QFile::encodeName(m_file).constData(), &info) == 0;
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

bool AbandonedRecord::takeBase(Base base, const QString& file, const WholeFile::Digest& content)
{
    const std::optional<std::size_t> place =
        RecoveryLog::placeOf(m_content, content.size, content.digest);
    if (!place)
        return false;
    // What a save wrote there is in that content already.
    m_content.changes.erase(m_content.changes.begin(),
                            m_content.changes.begin() + std::ptrdiff_t(*place));
    m_base = base;
    m_baseFile = file;
    m_baseContent = content;
    m_baseIsStart = *place == 0;
    return true;
}

template<typename Current>
void AbandonedRecord::chooseBase(const QString& addressFile, Current& current)
{
    const FileVersion& start = m_content.baseline;
    if (current.get() && takeBase(Base::AddressFile, addressFile, *current.get())) {
        if (!m_baseIsStart) {
            try {
                m_content.baseline = FileVersion::onDisk(addressFile, FileVersion());
            } catch (const FileError&) {
                // Then the question says the file changed; nothing is lost.
            }
        }
        return;
    }
    if (start.exists() && !start.hasDigest()) {
        // A record of an early release knows the file only by its place,
        // size and times: that very version, or no base at all.
        try {
            if (current.get() && FileVersion::onDisk(addressFile, start).sameAs(start)) {
                m_base = Base::AddressFile;
                m_baseFile = addressFile;
                m_baseContent = current.get();
                return;
            }
        } catch (const FileError&) {
        }
        m_base = Base::Lost;
        return;
    }
    for (const QString& home : SideFolder::homes(addressFile)) {
        const QString backup = home + QStringLiteral(".bak");
        const std::optional<WholeFile::Digest> kept = contentOf(backup);
        if (kept && takeBase(Base::PreviousVersion, backup, *kept))
            return;
    }
    if (const std::optional<WholeFile::Digest> own = contentOf(m_ownCopy);
        own && takeBase(Base::OwnCopy, m_ownCopy, *own))
        return;
    if (!start.exists()) {
        // Made on the sample table: the window shows it again while there
        // is still no file.
        m_base = current.exists() ? Base::Sample : Base::AddressFile;
        m_baseFile = current.exists() ? QString() : addressFile;
        return;
    }
    m_base = Base::Lost;
}

template<typename Current>
void AbandonedRecord::findIn(const QString& home, const QString& addressFile, Current& current,
                             std::vector<AbandonedRecord>& found)
{
    const QDir folder = QFileInfo(home).absoluteDir();
    const QString prefix = QFileInfo(namePrefix(home)).fileName();
    const QString copyPrefix = QFileInfo(ownCopyPath(home, u"")).fileName();
    std::set<QString> randoms;
    QStringList copies;
    // Not a name filter: the file's own name may hold "*" or "[".
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        bool settingUp = false;
        if (name.startsWith(copyPrefix) &&
            SideFiles::isRandomPart(QStringView(name).mid(copyPrefix.size())))
            copies.append(name);
        if (!isRecordName(name, prefix, settingUp))
            continue;
        const QString random = name.mid(prefix.size(), SideFiles::RandomLength);
        randoms.insert(random);
        AbandonedRecord record;
        if (!record.open(folder.filePath(name), ownCopyPath(home, random), settingUp))
            continue;
        if (record.m_content.valid)
            record.chooseBase(addressFile, current);
        // Changes a later save put into the file as it is now are no
        // unsaved work.
        if (!record.m_content.valid || record.m_content.changes.empty()) {
            record.remove();
            continue;
        }
        found.push_back(std::move(record));
    }
    removeCopiesWithoutRecord(home, folder, copyPrefix, copies, randoms);
}

bool AbandonedRecord::open(const QString& path, const QString& ownCopy, bool settingUp)
{
    m_path = path;
    m_ownCopy = ownCopy;
    const QByteArray native = QFile::encodeName(m_path);
    m_file.reset(
        ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat stat
    {};
    if (!m_file || ::fstat(m_file.get(), &stat) != 0 || !S_ISREG(stat.st_mode) ||
        stat.st_uid != ::geteuid())
        return false;
    // A running copy holds its record locked.
    if (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // A copied folder may have left it readable to others.
    if ((stat.st_mode & 077) != 0 && ::fchmod(m_file.get(), 0600) != 0)
        return false;
    QByteArray bytes;
    try {
        bytes = WholeFile::read(m_file.get(), m_path);
    } catch (const FileError&) {
        return false; // kept for a start that can read it
    }
    if (!isRecord(bytes))
        return false; // a file of the user's that only has such a name
    // A record still being set up holds no change yet; one whose writer
    // died then is useless.
    if (!settingUp)
        m_content = RecoveryLog::parse(bytes.constData(), size_t(bytes.size()));
    m_lastWritten = QDateTime::fromMSecsSinceEpoch(qint64(stat.st_mtim.tv_sec) * 1000 +
                                                   stat.st_mtim.tv_nsec / 1000000);
    return true;
}

void AbandonedRecord::removeCopiesWithoutRecord(const QString& home, const QDir& folder,
                                                const QString& copyPrefix,
                                                const QStringList& copies,
                                                const std::set<QString>& randoms)
{
    // A copy whose record is gone (an earlier release removed it) is only
    // address data lying about. A record is set up before its copy and
    // removed after it, so a running copy's is never taken for one.
    for (const QString& name : copies) {
        const QString random = name.mid(copyPrefix.size());
        if (randoms.count(random) != 0)
            continue;
        // A listing may miss a record renamed while it was read.
        const QString record = folder.filePath(QFileInfo(namePrefix(home)).fileName() + random);
        struct stat info
        {};
        if (::lstat(QFile::encodeName(record).constData(), &info) == 0 ||
            ::lstat(QFile::encodeName(record + QStringLiteral(".tmp")).constData(), &info) == 0)
            continue;
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlink(native.constData());
    }
}

void AbandonedRecord::remove()
{
    // The copy first: a record without its copy is still whole.
    if (!m_ownCopy.isEmpty())
        ::unlink(QFile::encodeName(m_ownCopy).constData());
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_file.reset();
}
