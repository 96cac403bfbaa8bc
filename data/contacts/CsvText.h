#pragma once

#include "Utf16Chunks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>
#include <optional>

// A CSV file's bytes as text, a chunk at a time: UTF-8 with or without
// byte-order mark, UTF-16 with one, else Windows-1252. Without a mark the
// bytes count as UTF-8 until one is not; the file is then read again from
// its start as Windows-1252, which an 8-bit file is far more often than
// valid UTF-8 by chance.
class CsvText final
{
public:
    enum class Encoding
    {
        Guess,
        Windows1252,
    };

    // Thrown by decode() and finish() while guessing.
    class NotUtf8 final : public std::exception
    {
    public:
        const char* what() const noexcept override { return "not UTF-8"; }
    };

    explicit CsvText(Encoding encoding);

    QString decode(QByteArrayView bytes);
    // What the last bytes left open.
    QString finish();

private:
    enum class Mode
    {
        Undecided,
        Utf8Guess,
        Utf8Marked,
        Utf16,
        Windows1252,
    };

    QString decided(QByteArrayView bytes);
    QString utf8(QByteArrayView bytes);

    Mode m_mode;
    QByteArray m_start;
    // The bytes of a UTF-8 character the chunk ended inside.
    QByteArray m_open;
    std::optional<Utf16Chunks> m_utf16;
};
