// The Xilinx, MPC8313 and BCH24_45 table schemes: table pages in each
// controller's layout, programmed before the image, and no read-back.
#include <gtest/gtest.h>

#include <cstring>

#include "bbm/codes/soft_hamming.h"
#include "bbt_check.h"
#include "tests/partition_bbt_jobs/table_pages.h"

namespace {

using namespace bbtcheck;

const std::vector<Part> kParts = {{0, 19, 16}, {20, 59, 30}, {60, 63, 2}};

class CtrlLayouts : public TableBench {};

TEST_F(CtrlLayouts, TablePagesInEachControllersLayout)
{
    struct Case {
        u32 id;
        u32 page_words, spare_words;
        u32 sig;
        int ecc;  // -1: none
        bool xilinx;
    };
    const Case cases[] = {
        {289, 2048, 64, 2056, 2100, true},
        {291, 512, 16, 523, 518, false},
        {304, 2048, 128, 2059, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testsupport::SchemeGeometry g = Small();
        g.page_size = c.page_words;
        g.spare_sz = c.spare_words;
        const u32 bytes = c.page_words + c.spare_words;
        testsupport::SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xB);  // DUT 3 inactive
        SetParts(kParts);
        ASSERT_FALSE(bench.Init(c.id).failed());
        // Both tables are written before the image.
        EXPECT_EQ(bench.Scheme()->GetNumBlocksPreProg(), 2);
        // The factory mark where the mark template looks (spare byte 5 on
        // 512-byte pages, else 0).
        for (u32 b : {5u, 6u}) {
            Bytes mark(bytes, 0xFF);
            mark[c.page_words + (c.page_words == 512 ? 5 : 0)] = 0;
            bench.Device(0).Program(b, 0, mark.data(), bytes);
        }
        ASSERT_FALSE(bench.PowerUp().failed());
        bench.SetPatternImage(64);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        for (u32 blk : {63u, 62u}) {
            const Bytes p = bench.Device(0).Page(blk, 0);
            EXPECT_EQ(p[1], 0xC3);
            EXPECT_EQ(BadCells(p, 64, LinearOffset), (std::set<u32>{5, 6}));
            EXPECT_EQ(std::memcmp(&p[c.sig], blk == 63 ? "Bbt0\x01" : "1tbB\x01", 5), 0);
            // Everything else but the codes is 0xFF.
            Bytes rest = p;
            rest[1] = 0xFF;
            std::fill(rest.begin() + c.sig, rest.begin() + c.sig + 5, 0xFF);
            if (c.ecc >= 0) {
                for (u32 j = 0; 512 * (j + 1) <= bytes; ++j) {
                    std::uint8_t e[3];
                    if (c.xilinx)
                        softecc::Compute512_Xil(p.data(), e, 512 * j);
                    else
                        softecc::Compute512_MPC8313(p.data(), e, 512 * j);
                    EXPECT_TRUE(std::equal(e, e + 3, p.begin() + c.ecc + 3 * j)) << j;
                    std::fill(rest.begin() + c.ecc + 3 * j, rest.begin() + c.ecc + 3 * j + 3, 0xFF);
                }
            }
            EXPECT_EQ(rest, Bytes(bytes, 0xFF));
            // A socket without bad blocks: codes of erased sectors.
            const Bytes q = bench.Device(1).Page(blk, 0);
            if (c.ecc >= 0) {
                EXPECT_TRUE(
                    std::all_of(q.begin() + c.ecc, q.begin() + c.ecc + 3, [](std::uint8_t v) { return v == 0xFF; }));
            }
        }
        EXPECT_FALSE(bench.Device(2).Programmed(63, 0));
        EXPECT_TRUE(LogHas("PageDataGet Blk:63 P:0 S:" + std::to_string(bytes) + " BBT-enabled? 0"));

        // Not read back: the next scan finds no table.
        host->SetValue("bad block detection", 2);
        ASSERT_FALSE(bench.InitFromSettings().failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(LogHas("Use BBMARK_DEFAULT BB mark style As error met\n"));
        host->RemoveSetting("bad block detection");
    }
}

// On a 16-bit bus the page is byte-swapped in 16-bit words before the code:
// always for Xilinx, for BCH24_45 only when the host's 16-bit data is not
// stored low byte first.
TEST_F(CtrlLayouts, SixteenBitBusSwapRules)
{
    struct Case {
        u32 id;
        int low_byte_first;
        bool swapped;
    };
    for (const Case& c : {Case{289, 1, true}, Case{304, 1, false}, Case{304, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.id) + " / " + std::to_string(c.low_byte_first));
        host->SetParam(8, c.low_byte_first);
        testsupport::SchemeGeometry g = Small();
        g.page_size = 1024;
        g.spare_sz = 64;
        g.dev_width = 16;
        testsupport::SchemeBench bench(*host, g);
        bench.SetActiveDuts(0x1);
        SetParts(kParts);
        ASSERT_FALSE(bench.Init(c.id).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        // Bad blocks 5 and 6 reported as the scan would.
        ASSERT_FALSE(host->RunOperation([&] {
                             bench.Scheme()->NewDevicesNotify();
                             bench.Scheme()->ReportBadBlock(1, 5);
                             bench.Scheme()->ReportBadBlock(1, 6);
                             return bench.Scheme()->BadBlocksReadNotify();
                         })
                         .failed());
        bench.SetPatternImage(64);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        Bytes p = bench.Device(0).Page(63, 0);
        const u32 sig = c.id == 289 ? 2056 : 2059;
        if (c.id == 289) {
            // The codes cover the page as written.
            for (u32 j = 0; j < 4; ++j) {
                std::uint8_t e[3];
                softecc::Compute512_Xil(p.data(), e, 512 * j);
                EXPECT_TRUE(std::equal(e, e + 3, p.begin() + 2100 + 3 * j)) << j;
            }
        }
        if (c.swapped)
            for (std::size_t i = 0; i + 1 < p.size(); i += 2)
                std::swap(p[i], p[i + 1]);
        EXPECT_EQ(p[1], 0xC3);
        EXPECT_EQ(std::memcmp(&p[sig], "Bbt0\x01", 5), 0);
    }
}

TEST_F(CtrlLayouts, TableOffKeepsTheImagePage)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->SetValue("BBT Enabled", 1);
    ASSERT_FALSE(bench.Init(289).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // Logical 63 is not enabled with the table off; 60 and 61 hold data.
    EXPECT_FALSE(bench.Device(0).Programmed(63, 0));
    Bytes expect(2176);
    bench.PatternPage(60, 0, expect.data());
    EXPECT_EQ(bench.Device(0).Page(60, 0), expect);
}

// The MPC8313 layout needs 528-byte pages, so it runs on the bench: the
// tables on the highest good blocks of the last partition, its third image
// block on the next good one, whichever top block a socket has bad.
TEST_F(CtrlLayouts, Mpc8313TablesAndTheLastImageBlocksOnBlocksOfTheirOwn)
{
    testsupport::SchemeGeometry g = Small();
    g.page_size = 512;
    g.spare_sz = 16;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0xF);
    SetParts({{0, 19, 16}, {20, 59, 30}, {60, 63, 3}});
    ASSERT_FALSE(bench.Init(291).failed());
    const u32 bad[4] = {63, 62, 61, 0};
    for (int d = 0; d < 3; ++d) {
        Bytes mark(528, 0xFF);
        mark[512 + 5] = 0;
        bench.Device(d).Program(bad[d], 0, mark.data(), 528);
    }
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        std::vector<u32> good;
        for (u32 b = 63; good.size() < 3; --b)
            if (d == 3 || b != bad[d])
                good.push_back(b);
        const char* sigs[2] = {"Bbt0\x01", "1tbB\x01"};
        for (int k = 0; k < 2; ++k) {
            const Bytes p = bench.Device(d).Page(good[k], 0);
            EXPECT_EQ(std::memcmp(&p[523], sigs[k], 5), 0) << good[k];
            const Bytes code = tablepages::Mpc8313(p.data());
            EXPECT_TRUE(std::equal(code.begin(), code.end(), p.begin() + 518)) << good[k];
            EXPECT_EQ(BadCells(p, 64, LinearOffset), d == 3 ? std::set<u32>{} : std::set<u32>{bad[d]});
        }
        // Logical blocks 63, 62 and 61 each on a block of their own.
        for (u32 k = 0; k < 3; ++k) {
            Bytes expect(528);
            bench.PatternPage(63 - k, 1, expect.data());
            EXPECT_EQ(bench.Device(d).Page(good[k], 1), expect) << good[k];
        }
        if (d < 3) {
            EXPECT_FALSE(bench.Device(d).Programmed(bad[d], 2));
        }
    }
}

TEST_F(CtrlLayouts, LayoutsThatDoNotFitThePageAreRefused)
{
    testsupport::SchemeBench bench(*host, Small());
    SetParts(kParts);
    auto r = bench.Init(291);  // MPC8313 on 2112-byte pages
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

}  // namespace
