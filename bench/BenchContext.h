#pragma once

#include "BenchOptions.h"
#include "ResultTable.h"
#include "Sampler.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>

class AddressGrid;

// What every measurement shares: the options, the generated file, one
// loaded grid kept unchanged for those that only read it, and the tables
// the figures go into.
class BenchContext final
{
public:
    BenchContext(const BenchOptions& options, QString filePath, qint64 fileSize);
    ~BenchContext();

    BenchContext(const BenchContext&) = delete;
    BenchContext& operator=(const BenchContext&) = delete;

    const BenchOptions& options() const noexcept { return m_options; }
    const Sampler& sampler() const noexcept { return m_sampler; }
    const QString& filePath() const noexcept { return m_filePath; }
    qint64 fileSize() const noexcept { return m_fileSize; }
    // Sorting and dates follow a German user's settings whatever the
    // machine's locale is, so that figures compare across machines.
    const QLocale& locale() const noexcept { return m_locale; }

    // A path beside the generated file for files a measurement writes; it
    // is removed when the context ends.
    QString scratchPath(const QString& name);

    // Loaded on first use, untimed; measurements must not change it.
    const AddressGrid& loadedGrid();
    // A new grid with the loaded grid's rows, in the loaded order.
    std::unique_ptr<AddressGrid> copyOfLoadedGrid();
    // The file's bytes, read on first use, untimed.
    const QByteArray& fileBytes();
    // The floor of a search for `text` (not empty): the median time of the
    // C library's memmem counting every occurrence of the text, encoded as
    // the file is, in the ASCII upper case of the file's bytes (prepared
    // untimed). Measured once per text; `occurrences` gets the count.
    double searchFloorMs(const QString& text, std::uint64_t* occurrences = nullptr);

    ResultTable& timings() noexcept { return m_timings; }
    ResultTable& memory() noexcept { return m_memory; }
    // The same work done by another program, beside this one's.
    ResultTable& peers() noexcept { return m_peers; }
    // Facts that belong beside the tables (counts, sanity checks).
    void addNote(const QString& note) { m_notes.append(note); }
    const QStringList& notes() const noexcept { return m_notes; }

private:
    const BenchOptions& m_options;
    Sampler m_sampler;
    QString m_filePath;
    qint64 m_fileSize;
    QLocale m_locale;
    std::unique_ptr<AddressGrid> m_loaded;
    QByteArray m_bytes;
    bool m_bytesRead = false;
    QByteArray m_upperBytes;
    struct SearchFloor
    {
        double ms = 0;
        std::uint64_t occurrences = 0;
    };
    QHash<QString, SearchFloor> m_searchFloors;
    QStringList m_scratch;
    ResultTable m_timings;
    ResultTable m_memory;
    ResultTable m_peers;
    QStringList m_notes;
};
