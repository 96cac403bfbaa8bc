#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class AddressGrid;
class CellStore;
class TextFinder;

// The data rows that hold one search text, and for each of them, once
// worked out, where the text lies first, the three characters that follow
// it in its cell, whether it lies there only, and which characters follow
// it anywhere in the row.
//
// With those, the next keystroke of someone typing ahead is mostly decided
// without reading the row: the text plus a letter is in the row when the
// letter follows one of its places; it is not when the letter follows it
// nowhere. Only the other rows are read, from past that first place.
class SearchResult final
{
public:
    // The rows of `grid` that hold `needle` (ASCII upper case, not empty),
    // as the grid's search index and, where it is not sure, the texts say.
    // `within`: an earlier result for a text that `needle` contains, of the
    // same texts, or null; `containing`: one for a text that contains
    // `needle` (its rows hold `needle` too), or null.
    // `memory`: room for the places, from a result that no longer needs it.
    struct Place;
    using Places = std::vector<Place>;
    SearchResult(const AddressGrid& grid, const QString& needle, const SearchResult* within,
                 const SearchResult* containing = nullptr, Places memory = {});

    const QString& needle() const noexcept { return m_needle; }
    // Bit r % 64 of rows()[r / 64]: data row r holds the needle.
    const std::vector<std::uint64_t>& rows() const noexcept { return m_rows; }
    bool hinted() const noexcept { return m_hinted; }
    // Whether the places were worked out from the texts, not carried over
    // from an earlier text's places (which know fewer letters ahead).
    bool placesFresh() const noexcept { return m_fresh; }

    // Works out the places for every row, a slice of rows per call until
    // done; returns whether all are known. `deadline` in steady-clock
    // nanoseconds.
    bool findPlaces(const AddressGrid& grid, qint64 deadline);
    // Gives up the places (what findPlaces and the narrowing from this
    // result need), with their memory.
    Places takePlaces();

    // Where the needle lies in a row, and what follows.
    struct Place
    {
        static constexpr std::uint16_t Unknown = UINT16_MAX;
        static constexpr int Ahead = 3;
        static constexpr unsigned FollowBits = 48;
        enum Flag : std::uint8_t
        {
            Open = 4,          // the cell goes on after the known characters
            Only = 8,          // the needle lies nowhere else in the row
            FollowsKnown = 16, // every character after a place is noted
        };

        int ahead() const noexcept { return state & 3; }
        void setAhead(int n) noexcept { state = std::uint8_t((state & ~3) | n); }
        bool has(Flag flag) const noexcept { return state & flag; }
        // The characters that follow a place of the needle inside its cell,
        // a bit for each (see followBit).
        bool followedBy(unsigned bit) const noexcept
        {
            return bit < 32 ? (followsLow >> bit) & 1 : (followsHigh >> (bit - 32)) & 1;
        }
        void addFollower(unsigned bit) noexcept
        {
            if (bit < 32)
                followsLow |= std::uint32_t(1) << bit;
            else
                followsHigh |= std::uint16_t(1u << (bit - 32));
        }

        std::uint32_t followsLow = 0;
        std::uint16_t at = Unknown; // where the needle lies first
        std::uint16_t followsHigh = 0;
        // The number of characters after it in its cell known, in next
        // (the lowest two bits), and the flags.
        std::uint8_t state = 0;
        // Those characters, in ASCII upper case; one beyond Latin-1 ends
        // them (as if the cell went on).
        std::uint8_t next[Ahead] = {};
    };

private:
    struct Candidates;
    struct Row;

    // Marks in m_rows the rows the index leaves, within `within`'s.
    Candidates markCandidates(const AddressGrid& grid, const SearchResult* within);
    // The rows of word `w` to read, with no earlier places to go by.
    void takeCandidates(size_t w, std::uint64_t held, std::uint64_t exact, std::vector<Row>& batch);
    // The same where the earlier text's places tell where to read from;
    // `rank` counts the earlier result's rows passed.
    void takeEarlierPlaces(size_t w, std::uint64_t held, const SearchResult& within, size_t& rank,
                           QStringView typed, qsizetype offset, std::vector<Row>& batch);
    // Where to read a row from that held the earlier text at `was`; false
    // when it cannot hold this one.
    static bool readFromEarlier(const Place& was, QStringView typed, qsizetype offset, Row& row);
    // Reads the rows of a batch, touched first, and keeps those that hold
    // the needle.
    void readBatch(const std::vector<Row>& batch, const CellStore& store, const TextFinder& finder,
                   bool placed);
    bool finishPlaces();
    static Place placeAt(const char16_t* text, const std::uint32_t* ends, int cols, qsizetype at,
                         qsizetype size);
    // The place of the needle's first occurrence at `at` (not -1), and of
    // all others: the characters after them and whether there are any.
    static Place allPlaces(const TextFinder& finder, const char16_t* text,
                           const std::uint32_t* ends, int cols, qsizetype at);

    QString m_needle;
    std::vector<std::uint64_t> m_rows;
    // One per row held, in row order, when m_hinted.
    Places m_places;
    bool m_hinted = false;
    bool m_fresh = false;
    // findPlaces: the next row to work on, and how many were placed.
    int m_nextRow = 0;
    size_t m_placed = 0;
};
