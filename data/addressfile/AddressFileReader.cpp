#include "AddressFileReader.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "ContentDigest.h"
#include "FileError.h"
#include "LineSplitter.h"
#include "LockedFile.h"
#include "SkippedRows.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

constexpr char EndOfFile = 26;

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
    ChunkReader(int fd, const QString& fileName, long long limit, ContentDigest& digest)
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
            m_digest.add(into, size_t(got));
            return size_t(got);
        }
    }

private:
    int m_fd;
    const QString& m_fileName;
    long long m_left;
    ContentDigest& m_digest;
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

LoadResult AddressFileReader::load(AddressGrid& grid, const QString& fileName,
                                   std::size_t readChunkBytes)
{
    LockedFile file(fileName, LockedFile::Lock::Shared);
    LoadResult result;
    result.version = FileVersion::of(file.fd());
    // Always digested: a later look at the file tells a mere status change
    // (a new owner, a second name) from a new content by its bytes.
    ContentDigest digest;

    // One notification of the grid at the end, however the load ends.
    AddressGrid::Update update(grid);
    grid.setRowCount(AddressFile::RowCountX);
    grid.setColCount(AddressFile::ColCountX);
    // No byte gives more than one character, so the text never outgrows
    // the file's size; the rows are a generous guess. The size is the one
    // the version holds: a file growing meanwhile must not be read further
    // than the version that a later save compares against.
    const long long size = result.version.size();
    try {
        grid.reserve(qsizetype(size / 64), qsizetype(size));
        LineReader reader(grid);
        ChunkReader input(file.fd(), fileName, size, digest);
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
        result.version.setDigest(digest.result());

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
