/*
 * Keeps the costly inputs that the measurements share and hands them out on request. The loaded
 * grid, the file's bytes, their upper-case form and the floor of each searched text are made when
 * first asked for and then kept. A search floor builds on the others in order: file bytes,
 * upper-case bytes, then the sampler's median. Scratch paths are collected as they are handed out,
 * and their files go when the context does.
 */
#include "BenchContext.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "AnsiCodec.h"
#include "FileFloors.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <vector>

// Only a reference to `options` is kept, so the options must outlive the context.
BenchContext::BenchContext(const BenchOptions& options, QString filePath, qint64 fileSize)
    : m_options(options)
    , m_sampler(options.runs)
    , m_filePath(std::move(filePath))
    , m_fileSize(fileSize)
    , m_locale(QLocale::German, QLocale::Germany)
    , m_timings(QStringLiteral("Timings"), {QStringLiteral("work"), QStringLiteral("ms"),
                                            QStringLiteral("floor ms"), QStringLiteral("ratio")})
    , m_memory(QStringLiteral("Memory"),
               {QStringLiteral("process"), QStringLiteral("peak MiB"),
                QStringLiteral("beyond empty MiB"), QStringLiteral("file MiB"),
                QStringLiteral("beyond / file")})
    , m_peers(QStringLiteral("Against another program"),
              {QStringLiteral("work"), QStringLiteral("Ordalis ms"), QStringLiteral("peer"),
               QStringLiteral("peer ms"), QStringLiteral("Ordalis / peer")})
{}

BenchContext::~BenchContext()
{
    for (const QString& path : std::as_const(m_scratch))
        QFile::remove(path);
}

QString BenchContext::scratchPath(const QString& name)
{
    // The name must differ from the generated file's own, since every path listed here is deleted
    // at the end.
    const QString path = QFileInfo(m_filePath).absolutePath() + u'/' + name;
    if (!m_scratch.contains(path))
        m_scratch.append(path);
    return path;
}

const AddressGrid& BenchContext::loadedGrid()
{
    if (!m_loaded) {
        m_loaded = std::make_unique<AddressGrid>();
        AddressFile::LoadStringGridFromFile(*m_loaded, m_filePath);
    }
    return *m_loaded;
}

std::unique_ptr<AddressGrid> BenchContext::copyOfLoadedGrid()
{
    const AddressGrid& source = loadedGrid();
    auto copy = std::make_unique<AddressGrid>();
    copy->beginUpdate();
    copy->setColCount(source.ColCount());
    copy->setRowCount(source.RowCount());
    copy->reserve(source.RowCount(), qsizetype(m_fileSize));
    std::vector<QStringView> cells(size_t(source.ColCount()));
    for (int r = 0; r < source.RowCount(); ++r) {
        for (int c = 0; c < source.ColCount(); ++c)
            cells[size_t(c)] = source.cellView(c, r);
        copy->setRowCells(r, cells.data(), source.ColCount());
    }
    copy->endUpdate();
    return copy;
}

const QByteArray& BenchContext::fileBytes()
{
    // A flag rather than an emptiness test, so that an empty file is not read again. It is set
    // only after the open succeeded, so a call that threw can be repeated.
    if (!m_bytesRead) {
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + m_filePath.toStdString());
        m_bytes = file.readAll();
        m_bytesRead = true;
    }
    return m_bytes;
}

double BenchContext::searchFloorMs(const QString& text, std::uint64_t* occurrences)
{
    auto known = m_searchFloors.constFind(text);
    if (known == m_searchFloors.constEnd()) {
        if (m_upperBytes.isEmpty())
            m_upperBytes = FileFloors::asciiUpper(fileBytes());
        // Windows-1252 takes one byte per character, so "muel" needs exactly 4 bytes.
        QByteArray needle(text.size(), Qt::Uninitialized);
        AnsiCodec::windows1252().encode(text, needle.data());
        SearchFloor floor;
        // Only the scan is timed; each run overwrites the count instead of adding to it.
        floor.ms = m_sampler.medianOf(
            [&] { floor.occurrences = FileFloors::searchCount(m_upperBytes, needle); });
        known = m_searchFloors.insert(text, floor);
    }
    if (occurrences)
        *occurrences = known->occurrences;
    return known->ms;
}
