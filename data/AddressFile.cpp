#include "AddressFile.h"

#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "AtomicFile.h"
#include "ContentDigest.h"
#include "FileAttributes.h"
#include "FileChanged.h"
#include "FileError.h"
#include "FileHandle.h"
#include "InPlaceCopy.h"
#include "InPlaceFile.h"
#include "LineJoiner.h"
#include "LineSplitter.h"
#include "LockedFile.h"
#include "PreviousVersion.h"
#include "SideFiles.h"
#include "SkippedRows.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Small enough that the bytes are still in the processor's cache when they
// are decoded after the kernel's copy, and that a load's peak memory is
// nearly the grid's own.
constexpr size_t ReadChunk = size_t(1) << 18;
constexpr size_t WriteChunk = size_t(1) << 20;
constexpr char EndOfFile = 26;

// Symbolic links are followed so that saving writes the file they point
// to instead of replacing the link with a plain file.
QString resolvedTarget(const QString& fileName)
{
    QString path = QFileInfo(fileName).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    throw FileError::fromErrno(ELOOP, fileName);
}

// Fills grid rows one line at a time, from the line's bytes.
//
// A line that would give an empty row (columns 1 to 5 empty) past the rows
// the grid already has is not stored: the clean-up after the load would
// only remove it again. It is noted in a SkippedRows record instead, which
// puts it back if the load fails.
//
// The reader also follows the numbers that renumbering after the clean-up
// will write, checking each row's number cell while the row is at hand: a
// file this program saved holds them already, and a pass over every row's
// text after the load, which would find nothing to change, is then left
// out.
class LineReader final
{
public:
    explicit LineReader(AddressGrid& grid)
        : m_grid(grid)
        , m_maxCells(std::min(grid.ColCount(), int(AddressFile::ColCountX)))
        , m_firstNew(grid.RowCount())
    {}

    void add(const char* begin, const char* end)
    {
        m_splitter.splitAndUnescape(begin, end, m_codec, m_maxCells);
        if (m_splitter.textBeyond() && m_leftOut.linesWithExtraCells++ == 0)
            m_leftOut.firstLineWithExtraCells = m_lines + 1;
        ++m_lines;
        if (m_row < m_grid.RowCount()) {
            m_grid.setRowText(m_row, m_splitter.text(), m_splitter.ends(), m_splitter.count());
        } else if (m_splitter.text().size() == m_splitter.ends()[0]) {
            // Only the number cell can hold text: an empty row.
            m_skipped.skip(m_splitter.cell(0));
            return;
        } else {
            m_grid.appendRowText(m_splitter.text(), m_splitter.ends(), m_splitter.count());
            m_skipped.keep();
        }
        checkNumber(m_row++);
    }

    // Whether every row that the clean-up keeps holds the number that
    // renumbering gives it. Asked once, before the clean-up moves rows.
    bool keptRowsNumbered()
    {
        // Rows the file did not reach (row 1 of a short file) count too.
        while (m_row < m_grid.RowCount())
            checkNumber(m_row++);
        return m_numbered;
    }

    // After a failure: the grid as it would be had every row been stored.
    void putBackSkippedRows() { m_skipped.restore(m_grid, m_firstNew); }

    // Lines read so far.
    long long lines() const noexcept { return m_lines; }
    LeftOut& leftOut() noexcept { return m_leftOut; }

private:
    void checkNumber(int row)
    {
        // The header row keeps its cell; empty rows will be removed.
        if (row == 0 || !m_numbered || m_grid.isRowEmpty(row))
            return;
        nextNumber();
        m_numbered = m_grid.cellView(0, row) == QStringView(m_digits + m_first, 12 - m_first);
    }

    void nextNumber()
    {
        int i = 11;
        while (i >= m_first && m_digits[i] == u'9')
            m_digits[i--] = u'0';
        if (i < m_first) {
            m_first = i;
            m_digits[i] = u'1';
        } else {
            ++m_digits[i];
        }
    }

    AddressGrid& m_grid;
    const AnsiCodec& m_codec = AnsiCodec::windows1252();
    const int m_maxCells;
    // The first row that lines past the grid's rows append.
    const int m_firstNew;
    LineSplitter m_splitter;
    SkippedRows m_skipped;
    // The next grid row to fill, and the lines read.
    int m_row = 0;
    long long m_lines = 0;
    LeftOut m_leftOut;
    bool m_numbered = true;
    // The number the next kept row gets, in decimal, right-aligned.
    char16_t m_digits[12] = {};
    int m_first = 12;
};

// Reads from the file descriptor, never more than `limit` bytes in all:
// the size the file had when it was opened, so that a file that keeps
// growing cannot keep the load going.
class ChunkReader final
{
public:
    ChunkReader(int fd, const QString& fileName, long long limit, ContentDigest* digest)
        : m_fd(fd)
        , m_fileName(fileName)
        , m_left(limit)
        , m_digest(digest)
    {}

