#include "RecoveryRecord.h"

#include "AbandonedRecord.h"
#include "ContentDigest.h"
#include "FileError.h"
#include "FileWrites.h"
#include "SideFiles.h"
#include "SideFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RecoveryRecord::RecoveryRecord(const QString& addressFile, const FileVersion& baseline,
                               QObject* parent)
    : QObject(parent)
    , m_addressFile(addressFile)
    , m_baseline(baseline)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(FlushDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryRecord::flush);
}

RecoveryRecord::~RecoveryRecord()
{
    // Leaving is no normal end unless discard() said so: what waits goes
    // into the record, which stays. A save's note that never came leaves
    // them on the content they were made on, which the save did not take
    // away (the previous version stays beside the file).
    m_saveMark.reset();
    flush();
}

void RecoveryRecord::adopt(AbandonedRecord& record)
{
    m_file = record.take();
    m_path = record.path();
    m_ownCopy = record.ownCopy();
    m_baseline = record.content().baseline;
    // A record restored from its content found elsewhere keeps its own copy
    // of it from now on; one left half-written by a kill is replaced.
    if (record.baseIsStart() && record.base() != AbandonedRecord::Base::OwnCopy &&
        !record.baseFile().isEmpty()) {
        ::unlink(QFile::encodeName(m_ownCopy).constData());
        keepOwnCopy(record.baseFile());
    }
    // A damaged tail would hide everything written after it.
    m_size = static_cast<long long>(record.content().intactBytes);
    if (::ftruncate(m_file.get(), off_t(m_size)) != 0) {
        m_file.reset();
        m_path.clear();
    }
}

void RecoveryRecord::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

// A change the record has no room for would leave a gap in it, and the
// changes after a gap would restore a table that never was. The record
// keeps what came before, an earlier state of the table, and the timer that
// the first of those started writes them; nothing more is taken.
template<typename Work>
void RecoveryRecord::whileComplete(Work&& work)
{
    if (m_incomplete)
        return;
    try {
        work();
    } catch (const std::bad_alloc&) {
        m_incomplete = true;
    }
}

void RecoveryRecord::cellChanged(int col, int row, QStringView text)
{
    whileComplete([&] {
        // Never into a change from before a save's copy: the note goes
        // between the two.
        if (!m_pending.empty() && (!m_saveMark || m_pending.size() > *m_saveMark)) {
            RecoveryLog::Change& last = m_pending.back();
            if (last.kind == RecoveryLog::Change::Cell && last.col == col && last.row == row) {
                last.text.setUnicode(text.data(), text.size());
                return;
            }
        }
        RecoveryLog::Change change;
        change.kind = RecoveryLog::Change::Cell;
        change.col = col;
        change.row = row;
        change.text = text.toString();
        m_pending.push_back(std::move(change));
        schedule();
    });
}

void RecoveryRecord::rowCountChanged(int from, int to)
{
    whileComplete([&] {
        RecoveryLog::Change change;
        change.kind = to > from ? RecoveryLog::Change::RowsAdded : RecoveryLog::Change::RowCount;
        change.count = to > from ? to - from : to;
        m_pending.push_back(std::move(change));
        schedule();
    });
}

void RecoveryRecord::dataRowsPermuted(const std::vector<int>& order)
{
    whileComplete([&] {
        RecoveryLog::Change change;
        change.kind = RecoveryLog::Change::Order;
        change.order = order;
        m_pending.push_back(std::move(change));
        schedule();
    });
}

bool RecoveryRecord::open()
{
    if (m_file)
        return true;
    if (m_unavailable)
        return false;
    // Set up under a name nobody looks at, then renamed while locked:
    // another copy never sees a record of ours without its lock.
    const QString final = AbandonedRecord::namePrefix(SideFolder::home(m_addressFile)) + u"XXXXXX";
    QByteArray name = QFile::encodeName(final + QStringLiteral(".tmp"));
    FileHandle file(::mkostemps(name.data(), 4, O_CLOEXEC));
    const QByteArray header = RecoveryLog::header(m_baseline);
    if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        !FileWrites::allAt(file.get(), header.constData(), header.size(), 0) ||
        ::fdatasync(file.get()) != 0) {
        if (file)
            ::unlink(name.constData());
        m_unavailable = true; // a folder we may not write in: no record
        return false;
    }
    const QByteArray target = name.left(name.size() - 4);
    if (::rename(name.constData(), target.constData()) != 0) {
        ::unlink(name.constData());
        m_unavailable = true;
        return false;
    }
    m_file = std::move(file);
    m_path = QFile::decodeName(target);
    m_size = header.size();
    m_ownCopy = AbandonedRecord::ownCopyPath(SideFolder::home(m_addressFile),
                                             QStringView(m_path).right(SideFiles::RandomLength));
    keepOwnCopy(m_addressFile);
    return true;
}

