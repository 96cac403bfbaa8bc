#pragma once

#include "RowWatcher.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class AddressGrid;
class CellStore;

// Which characters, and which pairs of neighbouring characters, the cells
// of each row hold: a signature of 512 bits per row. A search for a text
// needs every bit of the text's characters and pairs, so a row lacking one
// of them cannot hold the text and is never read. For all but the most
// common letters that leaves few rows to read.
//
// Characters count as the search compares them: an ASCII letter in either
// case is the same character. The letters, digits, the blank, the umlauts,
// ß and a few marks each have a bit of their own; all other characters
// share the remaining 13 character bits. Of the pairs, the 416 that most
// rows hold (counted in a sample of rows when indexing begins) have a bit
// of their own, and all others share 32 bits. For a text of one character,
// or of two whose pair has a bit of its own, the bits are the answer.
//
// The bits are kept column by column, one bit per row, in blocks of 4096
// rows: a search reads 512 bytes per block for each bit it needs, not the
// signatures of all rows. Rows are signed in order, a few at a time while
// the program has nothing else to do (indexRows); a changed row is signed
// again at once, or at the end of the grid's update it changed in, where
// rows that share a word are signed together (many such rows are left for
// idle time, first of all); a change of the row order starts over.
class SearchIndex final : public RowWatcher
{
public:
    static constexpr int Bits = 512;

    // The bits a text needs.
    class Needle final
    {
    public:
        const std::vector<std::uint16_t>& bits() const noexcept { return m_bits; }
        // The signature bits alone decide whether a row holds the text.
        bool exact() const noexcept { return m_exact; }

    private:
        friend class SearchIndex;
        std::vector<std::uint16_t> m_bits;
        bool m_exact = false;
    };
    // `upperText`: the search text in ASCII upper case.
    Needle needle(QStringView upperText) const;

    SearchIndex();
    ~SearchIndex() override;
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Whether rows are signed and kept up to date at all. Off until the
    // first indexRows(), so that loading a file does not pay for it.
    bool active() const noexcept { return m_active; }
    // Rows 0 to indexedRows() - 1 have their signature. Inside an update
    // of the grid, rows that changed in it wait to be signed again; the
    // first of them ends what counts as indexed until then.
    int indexedRows() const noexcept { return std::min(m_indexed, m_firstStale); }

    // Signs up to `count` further rows of `store`; returns whether every
    // row is signed now, or all that memory allowed.
    bool indexRows(const CellStore& store, int count);

    // What the grid it watches announces; see RowWatcher. Signatures of
    // rows about to change are signed again later in one go, and a change
    // of the rows' order voids them all.
    void rowCountChanged(int count) override;
    void rowChanged(const CellStore& store, int row) override;
    void rowChangedInUpdate(const CellStore& store, int row) override;
    void updateEnded(const CellStore& store) override;
    void rowsChangeFrom(int row) override;
    void allRowsChanged() override;
    // Active and with rows left to sign.
    bool behind(int rowCount) const override
    {
        return m_active && (m_indexed < rowCount ||
                            (!m_updating && m_firstStale != std::numeric_limits<int>::max()));
    }

    // The index that watches `grid`, attached on first use; it signs no
    // row before the first indexGrid().
    static SearchIndex& of(AddressGrid& grid);
    // The same without attaching: an empty, inactive index where the grid
    // has none yet.
    static const SearchIndex& of(const AddressGrid& grid);
    // Signs up to `rows` further rows of the grid; returns whether all are.
    static bool indexGrid(AddressGrid& grid, int rows);

    // For the indexed rows: bit r % 64 of words[r / 64] is set when row r
    // may hold the needle's text (and when the needle is exact, when it
    // does). `words` must have room for (indexedRows() + 63) / 64 words;
    // bits past the indexed rows are cleared.
    void candidates(const Needle& needle, std::uint64_t* words) const;

private:
    static constexpr int BlockRows = 4096;
    static constexpr int BlockWords = BlockRows / 64;
    struct Block
    {
        // Bit b of row 64 * w + i of the block: bit i of words[b][w].
        std::array<std::array<std::uint64_t, BlockWords>, Bits> words;
    };

    std::uint64_t* column(int bit, int row) noexcept
    {
        return &m_blocks[size_t(row / BlockRows)]->words[size_t(bit)][size_t(row % BlockRows / 64)];
    }
    using Signature = std::array<std::uint64_t, Bits / 64>;
    static constexpr int Classes = 64;

    void plan(const CellStore& store);
    Signature sign(const CellStore& store, int row) const;
    unsigned pairBit(unsigned first, unsigned second) const noexcept
    {
        return m_pairBit[first * Classes + second];
    }
    void ensureBlocks(int rows);
    // The same; false, and only some of the blocks, without the memory.
    bool tryEnsureBlocks(int rows) noexcept;
    void writeRow(int row, const Signature& signature);
    // Signs again the rows of words[w] whose bit r % 64 of stale[w] is set,
    // rows 64 * w to 64 * w + 63, with one write per column.
    void writeWord(const CellStore& store, int word, std::uint64_t stale);
    // Signs the rows that wait since an update a word at a time from the
    // first, until `rows` of them or all are; returns how many were.
    int signStale(const CellStore& store, int rows);
    // Up to this many rows changed in an update are signed at its end.
    static constexpr int SignAtOnce = 1024;

    // The bit of each pair of character classes, and whether it has it to
    // itself.
    std::array<std::uint16_t, Classes * Classes> m_pairBit{};
    std::array<bool, Classes * Classes> m_pairOwnsBit{};
    std::vector<std::unique_ptr<Block>> m_blocks;
    int m_indexed = 0;
    int m_rows = 0;
    // Rows changed in the grid's update and not signed again yet: bit
    // r % 64 of m_stale[r / 64]; the first of them, or INT_MAX.
    std::vector<std::uint64_t> m_stale;
    int m_firstStale = std::numeric_limits<int>::max();
    // Between a row changed in an update and its end: rows wait for it,
    // not for idle time.
    bool m_updating = false;
    bool m_active = false;
};
