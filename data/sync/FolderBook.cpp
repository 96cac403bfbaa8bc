/*
 * Serves a folder of .vcf files as a remote book, with the file name as href and a digest of the
 * bytes as etag. New content goes to a temporary file in the same folder and gets its final name
 * only once it is complete, so a reader does not meet a half-written card. Updating and removing
 * compare the etag under a folder lock, while creating relies on link() to refuse a name that is
 * taken.
 */
#include "FolderBook.h"

#include "ContentDigest.h"
#include "FileError.h"
#include "FileHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString etagOf(const QByteArray& bytes)
{
    // The etag depends on the content alone, so a file rewritten with the same bytes counts as
    // unchanged. Padding keeps it at 16 hex digits: 255 becomes 00000000000000ff.
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return QString::number(digest.result(), 16).rightJustified(16, u'0');
}

// The bytes of a card file; nullopt when there is none.
std::optional<QByteArray> readCard(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A card deleted between the listing and this read is no error.
        if (!QFileInfo::exists(path))
            return std::nullopt;
        throw FileError::fromErrno(errno == 0 ? EACCES : errno, path);
    }
    return file.readAll();
}

void syncFolder(const QString& folder)
{
    // Syncing a file does not cover its name in the folder. A failure here is ignored, since the
    // change has already been made.
    const FileHandle dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// Holds the folder locked for the length of a change.
class FolderLock final
{
public:
    // flock is advisory: it holds off others that take the same lock, not a program that writes
    // the files directly. The lock belongs to the open descriptor, so m_dir has to live as long as
    // the change.
    explicit FolderLock(const QString& folder)
        : m_dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!m_dir)
            throw FileError::fromErrno(errno, folder);
        while (::flock(m_dir.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                break; // a file system without locks still works alone
        }
    }

private:
    FileHandle m_dir;
};

} // namespace

FolderBook::FolderBook(const QString& folder)
    : m_folder(QFileInfo(folder).absoluteFilePath())
{
    const QFileInfo info(m_folder);
    if (!info.isDir())
        throw FileError::fromErrno(info.exists() ? ENOTDIR : ENOENT, m_folder);
    if (!info.isReadable())
        throw FileError::fromErrno(EACCES, m_folder);
}

// Hrefs are checked here before they become paths: "a.VCF" passes, "../a.vcf" does not. The
// leading dot also hides the temporary files from a listing.
bool FolderBook::isCardName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           name.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive);
}

QString FolderBook::pathOf(const QString& href) const
{
    if (!isCardName(href))
        throw FileError::fromErrno(EINVAL, m_folder + u'/' + href);
    return m_folder + u'/' + href;
}

RemoteBook::Changes FolderBook::changesSince(const QString&)
{
    // A folder keeps no history: every listing is whole.
    Changes changes;
    changes.full = true;
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!isCardName(name))
            continue;
        if (const std::optional<QByteArray> bytes = readCard(pathOf(name)))
            changes.present.append({name, etagOf(*bytes)});
    }
    return changes;
}

// Cards that are gone are left out, so the result can be shorter than hrefs and must be matched by
// href, not by position.
QList<RemoteBook::Card> FolderBook::fetch(const QStringList& hrefs)
{
    QList<Card> cards;
    for (const QString& href : hrefs) {
        if (const std::optional<QByteArray> bytes = readCard(pathOf(href)))
            cards.append({href, etagOf(*bytes), *bytes});
    }
    return cards;
}

// The file lies in the book's folder because link and rename do not work across file systems. The
// caller has to rename or unlink it.
QByteArray FolderBook::writeTemporary(const QByteArray& vcard) const
{
    QByteArray name = QFile::encodeName(m_folder + QStringLiteral("/.ordalis-XXXXXX"));
    const FileHandle file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file)
        throw FileError::fromErrno(errno, m_folder);
    // The error code is passed by value, so the unlink cannot overwrite it. The lambda always
    // throws.
    const auto fail = [&](int error) {
        ::unlink(name.constData());
        throw FileError::fromErrno(error, m_folder);
    };
    if (::fchmod(file.get(), 0600) != 0)
        fail(errno);
    // write() may take fewer bytes than asked for, so the loop goes on from where it stopped.
    for (qsizetype at = 0; at < vcard.size();) {
        const ssize_t written =
            ::write(file.get(), vcard.constData() + at, size_t(vcard.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(errno);
        at += written;
    }
    // The content must be on disk before the file gets its name, or a crash could leave an empty
    // card there.
    if (::fsync(file.get()) != 0)
        fail(errno);
    return name;
}

RemoteBook::Written FolderBook::create(const QString& name, const QByteArray& vcard)
{
    const QString path = pathOf(name);
    const QByteArray temporary = writeTemporary(vcard);
    // Unlike rename, link fails when the name exists, so this needs no lock to avoid overwriting a
    // card.
    const int linked = ::link(temporary.constData(), QFile::encodeName(path).constData());
    const int error = errno;
    ::unlink(temporary.constData());
    if (linked != 0) {
        if (error == EEXIST)
            return {Written::AlreadyThere, name, {}};
        throw FileError::fromErrno(error, path);
    }
    syncFolder(m_folder);
    return {Written::Stored, name, etagOf(vcard)};
}

RemoteBook::Written FolderBook::update(const QString& href, const QString& etag,
                                       const QByteArray& vcard)
{
    const QString path = pathOf(href);
    const FolderLock lock(m_folder);
    // Read only once the lock is held; otherwise another sync could change the card between the
    // comparison and the rename.
    const std::optional<QByteArray> now = readCard(path);
    // A missing card counts as changed here, while remove reports it as gone.
    if (!now || etagOf(*now) != etag)
        return {Written::Changed, href, {}};
    const QByteArray temporary = writeTemporary(vcard);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw FileError::fromErrno(error, path);
    }
    syncFolder(m_folder);
    return {Written::Stored, href, etagOf(vcard)};
}

RemoteBook::Written FolderBook::remove(const QString& href, const QString& etag)
{
    const QString path = pathOf(href);
    const FolderLock lock(m_folder);
    const std::optional<QByteArray> now = readCard(path);
    if (!now)
        return {Written::Gone, href, {}};
    if (etagOf(*now) != etag)
        return {Written::Changed, href, {}};
    // A card that vanished after the check is as good as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw FileError::fromErrno(errno, path);
    syncFolder(m_folder);
    return {Written::Stored, href, {}};
}