void RecoveryRecord::keepOwnCopy(const QString& from) noexcept
{
    // The sample needs none, and an early release's start cannot tell its
    // content.
    if (!m_baseline.exists() || !m_baseline.hasDigest() || m_ownCopy.isEmpty())
        return;
    const QByteArray target = QFile::encodeName(m_ownCopy);
    try {
        const FileHandle in(::open(QFile::encodeName(from).constData(),
                                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info
        {};
        if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        // Private to the user from its creation on, as the record is.
        const FileHandle out(
            ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out)
            return;
        constexpr size_t Chunk = size_t(1) << 20;
        const auto buffer = std::make_unique_for_overwrite<char[]>(Chunk);
        ContentDigest digest;
        long long size = 0;
        bool written = true;
        for (;;) {
            const ssize_t got = ::pread(in.get(), buffer.get(), Chunk, off_t(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                written = got == 0;
                break;
            }
            if (!FileWrites::allAt(out.get(), buffer.get(), got, size)) {
                written = false;
                break;
            }
            digest.add(buffer.get(), size_t(got));
            size += got;
        }
        // Only the very content the changes were made on is of use; a file
        // changed since the load gives none.
        if (written && size == m_baseline.size() && digest.result() == m_baseline.digest() &&
            (::fdatasync(out.get()) == 0 || errno == EINVAL))
            return;
    } catch (...) {
        // No memory for the buffer: no copy, as on a full disk.
    }
    ::unlink(target.constData());
}

void RecoveryRecord::flush()
{
    m_timer.stop();
    // The changes wait for the save's note, which writes them.
    if (m_saveMark)
        return;
    if (writePending() != 0)
        m_timer.start(); // a full disk: the changes wait, and a later flush tries again
}

bool RecoveryRecord::flushSome(size_t changes)
{
    if (m_saveMark)
        return m_pending.empty();
    if (changes >= m_pending.size()) {
        flush();
        return m_pending.empty();
    }
    if (writePending(changes) != 0)
        m_timer.start();
    return m_pending.empty();
}

int RecoveryRecord::writePending(size_t limit)
{
    QByteArray bytes;
    const size_t count = std::min(limit, m_pending.size());
    try {
        if (count == 0 || !open())
            return 0;
        for (size_t i = 0; i < count; ++i)
            RecoveryLog::append(m_pending[i], bytes);
    } catch (const std::bad_alloc&) {
        // No room to put the changes into words: they wait, as on a full
        // disk.
        return ENOMEM;
    }
    if (!FileWrites::allAt(m_file.get(), bytes.constData(), bytes.size(), m_size)) {
        const int error = errno == 0 ? ENOSPC : errno;
        // Cut off the part that made it.
        (void)::ftruncate(m_file.get(), off_t(m_size));
        return error;
    }
    if (::fdatasync(m_file.get()) != 0 && errno != EINVAL) {
        const int error = errno;
        (void)::ftruncate(m_file.get(), off_t(m_size));
        return error;
    }
    m_size += bytes.size();
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
    return 0;
}

void RecoveryRecord::saving(long long size, std::uint64_t digest)
{
    const size_t at = std::min(m_saveMark.value_or(m_pending.size()), m_pending.size());
    m_saveMark.reset();
    // Without a change there is nothing a record could offer again.
    if (m_path.isEmpty() && at == 0) {
        if (!m_pending.empty())
            schedule();
        return;
    }
    bool noted = false;
    whileComplete([&] {
        RecoveryLog::Change change;
        change.kind = RecoveryLog::Change::Saved;
        change.savedSize = size;
        change.savedDigest = digest;
        m_pending.insert(m_pending.begin() + std::ptrdiff_t(at), std::move(change));
        noted = true;
    });
    m_timer.stop();
    const int error = writePending();
    if (error == 0)
        return;
    // The save must not change the file while the record does not know
    // it: a record left behind would then be offered over the new content.
    if (noted)
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(at));
    m_timer.start();
    if (error == ENOMEM)
        throw std::bad_alloc();
    throw FileError::fromErrno(error, m_addressFile);
}

void RecoveryRecord::markSave()
{
    m_saveMark = m_pending.size();
}

void RecoveryRecord::saveEnded()
{
    if (!m_saveMark)
        return;
    m_saveMark.reset();
    if (!m_pending.empty())
        schedule();
}

void RecoveryRecord::discard()
{
    m_timer.stop();
    m_saveMark.reset();
    m_pending.clear();
    // The copy first: a record without its copy is still whole.
    if (!m_ownCopy.isEmpty())
        ::unlink(QFile::encodeName(m_ownCopy).constData());
    m_ownCopy.clear();
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    m_file.reset();
    m_size = 0;
}
