#pragma once

#include <QByteArrayView>
#include <QStringList>

#include <csv.h>

#include <exception>
#include <functional>

// Rows of fields as libcsv splits them, fed UTF-8 a chunk at a time and
// handed over one by one, so that only the row being read is held. Fields
// past `maxFields` in a row are dropped. A field longer than the limit
// stops the read: in a CSV list it is a quote without its partner that has
// swallowed the rest of the file.
class CsvRows final
{
public:
    using RowHandler = std::function<void(QStringList&&)>;

    // Thrown by feed() and finish(), as is whatever the handler throws.
    class FieldTooLong final : public std::exception
    {
    public:
        explicit FieldTooLong(qint64 line)
            : m_line(line)
        {}
        // Where the row with the field begins, or an empty line before it.
        qint64 line() const { return m_line; }
        const char* what() const noexcept override { return "CSV field too long"; }

    private:
        qint64 m_line;
    };

    CsvRows(char separator, qsizetype fieldLimit, qsizetype maxFields, RowHandler handler);
    ~CsvRows();
    CsvRows(const CsvRows&) = delete;
    CsvRows& operator=(const CsvRows&) = delete;

    void feed(QByteArrayView utf8);
    void finish();

private:
    static void field(void* text, std::size_t size, void* self);
    static void row(int, void* self);
    void parse(QByteArrayView piece);
    void rethrow();
    void checkOpenField();

    csv_parser m_parser{};
    qsizetype m_fieldLimit;
    qsizetype m_maxFields;
    RowHandler m_handler;
    QStringList m_current;
    qint64 m_line = 1;
    qint64 m_rowStart = 1;
    bool m_tooLong = false;
    // What a handler threw: it waits until libcsv has returned, as no
    // exception may pass through its C frames.
    std::exception_ptr m_error;
};
