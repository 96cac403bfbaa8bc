#include "AddressFile.h"

#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "AtomicFile.h"
#include "FileError.h"
#include "LineJoiner.h"
#include "LineSplitter.h"
#include "LockedFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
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
// It also follows the numbers that renumbering after the clean-up will
// write, checking each row's number cell while the row is at hand: a file
// this program saved holds them already, and a pass over every row's text
// after the load, which would find nothing to change, is then left out.
class LineReader final
{
public:
    explicit LineReader(AddressGrid& grid)
        : m_grid(grid)
        , m_maxCells(std::min(grid.ColCount(), int(AddressFile::ColCountX)))
    {}

    void add(const char* begin, const char* end)
    {
        m_splitter.splitAndUnescape(begin, end, m_codec, m_maxCells);
        if (m_row == m_grid.RowCount())
            m_grid.appendRowText(m_splitter.text(), m_splitter.ends(), m_splitter.count());
        else
            m_grid.setRowText(m_row, m_splitter.text(), m_splitter.ends(), m_splitter.count());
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
    LineSplitter m_splitter;
    int m_row = 0;
    bool m_numbered = true;
    // The number the next kept row gets, in decimal, right-aligned.
    char16_t m_digits[12] = {};
    int m_first = 12;
};

// Hands every line of the file to the reader as its bytes without the LF,
// reading `chunkBytes` at a time. A line that a chunk cuts moves to the
// buffer's start and is completed by the next chunk behind it.
void readLines(int fd, const QString& fileName, size_t chunkBytes, LineReader& reader)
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
        const ssize_t got = ::read(fd, fresh, chunkBytes);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, fileName);
        }
        const char* end = fresh + got;
        bool last = got == 0;
        if (const void* stop = std::memchr(fresh, EndOfFile, size_t(got))) {
            end = static_cast<const char*>(stop);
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

void AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName)
{
    LoadStringGridFromFile(grid, fileName, ReadChunk);
}

void AddressFile::LoadStringGridFromFile(AddressGrid& grid, const QString& fileName,
                                         size_t readChunkBytes)
{
    if (!QFileInfo::exists(fileName))
        return;
    LockedFile file(fileName, LockedFile::Lock::Shared);

    // One notification of the grid at the end, however the load ends.
    AddressGrid::Update update(grid);
    grid.setRowCount(RowCountX);
    grid.setColCount(ColCountX);
    // No byte gives more than one character, so the text never outgrows
    // the file's size; the rows are a generous guess.
    const long long size = file.size();
    grid.reserve(qsizetype(size / 64), qsizetype(size));

    LineReader reader(grid);
    readLines(file.fd(), fileName, readChunkBytes, reader);

    const bool numbered = reader.keptRowsNumbered();
    grid.DeleteAllEmptyRows();
    if (numbered)
        grid.assumeNumbered();
    else
        grid.renumber();
}

namespace {

class LineWriter final
{
public:
    explicit LineWriter(AtomicFile& file)
        : m_file(file)
    {
        m_buffer.resize(WriteChunk);
    }

    void row(const AddressGrid& grid, int r)
    {
        const QStringView text = grid.rowText(r);
        const size_t worst = size_t(LineJoiner::maxBytes(text.size(), grid.ColCount()));
        if (m_buffer.size() - m_used < worst) {
            flush();
            if (m_buffer.size() < worst)
                m_buffer.resize(worst);
        }
        char* const end = LineJoiner::appendLine(text, grid.cellEnds(r), grid.ColCount(), m_codec,
                                                 m_buffer.data() + m_used);
        m_used = size_t(end - m_buffer.data());
    }

    void flush()
    {
        m_file.write(m_buffer.data(), static_cast<long long>(m_used));
        m_used = 0;
    }

private:
    AtomicFile& m_file;
    const AnsiCodec& m_codec = AnsiCodec::windows1252();
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

} // namespace

void AddressFile::SaveStringGridToFile(const AddressGrid& grid, const QString& fileName)
{
    const QString target = resolvedTarget(fileName);
    unsigned mode = 0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return unsigned(mask);
    }();

    // Another copy of the program reading or writing the file makes this
    // fail with error 32 instead of both writing at the same moment.
    std::optional<LockedFile> lock;
    if (QFileInfo::exists(target)) {
        lock.emplace(target, LockedFile::Lock::Exclusive);
        mode = lock->mode();
    }

    AtomicFile file(target, mode);
    LineWriter writer(file);
    for (int r = 0; r < grid.RowCount(); ++r)
        writer.row(grid, r);
    writer.flush();
    file.commit();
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
