#include "CsvRows.h"

#include "TextDecoding.h"

#include <new>

namespace {

// The parser's buffer grows by this much: a few steps for a long field
// instead of one per 128 bytes.
constexpr std::size_t BlockBytes = std::size_t(64) << 10;

} // namespace

CsvRows::CsvRows(char separator, qsizetype fieldLimit, qsizetype maxFields, RowHandler handler)
    : m_fieldLimit(fieldLimit)
    , m_maxFields(maxFields)
    , m_handler(std::move(handler))
{
    if (csv_init(&m_parser, CSV_APPEND_NULL) != 0)
        throw std::bad_alloc();
    csv_set_delim(&m_parser, static_cast<unsigned char>(separator));
    // Blanks around unquoted fields go, tabs stay: they may separate.
    csv_set_space_func(&m_parser, [](unsigned char c) { return c == ' ' ? 1 : 0; });
    csv_set_blk_size(&m_parser, BlockBytes);
}

CsvRows::~CsvRows()
{
    csv_free(&m_parser);
}

void CsvRows::feed(QByteArrayView utf8)
{
    // Line by line, so that a row knows the line it began in.
    while (!utf8.isEmpty()) {
        const qsizetype end = utf8.indexOf('\n');
        const QByteArrayView piece = end < 0 ? utf8 : utf8.first(end + 1);
        parse(piece);
        utf8 = utf8.sliced(piece.size());
        if (end >= 0)
            ++m_line;
    }
    checkOpenField();
}

void CsvRows::finish()
{
    if (csv_fini(&m_parser, &CsvRows::field, &CsvRows::row, this) != 0)
        throw std::bad_alloc();
    rethrow();
}

void CsvRows::parse(QByteArrayView piece)
{
    const std::size_t size = std::size_t(piece.size());
    if (csv_parse(&m_parser, piece.data(), size, &CsvRows::field, &CsvRows::row, this) != size)
        throw std::bad_alloc();
    rethrow();
}

void CsvRows::rethrow()
{
    if (m_error)
        std::rethrow_exception(m_error);
    if (m_tooLong)
        throw FieldTooLong(m_rowStart);
}

void CsvRows::checkOpenField()
{
    // A field still open has grown the buffer past the limit by more than
    // one step.
    if (csv_get_buffer_size(&m_parser) > std::size_t(m_fieldLimit) + BlockBytes + 1)
        throw FieldTooLong(m_rowStart);
}

void CsvRows::field(void* text, std::size_t size, void* self)
{
    auto* rows = static_cast<CsvRows*>(self);
    if (rows->m_error || rows->m_tooLong)
        return;
    if (size > std::size_t(rows->m_fieldLimit)) {
        rows->m_tooLong = true;
        return;
    }
    if (rows->m_current.size() >= rows->m_maxFields)
        return;
    try {
        rows->m_current.append(TextDecoding::fromUtf8(
            QByteArrayView(static_cast<const char*>(text), qsizetype(size))));
    } catch (...) {
        rows->m_error = std::current_exception();
    }
}

void CsvRows::row(int, void* self)
{
    auto* rows = static_cast<CsvRows*>(self);
    if (rows->m_error || rows->m_tooLong)
        return;
    QStringList current = std::move(rows->m_current);
    rows->m_current.clear();
    // The next row begins after this line, or an empty line before it.
    rows->m_rowStart = rows->m_line + 1;
    try {
        rows->m_handler(std::move(current));
    } catch (...) {
        rows->m_error = std::current_exception();
    }
}