    // Returns the bytes read, 0 at the end.
    size_t read(char* into, size_t most)
    {
        most = size_t(std::min<long long>(m_left, static_cast<long long>(most)));
        for (;;) {
            if (most == 0)
                return 0;
            const ssize_t got = ::read(m_fd, into, most);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError::fromErrno(errno, m_fileName);
            }
            m_left -= got;
            if (m_digest)
                m_digest->add(into, size_t(got));
            return size_t(got);
        }
    }

private:
    int m_fd;
    const QString& m_fileName;
    long long m_left;
    ContentDigest* m_digest;
};

// What stands behind the end mark: bytes and lines that a save would drop.
void countRest(const char* from, const char* end, ChunkReader& reader, char* buffer,
               size_t chunkBytes, LeftOut& leftOut)
{
    long long lineFeeds = 0;
    char last = '\n';
    for (;;) {
        for (const char* p = from;
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
            ++lineFeeds;
        if (end != from)
            last = end[-1];
        leftOut.bytesAfterEndMark += end - from;
        const size_t got = reader.read(buffer, chunkBytes);
        if (got == 0)
            break;
        from = buffer;
        end = buffer + got;
    }
    leftOut.linesAfterEndMark = lineFeeds + (leftOut.bytesAfterEndMark > 0 && last != '\n');
}

// Hands every line of the file to the reader as its bytes without the LF,
// reading `chunkBytes` at a time. A line that a chunk cuts moves to the
// buffer's start and is completed by the next chunk behind it.
void readLines(ChunkReader& input, size_t chunkBytes, LineReader& reader)
{
    chunkBytes = std::max(chunkBytes, size_t(1));
    size_t capacity = chunkBytes;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    size_t kept = 0; // bytes of an unfinished line at the buffer's start
    for (;;) {
        if (capacity - kept < chunkBytes) {
            capacity = std::max(capacity * 2, kept + chunkBytes);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), buffer.get(), kept);
            buffer = std::move(larger);
        }
        char* const fresh = buffer.get() + kept;
        const size_t got = input.read(fresh, chunkBytes);
        const char* end = fresh + got;
        bool last = got == 0;
        const char* mark = static_cast<const char*>(std::memchr(fresh, EndOfFile, got));
        if (mark) {
            end = mark;
            last = true;
        }
        const char* line = buffer.get();
        const char* from = fresh; // the kept bytes hold no LF
        while (const void* lf = std::memchr(from, '\n', size_t(end - from))) {
            reader.add(line, static_cast<const char*>(lf));
            line = from = static_cast<const char*>(lf) + 1;
        }
        if (last) {
            // The last line counts also without a line end, even when it
            // held nothing but CR bytes.
            if (line != end)
                reader.add(line, end);
            if (mark) {
                LeftOut& leftOut = reader.leftOut();
                leftOut.endMarkLine = reader.lines() + (line == end);
                countRest(mark + 1, fresh + got, input, fresh, chunkBytes, leftOut);
            }
            return;
        }
        kept = size_t(end - line);
        if (line != buffer.get())
            std::memmove(buffer.get(), line, kept);
    }
}

} // namespace

void AddressFile::SplitLine(QStringView line, QStringList& list)
{
    LineSplitter splitter;
    splitter.split(line);
    list.clear();
    for (int i = 0; i < splitter.count(); ++i)
        list.append(splitter.cell(i).toString());
}

bool AddressFile::FileExists(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return true;
    struct stat info
    {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) != 0 && errno == ELOOP;
}

LoadResult AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName)
{
    return LoadStringGridFromFile(grid, fileName, ReadChunk);
}

