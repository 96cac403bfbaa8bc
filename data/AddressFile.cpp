#include "AddressFile.h"

#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "AtomicFile.h"
#include "FileError.h"
#include "LineSplitter.h"
#include "LockedFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ReadChunk = size_t(1) << 22;
constexpr size_t WriteChunk = size_t(1) << 20;
constexpr char EndOfFile = 26;

// Keeps the grid's notifications to one at the end, however it ends.
class GridUpdate final
{
public:
    explicit GridUpdate(AddressGrid& grid)
        : m_grid(grid)
    {
        m_grid.beginUpdate();
    }
    ~GridUpdate() { m_grid.endUpdate(); }
    GridUpdate(const GridUpdate&) = delete;
    GridUpdate& operator=(const GridUpdate&) = delete;

private:
    AddressGrid& m_grid;
};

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

class LineReader final
{
public:
    LineReader(AddressGrid& grid)
        : m_grid(grid)
    {}

    void add(QStringView line)
    {
        m_splitter.splitAndUnescape(line);
        if (m_row >= m_grid.RowCount())
            m_grid.setRowCount(m_row + 1);
        QStringView cells[AddressFile::ColCountX];
        const int count = std::min(m_splitter.count(), m_grid.ColCount());
        for (int c = 0; c < count && c < AddressFile::ColCountX; ++c)
            cells[c] = m_splitter.cell(c);
        m_grid.setRowCells(m_row, cells, std::min(count, int(AddressFile::ColCountX)));
        ++m_row;
    }

private:
    AddressGrid& m_grid;
    LineSplitter m_splitter;
    int m_row = 0;
};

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
    if (!QFileInfo::exists(fileName))
        return;
    LockedFile file(fileName, LockedFile::Lock::Shared);

    GridUpdate update(grid);
    grid.setRowCount(RowCountX);
    grid.setColCount(ColCountX);
    const long long size = file.size();
    grid.reserve(qsizetype(size / 64), qsizetype(size));

    const AnsiCodec& codec = AnsiCodec::windows1252();
    LineReader reader(grid);
    std::vector<char> chunk(ReadChunk);
    QString line;
    bool lineStarted = false;
    bool atEnd = false;
    while (!atEnd) {
        const ssize_t got = ::read(file.fd(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, fileName);
        }
        if (got == 0)
            break;
        const char* p = chunk.data();
        const char* end = p + got;
        if (const void* stop = std::memchr(p, EndOfFile, size_t(got))) {
            end = static_cast<const char*>(stop);
            atEnd = true;
        }
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* segmentEnd = lf ? lf : end;
            lineStarted = true;
            const qsizetype oldSize = line.size();
            line.resize(oldSize + (segmentEnd - p));
            char16_t* out = reinterpret_cast<char16_t*>(line.data()) + oldSize;
            for (; p < segmentEnd; ++p) {
                // A CR never belongs to a line: CR LF ends one, a lone CR vanishes.
                if (*p != '\r')
                    *out++ = codec.decode(static_cast<unsigned char>(*p));
            }
            line.truncate(out - reinterpret_cast<const char16_t*>(line.constData()));
            if (!lf)
                break;
            reader.add(line);
            line.clear();
            lineStarted = false;
            p = lf + 1;
        }
    }
    // The last line counts also without a line end.
    if (lineStarted)
        reader.add(line);

    grid.DeleteAllEmptyRows();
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

    void cell(QStringView text)
    {
        // Two bytes per character at most (an escape), and the separator.
        const size_t worst = size_t(text.size()) * 2 + 1;
        if (m_buffer.size() - m_used < worst) {
            flush();
            if (m_buffer.size() < worst)
                m_buffer.resize(worst);
        }
        char* out = m_buffer.data() + m_used;
        const char16_t* p = text.utf16();
        const char16_t* const end = p + text.size();
        while (p != end) {
            const char16_t c = *p;
            if (c == u'|' || c == u'\r' || c == u'\n') {
                *out++ = '\\';
                *out++ = c == u'|' ? '|' : c == u'\r' ? 'r' : 'n';
                ++p;
                continue;
            }
            // Runs of plain characters go through the codec in one call.
            const char16_t* run = p;
            while (p != end && *p != u'|' && *p != u'\r' && *p != u'\n')
                ++p;
            out = m_codec.encode(QStringView(run, p - run), out);
        }
        *out++ = '|';
        m_used = size_t(out - m_buffer.data());
    }

    void endLine()
    {
        if (m_buffer.size() - m_used < 2)
            flush();
        m_buffer[m_used++] = '\r';
        m_buffer[m_used++] = '\n';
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
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c)
            writer.cell(grid.cellView(c, r));
        writer.endLine();
    }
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
