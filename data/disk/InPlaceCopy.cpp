/*
 * Keeps a file's old and new content together in a side file while the file itself is rewritten in
 * place, so that an interrupted rewrite can be completed. The constructor stores the old content
 * behind a blank header, write() appends the new, and seal() makes both durable before it fills in
 * the header. copyNewInto() then hands the new content to a sink, and remove() drops the copy.
 * finishInterrupted() looks for copies left behind, and where the file holds a mixture of old and
 * new it writes the new content again.
 */
#include "InPlaceCopy.h"

#include "ContentDigest.h"
#include "FileError.h"
#include "FileWrites.h"
#include "InPlaceFile.h"
#include "LockedFile.h"
#include "SideFiles.h"
#include "SideFolder.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray InPlaceCopy::Magic = QByteArrayLiteral("Ordalis-Speichern 1\n");

namespace {

// Six header values and the digest over them, 56 bytes after the magic.
constexpr int Fields = 7;
constexpr size_t Chunk = size_t(1) << 20;

void put64(QByteArray& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.append(char(value >> (8 * i)));
}

std::uint64_t get64(const char* p)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return value;
}

std::uint64_t digestOf(const char* data, size_t size)
{
    ContentDigest digest;
    digest.add(data, size);
    return digest.result();
}

// Syncing a file does not make its name durable; that takes a sync of the folder. A failure is
// ignored here.
void syncFolderOf(const QByteArray& path)
{
    const FileHandle dir(
        ::open(QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// The fields stand in the order in which headerBytes() writes them and completeHeader() reads
// them.
struct Header
{
    std::uint64_t device;
    std::uint64_t inode;
    long long oldSize;
    std::uint64_t oldDigest;
    long long newSize;
    std::uint64_t newDigest;
};

QByteArray headerBytes(const Header& header)
{
    QByteArray out = InPlaceCopy::Magic;
    put64(out, header.device);
    put64(out, header.inode);
    put64(out, std::uint64_t(header.oldSize));
    put64(out, header.oldDigest);
    put64(out, std::uint64_t(header.newSize));
    put64(out, header.newDigest);
    // Covers the 48 bytes of the six values, not the magic, which is compared on its own.
    put64(out, digestOf(out.constData() + InPlaceCopy::Magic.size(), 6 * 8));
    return out;
}

qsizetype headerSize()
{
    return InPlaceCopy::Magic.size() + Fields * 8;
}

// The copy's header, when the copy is complete: every field intact and
// both contents there with their digests.
std::optional<Header> completeHeader(const QByteArray& copy)
{
    // The length is checked before any field is read, since get64() reads eight bytes
    // unconditionally.
    if (copy.size() < headerSize() || !copy.startsWith(InPlaceCopy::Magic))
        return std::nullopt;
    const char* const fields = copy.constData() + InPlaceCopy::Magic.size();
    if (get64(fields + 6 * 8) != digestOf(fields, 6 * 8))
        return std::nullopt;
    Header header{get64(fields),
                  get64(fields + 8),
                  static_cast<long long>(get64(fields + 16)),
                  get64(fields + 24),
                  static_cast<long long>(get64(fields + 32)),
                  get64(fields + 40)};
    // The body must hold exactly both contents: sizes 100 and 40 need 140 bytes. Subtracting the
    // old size, once it is known to fit, avoids a sum that could overflow.
    const auto body = static_cast<unsigned long long>(copy.size() - headerSize());
    if (header.oldSize < 0 || header.newSize < 0 ||
        static_cast<unsigned long long>(header.oldSize) > body ||
        body - static_cast<unsigned long long>(header.oldSize) !=
            static_cast<unsigned long long>(header.newSize))
        return std::nullopt;
    const char* const old = copy.constData() + headerSize();
    if (digestOf(old, size_t(header.oldSize)) != header.oldDigest ||
        digestOf(old + header.oldSize, size_t(header.newSize)) != header.newDigest)
        return std::nullopt;
    return header;
}

// Whether `now` is what a save from `old` to `fresh` leaves at some moment:
// every byte the new one's or still the old one's, and a file that grew
// may end in bytes a power cut left unwritten.
bool betweenOldAndNew(QByteArrayView now, QByteArrayView old, QByteArrayView fresh)
{
    // With old "abc" and new "axcde", "abcd" and "axc" followed by a zero byte pass, while "azc"
    // fails, as its z is in neither. A shorter file passes if its bytes do, even an empty one.
    if (now.size() > std::max(old.size(), fresh.size()))
        return false;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const char c = now[i];
        if (i < fresh.size() && c == fresh[i])
            continue;
        if (i < old.size() ? c == old[i] : c == 0)
            continue;
        return false;
    }
    return true;
}

// One of our copies, sealed or still being written (its header blank),
// not a file of the user's that happens to have such a name.
bool looksOurs(const QByteArray& bytes)
{
    if (bytes.startsWith(InPlaceCopy::Magic))
        return true;
    // A copy cut off before the whole blank header was written is shorter but still all zeros; an
    // empty file passes too.
    const QByteArray start = bytes.left(headerSize());
    return start.count('\0') == start.size();
}

} // namespace

// `fd` is the open address file and `old` its present content. Device and inode are recorded so
// that a later recovery can tell this very file from another one put under its name.
InPlaceCopy::InPlaceCopy(const QString& file, int fd, const QByteArray& old)
    : m_file(file)
    , m_oldSize(old.size())
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0)
        throw FileError::fromErrno(errno, file);
    m_name = SideFiles::temporaryTemplate(SideFolder::home(file), Tag);
    // mkostemp makes it 0600: nobody the address file shuts out reads it.
    m_copy.reset(::mkostemp(m_name.data(), O_CLOEXEC));
    if (!m_copy) {
        const int error = errno;
        m_name.clear();
        throw FileError::fromErrno(error, file);
    }
    // A start that finds it while this save runs leaves it alone.
    (void)::flock(m_copy.get(), LOCK_EX | LOCK_NB);
    m_device = std::uint64_t(info.st_dev);
    m_inode = std::uint64_t(info.st_ino);
    m_oldDigest = digestOf(old.constData(), size_t(old.size()));
    // The header stays unfinished, so the copy does not count, until seal().
    const QByteArray blank(headerSize(), '\0');
    if (!FileWrites::allAt(m_copy.get(), blank.constData(), blank.size(), 0) ||
        !FileWrites::allAt(m_copy.get(), old.constData(), old.size(), headerSize())) {
        // errno is saved before remove(), whose calls may change it. The removal is explicit
        // because the destructor does not run when a constructor throws.
        const int error = errno;
        remove();
        throw FileError::fromErrno(error == 0 ? ENOSPC : error, file);
    }
}

