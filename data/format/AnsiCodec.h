#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// The address file's code page, Windows-1252, in both directions. The tables
// are filled by ICU's converter when the codec is first used; characters the
// code page lacks are written as a best-fit look-alike or "?", never as the
// separator, the escape character or a control character.
//
// The byte 26 ends the file when it is read back, so the encoder never
// produces it: a U+001A in a cell is written as "?" like any other
// character without a faithful byte.
//
// Every byte outside TableFirst..TableLast stands for the character of the
// same number (the code page agrees with Latin-1 there; the constructor
// checks it), so bulk readers and writers copy those bytes by widening and
// narrowing and ask the tables only about the rest.
class AnsiCodec final
{
public:
    static constexpr unsigned char TableFirst = 0x80;
    static constexpr unsigned char TableLast = 0x9F;

    static const AnsiCodec& windows1252();

    char16_t decode(unsigned char byte) const noexcept { return m_toUnicode[byte]; }

    // Appends the encoding of `text` to `out`, best-fitting where needed.
    // `out` must have room for text.size() further bytes.
    char* encode(QStringView text, char* out) const;

    // True when every character of `text` survives encoding and decoding.
    bool isRepresentable(QStringView text) const noexcept;

    AnsiCodec(const AnsiCodec&) = delete;
    AnsiCodec& operator=(const AnsiCodec&) = delete;

private:
    AnsiCodec();

    static constexpr std::uint16_t NoByte = 0xFFFF;

    char bestFit(char32_t codePoint) const;
    char computeBestFit(char32_t codePoint) const;
    char lookAlike(char32_t codePoint) const;
    bool singleExactChar(const QString& text, char& byte) const;

    std::array<char16_t, 256> m_toUnicode{};
    std::array<std::uint16_t, 65536> m_fromUnicode{};
    mutable QHash<char32_t, char> m_bestFitCache;
};
