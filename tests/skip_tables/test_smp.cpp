// The SMP partition schemes on the scheme bench: partitions given in pages,
// the program enables around them, the per-socket partition maps (single
// and paired blocks), the mark table and the OMAP boot-block copies.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_SkipMPF_V21.h"
#include "skiptab_check.h"

namespace {

using namespace skiptab_test;

// Each test first writes its settings into the host, then builds a SchemeBench on it and calls
// Init, which reads and checks them; factory bad blocks set after that take effect at PowerUp,
// which builds the maps that Translate reads. The host keeps its settings from one bench to the
// next within a test, so the order of the scopes matters.
class Smp : public Bench {
protected:
    struct Pages {
        u32 start, end, length;  // in pages
    };
    // The setting keys count partitions from 1, while PartStart and the shortage messages count
    // from 0. Only the keys of the given partitions are written, so a shorter list leaves the
    // higher-numbered keys of an earlier call in place.
    void SetParts(const std::vector<Pages>& parts)
    {
        host->SetValue("SMP Partition Number", u32(parts.size()));
        for (u32 i = 0; i < parts.size(); ++i) {
            const std::string p = "SMP Partition " + std::to_string(i + 1) + " ";
            host->SetValue(p + "Start", parts[i].start);
            host->SetValue(p + "End", parts[i].end);
            host->SetValue(p + "Length", parts[i].length);
        }
    }
    // Copies the table so that a test can compare it whole; a null table gives an empty vector.
    // The copy reads `entries` values with no bound of its own, so the caller must not ask for
    // more than the table holds.
    static std::vector<u16> MarkTable(testsupport::SchemeBench& bench, u32 entries)
    {
        const u16* t = bench.Scheme()->GetSpecialBBmark();
        return t ? std::vector<u16>(t, t + entries) : std::vector<u16>{};
    }
    static std::set<u32> Join(std::initializer_list<std::set<u32>> sets)
    {
        std::set<u32> all;
        for (const auto& s : sets)
            all.insert(s.begin(), s.end());
        return all;
    }
};

TEST_F(Smp, PagesBecomeBlocksAndOnlyPartitionDataIsProgrammed)
{
    // Start page 130 = block 2, end page 1023 = block 15, 65 pages = 2
    // blocks; the second partition is filled by its data.
    SetParts({{130, 1023, 65}, {16 * 64, 20 * 64 + 63, 5 * 64}});
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(66).failed());
    // The cast is unchecked and holds only because Init(66) makes a scheme of this class; another
    // scheme number here needs another type.
    auto* s = static_cast<BBMgr_SkipMPF*>(bench.Scheme());
    EXPECT_EQ(s->PartStart(0), 2u);
    EXPECT_EQ(s->PartEnd(0), 15u);
    EXPECT_EQ(s->PartLength(0), 2u);
    // The gap is the room left for bad blocks: blocks 2 to 15 are 14, less 2 of data gives 12,
    // while blocks 16 to 20 are 5 and all hold data, which gives 0.
    EXPECT_EQ(s->PartGap(0), 12u);
    EXPECT_EQ(s->PartGap(1), 0u);
    EXPECT_EQ(Enabled(1024), Join({Range(2, 3), Range(16, 20)}));
    EXPECT_GE(host->BlockEnableCommits(), 1);

    bench.SetFactoryBad(0, 3);
    bench.SetFactoryBad(1, 16);  // no spare in partition 2
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("Not enough blocks in partition 1 on DUT3 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    // Bit 1 is DUT index 1, which the message above calls DUT3; the OMAP test below finds index 2
    // logged as DUT2. Masks and messages number the sockets in opposite directions.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(bench.Translate(2), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(bench.Translate(3), (Phys{4, 3, 3, 3}));
    // The whole partition is mapped, not just its data: bad block 3 shifts every later entry of
    // DUT 0 by one, so the last logical block, 15, points at 16, in the next partition. Block 15
    // is not program-enabled, so no data follows that entry.
    EXPECT_EQ(bench.Translate(15), (Phys{16, 15, 15, 15}));
    // The shortage still maps the partition, past its end.
    EXPECT_EQ(bench.Translate(20), (Phys{20, 21, 20, 20}));
    // Logical blocks below, just after and far past the partitions have no physical block on any
    // DUT.
    for (u32 l : {0u, 1u, 21u, 500u})
        EXPECT_EQ(bench.Translate(l), (Phys{kNone, kNone, kNone, kNone})) << l;
    EXPECT_EQ(s->PartBadBlocks(1, 1), 1u);
}

TEST_F(Smp, NoPartitionsLeaveEveryBlockUnprogrammed)
{
    // A partition count of 0 is accepted by Init and is not an error; it simply leaves nothing
    // enabled and nothing mapped.
    SetParts({});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(66).failed());
    EXPECT_TRUE(Enabled(64).empty());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(0), (Phys{kNone, kNone, kNone, kNone}));
}