LoadResult AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName,
                                               size_t readChunkBytes)
{
    // A circle of links counts as a file here; opening it reports error 3.
    if (!FileExists(fileName))
        return {};
    LockedFile file(fileName, LockedFile::Lock::Shared);
    LoadResult result;
    result.version = FileVersion::of(file.fd());
    // Always digested: a later look at the file tells a mere status change
    // (a new owner, a second name) from a new content by its bytes.
    std::optional<ContentDigest> digest;
    digest.emplace();

    // One notification of the grid at the end, however the load ends.
    AddressGrid::Update update(grid);
    grid.setRowCount(RowCountX);
    grid.setColCount(ColCountX);
    // No byte gives more than one character, so the text never outgrows
    // the file's size; the rows are a generous guess. The size is the one
    // the version holds: a file growing meanwhile must not be read further
    // than the version that a later save compares against.
    const long long size = result.version.size();
    try {
        grid.reserve(qsizetype(size / 64), qsizetype(size));
        LineReader reader(grid);
        ChunkReader input(file.fd(), fileName, size, digest ? &*digest : nullptr);
        try {
            readLines(input, readChunkBytes, reader);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // The rows read so far stay, the empty ones among them too.
            reader.putBackSkippedRows();
            throw;
        }
        result.leftOut = reader.leftOut();
        if (digest)
            result.version.setDigest(digest->result());

        const bool numbered = reader.keptRowsNumbered();
        grid.DeleteAllEmptyRows();
        if (numbered)
            grid.assumeNumbered();
        else
            grid.renumber();
        update.end();
    } catch (const std::bad_alloc&) {
        // Rows that took all the memory the program may have would leave it
        // unable even to draw the window that reports the error. They go,
        // and their memory with them; the file itself is untouched, and a
        // save after a failed load asks before it overwrites the file.
        // Renumbering makes rows longer, and the views take room for the
        // rows they show, so memory can also run out after the last line.
        // The views see the drop as a change of their own, also when it was
        // their answer to the update's end that failed.
        AddressGrid::Update drop(grid);
        grid.dropDataRows();
        throw;
    }
    return result;
}

namespace {

class LineWriter final
{
public:
    // The buffer is not zero-filled: every byte is written before it is
    // used, and a small table's save then touches only the bytes it needs.
    explicit LineWriter(FileSink& file)
        : m_file(file)
        , m_buffer(std::make_unique_for_overwrite<char[]>(WriteChunk))
        , m_capacity(WriteChunk)
    {}

    void row(const AddressGrid& grid, int r)
    {
        const QStringView text = grid.rowText(r);
        const size_t worst = size_t(LineJoiner::maxBytes(text.size(), grid.ColCount()));
        if (m_capacity - m_used < worst) {
            flush();
            if (m_capacity < worst) {
                m_buffer = std::make_unique_for_overwrite<char[]>(worst);
                m_capacity = worst;
            }
        }
        char* const end = LineJoiner::appendLine(text, grid.cellEnds(r), grid.ColCount(), m_codec,
                                                 m_buffer.get() + m_used);
        m_used = size_t(end - m_buffer.get());
    }

    void flush()
    {
        m_file.write(m_buffer.get(), static_cast<long long>(m_used));
        m_digest.add(m_buffer.get(), m_used);
        m_written += static_cast<long long>(m_used);
        m_used = 0;
    }

    AddressFile::Written written() const { return {m_written, m_digest.result()}; }

private:
    FileSink& m_file;
    ContentDigest m_digest;
    long long m_written = 0;
    const AnsiCodec& m_codec = AnsiCodec::windows1252();
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity;
    size_t m_used = 0;
};

AddressFile::Written writeGrid(const AddressGrid& grid, FileSink& sink)
{
    LineWriter writer(sink);
    for (int r = 0; r < grid.RowCount(); ++r)
        writer.row(grid, r);
    writer.flush();
    return writer.written();
}

void announce(const AddressFile::BeforeReplace& beforeReplace, const AddressFile::Written& written)
{
    if (beforeReplace)
        beforeReplace(written);
}

unsigned defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~unsigned(mask);
}

void checkVersion(const QString& target, const FileVersion* expected)
{
    if (!expected)
        return;
    const FileVersion now = FileVersion::onDisk(target, *expected);
    if (expected->replacedOnDisk(now))
        throw FileChanged(now);
}

// Replaces the file by a new one beside it, when the new one can carry
// everything that decides who may use the file. False, with nothing
// written, when it cannot: the caller then writes in place.
bool replaceFile(const AddressGrid& grid, const QString& target, const LockedFile& old,
                 const FileVersion* expected, const AddressFile::BeforeReplace& beforeReplace)
{
    if (old.links() != 1)
        return false; // the other names would keep the old content
    std::optional<AtomicFile> file;
    try {
        // Private until it carries the old file's access list, so that
        // nobody the file shuts out reads the new content meanwhile.
        file.emplace(target, 0600u);
    } catch (const FileError& error) {
        if (error.code() == FileError::AccessDenied)
            return false; // a folder we may not write in
        throw;
    }
    if (!FileAttributes::copy(old.fd(), file->fd()))
        return false;
    const AddressFile::Written written = writeGrid(grid, *file);
    // Again after the content: writing clears a set-group bit or
    // capabilities.
    if (!FileAttributes::copy(old.fd(), file->fd()))
        return false;
    checkVersion(target, expected);
    PreviousVersion::keepByLink(target, old.fd());
    announce(beforeReplace, written);
    file->commit();
    return true;
}

