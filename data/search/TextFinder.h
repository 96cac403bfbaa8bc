#pragma once

#include <QStringView>

#include <cstdint>

// Finds a search text in a row of cells as the search compares: ASCII
// letters without regard to case, every other character exactly, and only
// inside one cell. It looks for the text's first two characters at 16
// places at a time (8 where the processor lacks AVX2) and compares the rest
// only where both are found.
class TextFinder final
{
public:
    // How many places a step looks at: the most the processor allows, or
    // fewer (the results are the same; tests try each way).
    enum class Width
    {
        Widest,
        Eight,
        One
    };

    // `upperNeedle`: the text in ASCII upper case, not empty; it must
    // outlive the finder.
    explicit TextFinder(QStringView upperNeedle, Width width = Width::Widest);

    // The first place at or after `from` where the needle starts inside one
    // cell of the row, or -1. The row's cells lie side by side in `text`,
    // cell c ending at ends[c]; the last one ends the row.
    qsizetype find(const char16_t* text, const std::uint32_t* ends, int cols,
                   qsizetype from = 0) const;

    const char16_t* needle() const noexcept { return m_needle; }
    qsizetype size() const noexcept { return m_size; }
    char16_t first() const noexcept { return m_first; }
    char16_t firstOther() const noexcept { return m_firstOther; }
    char16_t second() const noexcept { return m_second; }
    char16_t secondOther() const noexcept { return m_secondOther; }

    // Whether the needle's characters after the first two follow at `at`.
    bool restAt(const char16_t* at) const noexcept
    {
        for (qsizetype k = 2; k < m_size; ++k) {
            const char16_t c = at[k];
            if (char16_t(c - (char16_t(c - u'a') < 26u ? 32 : 0)) != m_needle[k])
                return false;
        }
        return true;
    }

private:
    const char16_t* m_needle;
    Width m_width;
    qsizetype m_size;
    char16_t m_first;
    char16_t m_firstOther;
    char16_t m_second;
    char16_t m_secondOther;
};
