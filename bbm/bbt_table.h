// One codec for the bad-block tables that boot loaders keep in a page of
// their own: a cell per block (two bits, or one), a signature ("Bbt0" for the
// main table, "1tbB" for its mirror) with a version byte, each at its offset.
// A table scheme states its format as a Descriptor (signature, cells,
// version, search) and leaves writing, searching, finding and reading the
// table to this file, the read-back's findings to a Scan; its page around
// them (codes, spare bytes, byte swaps) and its placement rules stay the
// scheme's own.
#pragma once

#include <cstdint>
#include <cstring>

namespace bbt {

// The cells: block b in table byte b * bits / 8, the lowest block in the
// lowest bits.  A good block's cell is all ones (erased flash); a bad one is
// written as `bad`.
struct Cells {
    std::uint8_t bits = 2;
    std::uint8_t bad = 0;
    // Read back, a block is bad when its cell equals `bad`; with
    // `bad_unless_good`, whenever its cell is not all ones.
    bool bad_unless_good = false;
    std::uint32_t offset = 0;           // page byte of table byte 0
    std::uint32_t bytes = 0xFFFFFFFFu;  // table bytes the page holds
    // Where a controller's layout puts spare bytes between the sectors: after
    // every `run` table bytes (0: never) `gap` bytes that are not the
    // table's, at most `gaps` times.
    std::uint32_t run = 0;
    std::uint32_t gap = 0;
    std::uint32_t gaps = 0xFFFFFFFFu;
    // A 16-bit bus's table: each word's two bytes stored high byte first.
    bool swap16 = false;
};

// The signature: main or mirror pattern of `length` bytes at `offset`, and
// (when version_offset >= 0) a version byte followed by `erased` bytes of
// 0xFF that belong to the header.
struct Signature {
    const std::uint8_t* main = nullptr;
    const std::uint8_t* mirror = nullptr;
    std::uint32_t length = 4;
    std::uint32_t offset = 0;
    int version_offset = -1;
    std::uint32_t erased = 0;
    // A 16-bit bus's header: each word's two bytes stored high byte first.
    bool swap16 = false;
};

// Where a reader looks for the table: `blocks` blocks from the device's top
// block down (with `upward`, from the lowest of them up), `pages` pages of
// each in turn (page k at k * page_step).
struct Search {
    std::uint32_t blocks = 1;
    std::uint32_t pages = 1;
    std::uint32_t page_step = 1;
    bool upward = false;
};

// A table format: where its signature and its cells lie in the page, the
// version it carries and where a reader looks for it.
struct Descriptor {
    Signature sig;
    Cells cells;
    std::uint8_t version = 0x01;
    Search search;
};

// Block and page of the index-th page the reader reads on a device of
// dev_blocks; false (block and page untouched) once the search is over.
inline bool SearchedPage(const Search& s, std::uint32_t dev_blocks, int index, int& block, int& page)
{
    if (index < 0 || std::uint32_t(index) >= s.blocks * s.pages)
        return false;
    const std::uint32_t k = std::uint32_t(index) / s.pages;
    block = static_cast<int>(s.upward ? dev_blocks - s.blocks + k : dev_blocks - 1 - k);
    page = static_cast<int>(std::uint32_t(index) % s.pages * s.page_step);
    return true;
}

extern const std::uint8_t kMainSig[4];    // "Bbt0"
extern const std::uint8_t kMirrorSig[4];  // "1tbB"

inline std::uint32_t CellsPerByte(const Cells& c)
{
    return 8u / c.bits;
}

// Table byte that holds block b's cell, and the cell's lowest bit.
inline std::uint32_t TableByte(const Cells& c, std::uint32_t b)
{
    return b / CellsPerByte(c);
}

inline std::uint32_t CellShift(const Cells& c, std::uint32_t b)
{
    return c.bits * (b % CellsPerByte(c));
}

inline std::uint32_t CellMask(const Cells& c)
{
    return (1u << c.bits) - 1u;
}

// Page byte of table byte i.
inline std::uint32_t PageByte(const Cells& c, std::uint32_t i)
{
    if (c.swap16)
        i ^= 1u;
    if (c.run == 0)
        return c.offset + i;
    const std::uint32_t runs = i / c.run;
    return c.offset + i + c.gap * (runs < c.gaps ? runs : c.gaps);
}

// Page byte that holds block b's cell.
inline std::uint32_t CellPageByte(const Cells& c, std::uint32_t b)
{
    return PageByte(c, TableByte(c, b));
}

// Writes block b's cell as bad into a page whose cells start out good.
// A block past the table's bytes is not written (returns false).
inline bool MarkBad(const Cells& c, std::uint8_t* page, std::uint32_t b)
{
    const std::uint32_t i = TableByte(c, b);
    if (i >= c.bytes)
        return false;
    const std::uint32_t shift = CellShift(c, b);
    std::uint8_t& v = page[PageByte(c, i)];
    v = static_cast<std::uint8_t>((v & ~(CellMask(c) << shift)) | (std::uint32_t(c.bad) << shift));
    return true;
}

// Cell value of block b in table byte v.
inline std::uint32_t CellOf(const Cells& c, std::uint8_t v, std::uint32_t b)
{
    return (v >> CellShift(c, b)) & CellMask(c);
}

inline bool IsBadCell(const Cells& c, std::uint32_t cell)
{
    return c.bad_unless_good ? cell != CellMask(c) : cell == c.bad;
}

inline bool IsBad(const Cells& c, const std::uint8_t* page, std::uint32_t b)
{
    return IsBadCell(c, CellOf(c, page[CellPageByte(c, b)], b));
}

// Calls f(b) for every block below `blocks` whose cell reads bad, in block
// order, reading no page byte at or past `page_bytes`.
template <class F>
void ForEachBad(const Cells& c, const std::uint8_t* page, std::uint32_t blocks, std::uint32_t page_bytes, F f)
{
    const std::uint32_t per = CellsPerByte(c);
    for (std::uint32_t i = 0; i < c.bytes && per * i < blocks; ++i) {
        const std::uint32_t at = PageByte(c, i);
        if (at >= page_bytes)
            return;
        for (std::uint32_t k = 0; k < per && per * i + k < blocks; ++k)
            if (IsBadCell(c, CellOf(c, page[at], per * i + k)))
                f(per * i + k);
    }
}

// Page byte of header byte i (the pattern's bytes, then the version byte and
// the erased bytes behind it).
inline std::uint32_t HeaderByte(const Signature& s, std::uint32_t i)
{
    const std::uint32_t at = i < s.length ? s.offset + i : std::uint32_t(s.version_offset) + (i - s.length);
    return s.swap16 ? at ^ 1u : at;
}

inline std::uint32_t HeaderLength(const Signature& s)
{
    return s.length + (s.version_offset >= 0 ? 1 + s.erased : 0);
}

inline std::uint8_t HeaderValue(const Signature& s, bool main, std::uint8_t version, std::uint32_t i)
{
    if (i < s.length)
        return (main ? s.main : s.mirror)[i];
    return i == s.length ? version : 0xFF;
}

inline void PutSignature(const Signature& s, std::uint8_t* page, bool main, std::uint8_t version)
{
    for (std::uint32_t i = 0; i < HeaderLength(s); ++i)
        page[HeaderByte(s, i)] = HeaderValue(s, main, version, i);
}

// The pattern of the main table (main) or the mirror is in place.
inline bool HasPattern(const Signature& s, const std::uint8_t* page, bool main)
{
    for (std::uint32_t i = 0; i < s.length; ++i)
        if (page[HeaderByte(s, i)] != HeaderValue(s, main, 0, i))
            return false;
    return true;
}

// The whole header of the main table (main) or the mirror is in place:
// pattern, version and the erased bytes behind it.
inline bool HasHeader(const Signature& s, const std::uint8_t* page, bool main, std::uint8_t version)
{
    for (std::uint32_t i = 0; i < HeaderLength(s); ++i)
        if (page[HeaderByte(s, i)] != HeaderValue(s, main, version, i))
            return false;
    return true;
}

// ---- the engine over a descriptor -------------------------------------------

// Header of the main table (main) or the mirror into a page.
inline void PutHeader(const Descriptor& d, std::uint8_t* page, bool main)
{
    PutSignature(d.sig, page, main, d.version);
}

// Whether a page read back holds the main table's (main) or the mirror's
// header.
inline bool HasHeader(const Descriptor& d, const std::uint8_t* page, bool main)
{
    return HasHeader(d.sig, page, main, d.version);
}

// Whether a page read back holds the pattern of the main table (main) or
// the mirror, whatever its version.
inline bool HasPattern(const Descriptor& d, const std::uint8_t* page, bool main)
{
    return HasPattern(d.sig, page, main);
}

// Whether it holds the pattern of either.
inline bool HasEitherPattern(const Descriptor& d, const std::uint8_t* page)
{
    return HasPattern(d.sig, page, true) || HasPattern(d.sig, page, false);
}

// Block and page of the index-th page the reader reads.
inline bool SearchedPage(const Descriptor& d, std::uint32_t dev_blocks, int index, int& block, int& page)
{
    return SearchedPage(d.search, dev_blocks, index, block, page);
}

// Pages the reader reads.
inline std::uint32_t SearchedPages(const Descriptor& d)
{
    return d.search.blocks * d.search.pages;
}

// Writes the cell of every listed block (entries with a `bad_block`) as
// bad; f(block, page byte) after each one written.
template <class Entry, class F>
void MarkListed(const Cells& c, std::uint8_t* page, const Entry* list, std::uint32_t count, F f)
{
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t b = list[k].bad_block;
        if (MarkBad(c, page, b))
            f(b, CellPageByte(c, b));
    }
}

