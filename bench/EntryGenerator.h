#pragma once

#include <QString>

#include <cstdint>
#include <random>

class AddressGrid;

// Invented but plausible entries of a German address book, from a fixed
// seed: entry i is the same for every entry count, so a smaller file is
// the start of a larger one. Every character is one the address file's
// code page holds, and no cell contains a backslash, so the file reads
// back exactly as generated.
class EntryGenerator final
{
public:
    // "Ordalis" in ASCII.
    static constexpr std::uint64_t Seed = 0x4F7264616C6973;

    // How often a name comes back. By default first and last names,
    // titles and second first names come from the whole lists. A pool of
    // `first` first and `last` last names gives first × last names and
    // nothing else, so that a large book holds each name many times, as a
    // real one holds many Müllers.
    struct NamePool
    {
        int first;
        int last;
    };

    explicit EntryGenerator(std::uint64_t seed = Seed, NamePool pool = {0, 0});

    // The header row and `entries` numbered data rows, replacing the
    // grid's content.
    void fill(AddressGrid& grid, int entries);

private:
    int below(int n);
    bool percent(int p);
    template<size_t N>
    const char16_t* pick(const char16_t* const (&list)[N])
    {
        return list[below(int(N))];
    }
    void appendDigits(QString& out, int count);
    void appendNumber(QString& out, int value, int width);

    void name(QString& out, QString& lastName);
    void phone(QString& out);
    void address(QString& out);
    void birthday(QString& out);
    void info(QString& out, int index, const QString& lastName);
    void infoLine(QString& out, const QString& lastName);

    std::mt19937_64 m_random;
    NamePool m_pool;
};