InPlaceCopy::~InPlaceCopy()
{
    // A sealed copy outlives the object unless remove() was called, so that finishInterrupted()
    // can find it.
    if (!m_sealed)
        remove();
}

void InPlaceCopy::write(const char* data, long long size)
{
    // The new content goes behind the header and the old content, at the end of what earlier calls
    // wrote. Size and digest advance only once the bytes are written.
    if (!FileWrites::allAt(m_copy.get(), data, size, headerSize() + m_oldSize + m_newSize)) {
        const int error = errno;
        remove();
        throw FileError::fromErrno(error == 0 ? ENOSPC : error, m_file);
    }
    m_digest.add(data, size_t(size));
    m_newSize += size;
}

void InPlaceCopy::seal()
{
    m_newDigest = m_digest.result();
    const QByteArray header =
        headerBytes({m_device, m_inode, m_oldSize, m_oldDigest, m_newSize, m_newDigest});
    // The first sync puts both contents on disk before the header that vouches for them; the
    // second does the same for the header. With a single sync at the end, a power cut could leave
    // the header without all of its content.
    if (::fsync(m_copy.get()) != 0 ||
        !FileWrites::allAt(m_copy.get(), header.constData(), header.size(), 0) ||
        ::fsync(m_copy.get()) != 0) {
        const int error = errno;
        remove();
        throw FileError::fromErrno(error == 0 ? EIO : error, m_file);
    }
    syncFolderOf(m_name);
    // Set last, so that after an error on the way here the destructor does not leave the copy
    // behind as a finished one.
    m_sealed = true;
}