template <class Entry>
void MarkListed(const Cells& c, std::uint8_t* page, const Entry* list, std::uint32_t count)
{
    MarkListed(c, page, list, count, [](std::uint32_t, std::uint32_t) {});
}

// A table page for the listed blocks: the header of the main table (main)
// or the mirror, then the cells, into a page whose bytes start erased.
template <class Entry>
void WriteTable(const Descriptor& d, std::uint8_t* page, bool main, const Entry* list, std::uint32_t count)
{
    PutHeader(d, page, main);
    MarkListed(d.cells, page, list, count);
}

// Calls f(b) for every block below `blocks` that a table page read back
// lists as bad, reading no page byte at or past `page_bytes`.
template <class F>
void ReadTable(const Descriptor& d, const std::uint8_t* page, std::uint32_t blocks, std::uint32_t page_bytes, F f)
{
    ForEachBad(d.cells, page, blocks, page_bytes, f);
}

// What a read-back of the table pages has found on the four sockets: the
// block each socket's table was found in (0: none yet; no table lies in
// block 0), the search index of the last table found (-1: none) and, in a
// byte per device block that the scheme provides, a bit for each socket
// whose table lists the block as bad.
class Scan {
public:
    // The scan's per-block bytes (null: none) and their number.
    void Use(std::uint8_t* bad, std::uint32_t blocks)
    {
        bad_ = bad;
        blocks_ = blocks;
    }
    // A new read-back: no table page found yet, every block's byte clear.
    void Restart()
    {
        index_ = -1;
        ClearBad();
    }
    void ClearBad()
    {
        if (bad_)
            std::memset(bad_, 0, blocks_);
    }
    // Forgets the sockets' tables (new devices, a new scan).
    void ForgetTables()
    {
        for (auto& b : found_)
            b = 0;
    }
    // Socket s's table page, read back from `block` at search index
    // `index`: the socket's bit for every block below `blocks` its cells
    // list as bad, but for the table's own block, of which own(b) is told.
    template <class F>
    void Take(const Cells& c, const std::uint8_t* page, std::uint32_t page_bytes, std::uint32_t blocks,
              std::uint32_t s, std::uint32_t block, int index, F own)
    {
        ForEachBad(c, page, blocks, page_bytes, [&](std::uint32_t b) {
            if (b == block)
                own(b);
            else
                Mark(s, b);
        });
        Found(s, block, index);
    }
    // Block b listed bad by socket s's table.
    void Mark(std::uint32_t s, std::uint32_t b) { bad_[b] = static_cast<std::uint8_t>(bad_[b] | (1u << s)); }
    // Socket s's bits cleared: what it read belongs to no table.
    void Unmark(std::uint32_t s)
    {
        for (std::uint32_t b = 0; b < blocks_; ++b)
            bad_[b] = static_cast<std::uint8_t>(bad_[b] & ~(1u << s));
    }
    // Socket s's table found in `block` at search index `index`.
    void Found(std::uint32_t s, std::uint32_t block, int index)
    {
        found_[s] = block;
        index_ = index;
    }
    bool Has(std::uint32_t s) const { return found_[s] != 0; }
    std::uint32_t Block(std::uint32_t s) const { return found_[s]; }
    int Index() const { return index_; }
    bool AnyFound() const { return index_ >= 0; }
    // Whether a socket of `active` has shown no table yet.
    bool Missing(std::uint16_t active) const
    {
        for (std::uint32_t s = 0; s < 4; ++s)
            if ((active & (1u << s)) && found_[s] == 0)
                return true;
        return false;
    }
    // Calls f(s) for each socket of `active` without a table.
    template <class F>
    void ForEachMissing(std::uint16_t active, F f) const
    {
        for (std::uint32_t s = 0; s < 4; ++s)
            if ((active & (1u << s)) && found_[s] == 0)
                f(s);
    }
private:
    std::uint8_t* bad_ = nullptr;
    std::uint32_t blocks_ = 0;
    std::uint32_t found_[4] = {};
    int index_ = -1;
};

// The signature in the spare bytes that follow the first 512 data bytes of
// an i.MX controller's page: pattern at 512, version byte at 516.
constexpr Signature kSector0Signature{kMainSig, kMirrorSig, 4, 512, 516};

// The signature in a page's spare bytes: pattern at byte 8, version byte at
// 12, behind a main area of `main_bytes`.
inline Signature SpareSignature(std::uint32_t main_bytes)
{
    return Signature{kMainSig, kMirrorSig, 4, main_bytes + 8, static_cast<int>(main_bytes + 12)};
}

}  // namespace bbt
