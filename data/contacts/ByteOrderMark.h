#pragma once

#include <QByteArrayView>
#include <QStringDecoder>

// The mark a contact file may begin with: UTF-8's, which is dropped, or
// UTF-16's in either byte order, which Windows editors save and which says
// that the rest is UTF-16. Every reader asks here, so that a vCard file and
// a CSV list with the same start are read in the same encoding.
class ByteOrderMark final
{
public:
    enum class Kind
    {
        None,
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian,
    };

    // Enough of a file's start to tell any mark.
    static constexpr qsizetype MaxLength = 3;

    // The mark `start` begins with.
    static ByteOrderMark of(QByteArrayView start) noexcept;

    Kind kind() const noexcept { return m_kind; }
    bool isUtf16() const noexcept
    {
        return m_kind == Kind::Utf16LittleEndian || m_kind == Kind::Utf16BigEndian;
    }
    // The mark's bytes, which are no text: 0 without one.
    qsizetype length() const noexcept;
    // A decoder for the text behind a UTF-16 mark, on which a second mark
    // is text.
    QStringDecoder utf16Decoder() const;

private:
    explicit ByteOrderMark(Kind kind) noexcept
        : m_kind(kind)
    {}

    Kind m_kind;
};