// Writes into the file itself. The new content is first complete and
// synced in a side copy, which finishes the save at the next start should
// this one be killed half-way; without room for a copy the save still goes
// on, with the old bytes put back on any failure it lives to see.
void writeInPlace(const AddressGrid& grid, const QString& target, const LockedFile& old,
                  const FileVersion* expected, const AddressFile::BeforeReplace& beforeReplace)
{
    InPlaceFile file(old.fd(), target);
    checkVersion(target, expected);
    PreviousVersion::keepCopy(target, old.fd());
    std::optional<InPlaceCopy> copy;
    try {
        copy.emplace(target, old.fd(), file.oldBytes());
    } catch (const FileError&) {
        announce(beforeReplace, writeGrid(grid, file));
        file.commit();
        return;
    }
    announce(beforeReplace, writeGrid(grid, *copy));
    copy->seal();
    try {
        copy->copyNewInto(file);
        file.commit();
    } catch (...) {
        // The copy goes only once the old bytes are back.
        if (file.restore())
            copy->remove();
        throw;
    }
    copy->remove();
}

} // namespace

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName)
{
    SaveStringGridToFile(grid, fileName, nullptr);
}

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                       const FileVersion* expected)
{
    SaveStringGridToFile(grid, fileName, expected, BeforeReplace());
}

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName,
                                       const FileVersion* expected,
                                       const BeforeReplace& beforeReplace)
{
    const QString target = resolvedTarget(fileName);
    SideFiles::removeLeftovers(target);
    if (!QFileInfo::exists(target)) {
        AtomicFile file(target, defaultMode());
        const Written written = writeGrid(grid, file);
        // A file that appeared meanwhile is another program's, unless the
        // table came from a file that has since disappeared.
        const bool mayReplace = !expected || expected->exists();
        announce(beforeReplace, written);
        if (!file.commit(mayReplace ? AtomicFile::Commit::Replace : AtomicFile::Commit::NoReplace))
            throw FileChanged(FileVersion::onDisk(target, FileVersion()));
        return;
    }

    // Another copy of the program reading or writing the file makes this
    // fail with error 32 instead of both writing at the same moment.
    const LockedFile old(target, LockedFile::Lock::Exclusive);
    if (!replaceFile(grid, target, old, expected, beforeReplace))
        writeInPlace(grid, target, old, expected, beforeReplace);
}

QString AddressFile::SaveCopy(const AddressGrid& grid, const QString& fileName,
                              const QDateTime& now)
{
    const QFileInfo original(resolvedTarget(fileName));
    const QString marker =
        QStringLiteral(" Kopie ") + now.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString suffix =
        original.suffix().isEmpty() ? QString() : QStringLiteral(".") + original.suffix();
    // A name near the folder's limit gives up the end of its base name, so
    // that the copy's name, a counter included, still fits.
    const QString base = SideFiles::shortened(original.completeBaseName(), QStringView(),
                                              QString(marker + QStringLiteral(" (999)") + suffix),
                                              SideFiles::nameLimit(original.absolutePath()));
    const QString stem = original.absoluteDir().filePath(base + marker);

    // The copy is as private as the file it stands in for: it carries the
    // file's access list before its first byte, or stays the user's alone.
    AtomicFile file(stem + suffix, 0600u, original.filePath());
    const FileHandle from(::open(QFile::encodeName(original.filePath()).constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool alike = from && FileAttributes::copy(from.get(), file.fd());
    if (!alike && ::fchmod(file.fd(), 0600) != 0)
        throw FileError::fromErrno(errno, original.filePath());
    writeGrid(grid, file);
    if (alike && !FileAttributes::copy(from.get(), file.fd()) && ::fchmod(file.fd(), 0600) != 0)
        throw FileError::fromErrno(errno, original.filePath());
    for (int number = 1;; ++number) {
        const QString counter = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
        const QString name = stem + counter + suffix;
        if (file.commitAs(name, AtomicFile::Commit::NoReplace))
            return name;
    }
}

namespace {

// The writer leaves backslashes as they are, while the reader takes a
// backslash before r, n or "|" as an escape, and an odd run at a cell's
// end escapes the separator after it.
bool backslashesSurvive(QStringView text)
{
    qsizetype run = 0;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'\\') {
            ++run;
            continue;
        }
        if (run > 0 && (c == u'r' || c == u'n' || c == u'|'))
            return false;
        run = 0;
    }
    return run % 2 == 0;
}

} // namespace

bool AddressFile::isFaithful(QStringView text)
{
    return AnsiCodec::windows1252().isRepresentable(text) && backslashesSurvive(text);
}

std::vector<AddressFile::LossyCell> AddressFile::lossyCells(const AddressGrid& grid)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    std::vector<LossyCell> found;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            const QStringView text = grid.cellView(c, r);
            if (!codec.isRepresentable(text))
                found.push_back({c, r, LossyCell::Character});
            else if (!backslashesSurvive(text))
                found.push_back({c, r, LossyCell::Backslash});
        }
    }
    return found;
}