void InPlaceCopy::copyNewInto(FileSink& sink) const
{
    auto buffer = std::make_unique_for_overwrite<char[]>(Chunk);
    for (long long at = 0; at < m_newSize;) {
        // The offset skips the header and the old content. Reads are at most 1 MiB, so 2.5 MiB
        // take three if none comes up short.
        const ssize_t got =
            ::pread(m_copy.get(), buffer.get(), size_t(std::min<long long>(Chunk, m_newSize - at)),
                    off_t(headerSize() + m_oldSize + at));
        if (got < 0 && errno == EINTR)
            continue;
        // Reaching the end before m_newSize bytes means the copy has been cut short, which is
        // reported as an I/O error.
        if (got <= 0)
            throw FileError::fromErrno(got < 0 ? errno : EIO, m_file);
        sink.write(buffer.get(), got);
        at += got;
    }
}

// Unlinks before closing, so the name goes while the lock is still held. Setting m_sealed leaves
// the destructor nothing to do. The copy cannot be read or written afterwards.
void InPlaceCopy::remove() noexcept
{
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
    m_copy.reset();
    m_sealed = true;
}

// Returns true if at least one copy led to a rewrite. Errors in reading or rewriting the address
// file are thrown, while a candidate that cannot be read is skipped and left in place.
bool InPlaceCopy::finishInterrupted(const QString& file)
{
    bool rewritten = false;
    for (const QString& home : SideFolder::homes(file)) {
        const QString start =
            QFileInfo(SideFiles::prefix(home, Tag, SideFiles::RandomLength)).fileName();
        const QDir folder = QFileInfo(home).absoluteDir();
        // Not a name filter: the file's own name may hold "*" or "[".
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!entry.startsWith(start) ||
                !SideFiles::isRandomPart(QStringView(entry).mid(start.size())))
                continue;
            const QByteArray name = QFile::encodeName(folder.filePath(entry));
            // The flags keep a stray entry from doing harm: a symbolic link is refused, a pipe
            // does not block, and a terminal does not become the controlling one.
            const FileHandle copy(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
                                                               O_NOCTTY | O_CLOEXEC));
            struct stat info
            {};
            if (!copy || ::fstat(copy.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
                info.st_uid != ::geteuid() || ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
                continue; // not ours, or a save that is still running
            QByteArray bytes;
            try {
                bytes = WholeFile::read(copy.get(), file);
            } catch (const FileError&) {
                continue;
            }
            if (!looksOurs(bytes))
                continue;
            const std::optional<Header> header = completeHeader(bytes);
            // An incomplete copy was never sealed: the file was not touched.
            if (!header || !QFileInfo::exists(file)) {
                ::unlink(name.constData());
                continue;
            }
            // Locked before it is read, so that programs honoring the lock do not change the file
            // between the comparison and the rewrite.
            const LockedFile target(file, LockedFile::Lock::Exclusive);
            struct stat now
            {};
            const QByteArray current = WholeFile::read(target.fd(), file);
            if (::fstat(target.fd(), &now) != 0)
                throw FileError::fromErrno(errno, file);
            // Both views point into `bytes`, which must stay unchanged while they are in use.
            const QByteArrayView old(bytes.constData() + headerSize(), header->oldSize);
            const QByteArrayView fresh(old.data() + header->oldSize, header->newSize);
            const bool same = std::uint64_t(now.st_dev) == header->device &&
                              std::uint64_t(now.st_ino) == header->inode;
            // With old "aaaa" and new "bbbb", a file holding "bbaa" or still "aaaa" is rewritten.
            // "bbbb" is already finished, and "bbca" holds a byte of neither, so someone else
            // changed it.
            if (same && current != fresh && betweenOldAndNew(current, old, fresh)) {
                // If the rewrite throws, the unlink below is not reached and the copy remains for
                // another try.
                InPlaceFile rewrite(target.fd(), file);
                rewrite.write(fresh.data(), fresh.size());
                rewrite.commit();
                rewritten = true;
            }
            // Finished, or the file is someone else's now: either way the
            // copy has nothing more to give it.
            ::unlink(name.constData());
        }
    }
    return rewritten;
}