TEST_F(Smp, MarkTableForTheBusAndPageSize)
{
    SetParts({{0, 63, 64}});
    {
        testsupport::SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(66).failed());
        std::vector<u16> want(64, 0);
        want[0] = 3;
        want[63] = 15;
        EXPECT_EQ(MarkTable(bench, 64), want);
        EXPECT_TRUE(bench.Scheme()->HasSpecialBBmark());
    }
    {
        auto g = Small();
        g.page_size = 512;
        g.spare_sz = 16;
        testsupport::SchemeBench bench(*host, g);
        ASSERT_FALSE(bench.Init(66).failed());
        const auto t = MarkTable(bench, 64);
        EXPECT_EQ(t[0], 3);
        EXPECT_EQ(t[5], 3);
        EXPECT_EQ(t[63], 15);
        // Three entries are set (0, 5 and 63), so 64 - 3 = 61 must be zero.
        EXPECT_EQ(std::count(t.begin(), t.end(), 0), 61);
    }
    {
        // These settings stay in the host, so this case must come last: the two above expect the
        // table that is built without them.
        host->SetValue("Special BB Mark Valid", 1);
        host->SetValue("Bad Block Marker Offset", 2);
        host->SetValue("Bad Block Mark Masks", 2);
        auto g = Small();
        g.page_size = 1024;
        g.spare_sz = 32;
        g.dev_width = 16;
        testsupport::SchemeBench bench(*host, g);
        ASSERT_FALSE(bench.Init(66).failed());
        const auto t = MarkTable(bench, 64);
        EXPECT_EQ(t[0], 5);
        EXPECT_EQ(t[2], 5);
        // Entry 5 was set for the 512-byte page above; here the configured offset 2 takes its
        // place beside entry 0.
        EXPECT_EQ(t[5], 0);
        EXPECT_EQ(t[63], 15);
    }
}

TEST_F(Smp, SettingErrors)
{
    struct Case {
        std::function<void()> set;
        u32 code;
        const char* text;
    };
    // The cases run in order on one host and each inherits what the earlier ones left behind, so
    // moving one can change which error Init meets first.
    const Case cases[] = {
        {[&] {
             SetParts({{0, 1025 * 64, 64}});
         },
         553, "Partition End Address exceeds device size."},
        {[&] {
             SetParts({{0, 64, 64}});
             host->RemoveSetting("SMP Partition 1 Length");
         },
         553, "Missing parameter: SMP Partition 1 Length"},
        {[&] {
             SetParts({});
             // The case before removed the length of partition 1 and the empty list does not
             // restore it. Getting the count error rather than the one for the length shows that
             // the count is checked before the partitions are read.
             host->SetValue("SMP Partition Number", 29);
         },
         553, "SMP Partition Number 29 exceeds 28 partitions."},
        {[&] {
             SetParts({{0, 64, 64}});
             host->SetValue("Special BB Mark Valid", 1);
             host->SetValue("Bad Block Marker Offset", 63);
         },
         553, "Bad Block Marker Offset 63 is beyond the mark table."},
    };
    for (const Case& c : cases) {
        c.set();
        testsupport::SchemeBench bench(*host);
        auto r = bench.Init(66);
        // The assertion has to stop the test here, because the next lines dereference r.error.
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(r.error->text, c.text);
        host->RemoveSetting("Special BB Mark Valid");
    }
}

// ---- OMAP boot replication and its plain twin -------------------------------

TEST_F(Smp, OmapCopiesTheBootBlockOverPartitionOne)
{
    // Small device: four pages a block.  Partition 1 = blocks 0..7,
    // partition 2 = blocks 8..19 with 6 blocks of data.
    SetParts({{0, 31, 4}, {32, 79, 24}});
    // 65536 bytes hold the block to be copied, 4 pages of 2112 = 8448 bytes; the next test shows
    // that one byte less than a block is refused.
    host->SetWorkSpace(1 << 16);
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    bench.SetPatternImage(20);
    ASSERT_FALSE(bench.Init(120).failed());
    // Partition 1 has one block of data but seven enabled blocks, one for each copy, which leaves
    // block 7 as its only spare. Partition 2 enables just its 24 / 4 = 6 data blocks, from 8 to
    // 13.
    EXPECT_EQ(Enabled(20), Join({Range(0, 6), Range(8, 13)}));
    EXPECT_FALSE(bench.Scheme()->HasSpecialBBmark());
    bench.SetFactoryBad(1, 3);
    bench.SetFactoryBad(2, 2);
    bench.SetFactoryBad(2, 4);  // two bad blocks: no room for the copies
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("Not enough blocks in partition 0 on DUT2 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    // Eight blocks less two bad ones leave six for seven copies, so DUT 2 drops out. DUT 1 has one
    // bad block and still fits: 0, 1, 2, 4, 5, 6 and 7.
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    Bytes boot(bench.PageBytes());
    for (u32 p = 0; p < 4; ++p) {
        bench.PatternPage(0, p, boot.data());
        for (u32 b = 0; b < 7; ++b)
            ASSERT_EQ(bench.Device(0).Page(b, p), boot) << b;
        // DUT 2: the copies pass bad block 3 and the last lands in block 7.
        EXPECT_EQ(bench.Device(1).Page(7, p), boot);
    }
    // Without bad blocks the seven copies end in block 6, so the spare block stays erased.
    EXPECT_FALSE(bench.Device(0).Programmed(7, 0));
    // Partition 2 holds image blocks 8.. as every partition does.
    Bytes want(bench.PageBytes());
    bench.PatternPage(9, 1, want.data());
    EXPECT_EQ(bench.Device(0).Page(9, 1), want);
}

TEST_F(Smp, OmapRefusesAWorkSpaceSmallerThanOneBlock)
{
    SetParts({{0, 31, 4}});
    host->SetWorkSpace(4 * 2112 - 1);
    testsupport::SchemeBench bench(*host, Small());
    bench.SetPatternImage(4);
    auto r = bench.Init(120);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 545u);
}

