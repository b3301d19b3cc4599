// The bad-block table codec against hand-worked pages: where each layout puts
// a bad block's cell, what reads back as bad, and which pages a reader
// searches.  The schemes' own tests check the tables they write end to end;
// these cover the layouts no standard job reaches (16-bit bus words, spare
// gaps past the first sector, one-bit cells on a cleared page).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bbm/bbt_table.h"

namespace {

struct Case {
    const char* name;
    bbt::Cells cells;
    std::uint8_t fill;  // the page before any block is marked
    std::vector<std::uint32_t> bad;
    std::vector<std::uint8_t> want;  // the page after
};

bbt::Cells With(void (*set)(bbt::Cells&))
{
    bbt::Cells c;
    set(c);
    return c;
}

TEST(BbtTable, MarksEachLayoutsCellsAndReadsThemBack)
{
    const Case cases[] = {
        {"plain two-bit, 00 bad", bbt::Cells{}, 0xFF, {0, 5, 7}, {0xFC, 0x33, 0xFF, 0xFF}},
        {"10 bad: only the low bit cleared", bbt::Cells{2, 2}, 0xFF, {5}, {0xFF, 0xFB, 0xFF, 0xFF}},
        {"offset and a gap after every two table bytes",
         With([](bbt::Cells& c) {
             c.offset = 1;
             c.run = 2;
             c.gap = 1;
         }),
         0xFF,
         {0, 8},
         {0xFF, 0xFC, 0xFF, 0xFF, 0xFC, 0xFF}},
        {"one gap only",
         With([](bbt::Cells& c) {
             c.run = 1;
             c.gap = 1;
             c.gaps = 1;
         }),
         0xFF,
         {4, 8},
         {0xFF, 0xFF, 0xFC, 0xFC}},
        {"16-bit words high byte first",
         With([](bbt::Cells& c) { c.swap16 = true; }),
         0xFF,
         {0, 6},
         {0xCF, 0xFC, 0xFF, 0xFF}},
        {"one bit set for bad on a cleared page", bbt::Cells{1, 1}, 0x00, {0, 9, 31}, {0x01, 0x02, 0x00, 0x80}},
        {"blocks past the table's bytes are not written",
         With([](bbt::Cells& c) { c.bytes = 1; }),
         0xFF,
         {3, 4},
         {0x3F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> page(c.want.size(), c.fill);
        std::vector<std::uint32_t> kept;
        for (std::uint32_t b : c.bad)
            if (bbt::MarkBad(c.cells, page.data(), b))
                kept.push_back(b);
        EXPECT_EQ(page, c.want);
        const std::uint32_t blocks = 32;
        std::vector<std::uint32_t> read;
        if (c.fill == 0xFF) {
            bbt::ForEachBad(c.cells, page.data(), blocks, std::uint32_t(page.size()),
                            [&](std::uint32_t b) { read.push_back(b); });
            EXPECT_EQ(read, kept);
        }
        for (std::uint32_t b : kept)
            EXPECT_TRUE(bbt::IsBad(c.cells, page.data(), b)) << b;
    }
}

TEST(BbtTable, ReadRuleAndReadBounds)
{
    // Cell 01 (block 0) and 10 (block 1): bad only where any cell but 11 is.
    const std::uint8_t page[2] = {0xF9, 0x00};
    bbt::Cells strict;
    bbt::Cells loose;
    loose.bad_unless_good = true;
    EXPECT_FALSE(bbt::IsBad(strict, page, 0));
    EXPECT_TRUE(bbt::IsBad(loose, page, 0));
    EXPECT_TRUE(bbt::IsBad(loose, page, 1));
    EXPECT_FALSE(bbt::IsBad(loose, page, 2));
    // Byte 1 is all bad, but past the page bytes and past the blocks asked
    // for nothing is read.
    std::vector<std::uint32_t> read;
    bbt::ForEachBad(strict, page, 8, 1, [&](std::uint32_t b) { read.push_back(b); });
    EXPECT_TRUE(read.empty());
    bbt::ForEachBad(strict, page, 6, 2, [&](std::uint32_t b) { read.push_back(b); });
    EXPECT_EQ(read, (std::vector<std::uint32_t>{4, 5}));
}

TEST(BbtTable, SignatureAndSearchedPages)
{
    std::uint8_t page[8];
    std::fill(page, page + 8, 0xFF);
    const bbt::Signature sig{bbt::kMainSig, bbt::kMirrorSig, 4, 1, 6};
    bbt::PutSignature(sig, page, false, 0x01);
    const std::uint8_t want[8] = {0xFF, '1', 't', 'b', 'B', 0xFF, 0x01, 0xFF};
    EXPECT_TRUE(std::equal(page, page + 8, want));
    EXPECT_TRUE(bbt::HasPattern(sig, page, false));
    EXPECT_FALSE(bbt::HasPattern(sig, page, true));

    // Four top blocks, page 0 then the last page of each.
    const bbt::Search search{4, 2, 63};
    int block = -1, page_no = -1;
    ASSERT_TRUE(bbt::SearchedPage(search, 1024, 1, block, page_no));
    EXPECT_EQ(block, 1023);
    EXPECT_EQ(page_no, 63);
    ASSERT_TRUE(bbt::SearchedPage(search, 1024, 6, block, page_no));
    EXPECT_EQ(block, 1020);
    EXPECT_EQ(page_no, 0);
    EXPECT_FALSE(bbt::SearchedPage(search, 1024, 8, block, page_no));
    EXPECT_FALSE(bbt::SearchedPage(search, 1024, -1, block, page_no));
    EXPECT_EQ(block, 1020);

    // The four top blocks from the lowest of them up.
    const bbt::Search upward{4, 1, 1, true};
    ASSERT_TRUE(bbt::SearchedPage(upward, 1024, 0, block, page_no));
    EXPECT_EQ(block, 1020);
    EXPECT_EQ(page_no, 0);
    ASSERT_TRUE(bbt::SearchedPage(upward, 1024, 3, block, page_no));
    EXPECT_EQ(block, 1023);
    EXPECT_FALSE(bbt::SearchedPage(upward, 1024, 4, block, page_no));
}

// Whole headers as the table formats lay them out: the pattern, the version
// and the erased bytes behind it, high byte first on a 16-bit bus; a page
// read back is taken only when every header byte is in place.
TEST(BbtTable, HeadersWrittenAndFound)
{
    struct HeaderCase {
        const char* name;
        bbt::Signature sig;
        bool main;
        std::vector<std::uint8_t> want;  // page bytes 0..7 from an erased page
    };
    const HeaderCase cases[] = {
        {"version only", {bbt::kMainSig, bbt::kMirrorSig, 4, 0, 4}, true,
         {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF}},
        {"one erased byte", {bbt::kMainSig, bbt::kMirrorSig, 4, 1, 5, 1}, false,
         {0xFF, '1', 't', 'b', 'B', 0x01, 0xFF, 0xFF}},
        {"16-bit words", {bbt::kMainSig, bbt::kMirrorSig, 4, 0, 4, 1, true}, true,
         {'b', 'B', '0', 't', 0xFF, 0x01, 0xFF, 0xFF}},
        {"no version", {bbt::kMainSig, bbt::kMirrorSig, 4, 2, -1}, false,
         {0xFF, 0xFF, '1', 't', 'b', 'B', 0xFF, 0xFF}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> page(8, 0xFF);
        const bbt::Descriptor d{c.sig, bbt::Cells{}, 0x01, bbt::Search{}};
        bbt::PutHeader(d, page.data(), c.main);
        EXPECT_EQ(page, c.want);
        EXPECT_TRUE(bbt::HasHeader(d, page.data(), c.main));
        EXPECT_FALSE(bbt::HasHeader(d, page.data(), !c.main));
        EXPECT_TRUE(bbt::HasPattern(c.sig, page.data(), c.main));
        if (c.sig.version_offset < 0)
            continue;
        EXPECT_FALSE(bbt::HasHeader(c.sig, page.data(), c.main, 0x02));
        // Pattern and version in place, but a programmed byte where the
        // header has an erased one (or the version) is no header.
        const std::uint32_t last = bbt::HeaderByte(c.sig, bbt::HeaderLength(c.sig) - 1);
        page[last] = 0x00;
        EXPECT_FALSE(bbt::HasHeader(d, page.data(), c.main));
        EXPECT_TRUE(bbt::HasPattern(c.sig, page.data(), c.main));
    }
}

// A table page written for a list of bad blocks: header, then one cell per
// entry; the per-entry hook sees the block and the page byte of its cell.
TEST(BbtTable, TableWrittenForAList)
{
    struct Entry {
        std::uint32_t bad_block;
    };
    const Entry list[] = {{1}, {6}, {9}};
    const bbt::Descriptor d{{bbt::kMainSig, bbt::kMirrorSig, 4, 4, 8, 1}, bbt::Cells{}, 0x01, bbt::Search{}};
    std::vector<std::uint8_t> page(12, 0xFF);
    bbt::WriteTable(d, page.data(), false, list, 3);
    const std::vector<std::uint8_t> want = {0xF3, 0xCF, 0xF3, 0xFF, '1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(page, want);

    std::vector<std::uint32_t> seen;
    std::vector<std::uint8_t> cells(4, 0xFF);
    const bbt::Cells limited{2, 0, false, 0, 2};  // blocks 0-7 only
    bbt::MarkListed(limited, cells.data(), list, 3, [&](std::uint32_t b, std::uint32_t at) {
        seen.push_back(b);
        seen.push_back(at);
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 0, 6, 1}));
    EXPECT_EQ(cells, (std::vector<std::uint8_t>{0xF3, 0xCF, 0xFF, 0xFF}));
}

// A read-back over four sockets: each table taken marks its socket's bit
// in the blocks it lists, tells of its own block instead, and counts as
// found; the sockets still without a table are named until every active one
// has shown one.
TEST(BbtTable, ScanOfTheSockets)
{
    std::vector<std::uint8_t> bad(16, 0xAA);
    bbt::Scan scan;
    scan.Use(bad.data(), 16);
    scan.Restart();
    EXPECT_EQ(bad, std::vector<std::uint8_t>(16, 0x00));
    EXPECT_FALSE(scan.AnyFound());
    EXPECT_TRUE(scan.Missing(0x3));

    // Socket 1's table in block 7 lists blocks 2, 7 and 13 (cells 00).
    std::uint8_t page[4] = {0xCF, 0x3F, 0xFF, 0xF3};
    std::vector<std::uint32_t> own;
    scan.Take(bbt::Cells{}, page, 4, 16, 1, 7, 3, [&](std::uint32_t b) { own.push_back(b); });
    EXPECT_EQ(own, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(bad[2], 0x02);
    EXPECT_EQ(bad[7], 0x00);
    EXPECT_EQ(bad[13], 0x02);
    EXPECT_TRUE(scan.Has(1));
    EXPECT_EQ(scan.Block(1), 7u);
    EXPECT_EQ(scan.Index(), 3);

    std::vector<std::uint32_t> missing;
    scan.ForEachMissing(0xB, [&](std::uint32_t s) { missing.push_back(s); });
    EXPECT_EQ(missing, (std::vector<std::uint32_t>{0, 3}));
    EXPECT_FALSE(scan.Missing(0x2));

    // Socket 0's bitmap that belongs to no table is taken back alone.
    scan.Mark(0, 2);
    scan.Mark(0, 5);
    scan.Unmark(0);
    EXPECT_EQ(bad[2], 0x02);
    EXPECT_EQ(bad[5], 0x00);

    // A new read-back clears the bytes and the index; the tables found are
    // forgotten only when asked.
    scan.Restart();
    EXPECT_EQ(bad[13], 0x00);
    EXPECT_FALSE(scan.AnyFound());
    EXPECT_TRUE(scan.Has(1));
    scan.ForgetTables();
    EXPECT_FALSE(scan.Has(1));
}

}  // namespace