TEST_F(Smp, NoOmapKeepsPartitionOneEnabledAfterItsData)
{
    SetParts({{0, 31, 8}, {32, 79, 24}});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(149).failed());
    // Partition 1 is enabled to its end at block 7, although its data takes only 2 blocks.
    // Partition 2 stops after its data at 13, and its gap, 14 to 19, is the only part left
    // disabled; blocks past the last partition stay enabled.
    EXPECT_EQ(Enabled(64), Join({Range(0, 13), Range(20, 63)}));
    bench.SetFactoryBad(0, 1);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(1), (Phys{2, 1, 1, 1}));
    // The bad block in partition 1 does not move partition 2, as each partition is mapped from its
    // own start.
    EXPECT_EQ(bench.Translate(8), (Phys{8, 8, 8, 8}));
}

// ---- V21: the paired range -------------------------------------------------

TEST_F(Smp, V21MapsPairsOnAdjacentGoodBlocks)
{
    host->SetValue("SWP: Special Range Start Block", 0);
    host->SetValue("SWP: Special Range End Block", 15);
    // Blocks 0..7 with 4 blocks of data, paired; 16..23 lies outside the
    // range and is mapped block by block.
    SetParts({{0, 8 * 4 - 1, 4 * 4}, {16 * 4, 24 * 4 - 1, 6 * 4}});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(215).failed());
    bench.SetFactoryBad(0, 2);
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 17);
    bench.SetFactoryBad(1, 2);
    bench.SetFactoryBad(1, 3);  // one pair for two bad blocks
    ASSERT_FALSE(bench.PowerUp().failed());
    // Pairs start on even blocks, and one bad block discards both. Bad 2 and 5 cost the pairs 2-3
    // and 4-5, so logical 2 goes to 6, even though 3 and 4 are good neighbours. The four data
    // blocks land on 0, 1, 6 and 7, just inside the partition.
    const u32 want0[8] = {0, 1, 6, 7, 8, 9, 10, 11};
    const u32 want1[8] = {0, 1, 4, 5, 6, 7, 8, 9};
    for (u32 l = 0; l < 8; ++l) {
        EXPECT_EQ(bench.Translate(l)[0], want0[l]) << l;
        EXPECT_EQ(bench.Translate(l)[1], want1[l]) << l;
        EXPECT_EQ(bench.Translate(l)[2], l) << l;
    }
    // Bad block 17 moves this entry by one. Pairing would have discarded 16 as well and given 19.
    EXPECT_EQ(bench.Translate(17)[0], 18u);
    EXPECT_EQ(bench.Translate(18)[0], 19u);
}

TEST_F(Smp, V21PartitionCrossingTheRangeIsMappedSingly)
{
    host->SetValue("SWP: Special Range Start Block", 4);
    host->SetValue("SWP: Special Range End Block", 11);
    SetParts({{0, 8 * 4 - 1, 4 * 4}});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(215).failed());
    bench.SetFactoryBad(0, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(4)[0], 4u);
    // Only the bad block is skipped. As a pair, 4 and 5 would have moved together to 6 and 7.
    EXPECT_EQ(bench.Translate(5)[0], 6u);
}

TEST_F(Smp, V21RangeDefaultsAndOddRange)
{
    SetParts({{0, 63, 64}});
    {
        testsupport::SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(215).failed());
        auto* s = static_cast<BBMgr_SkipMPF_V21*>(bench.Scheme());
        EXPECT_EQ(s->RangeStart(), 509u);
        EXPECT_EQ(s->RangeEnd(), 3708u);
        EXPECT_TRUE(s->HasSpecialBBmark());
    }
    // The start keeps its default of 509, so the range grows from 3200 to 3201 blocks and Init
    // refuses it. The scope above has to run first, since it expects both defaults.
    host->SetValue("SWP: Special Range End Block", 3709);
    testsupport::SchemeBench bench(*host);
    EXPECT_EQ(ErrorText(bench.Init(215)), "The special Range must have even number of blocks!");
}

}  // namespace
