// The SG two-copy bad-block table schemes on the scheme bench: placement of
// the copies in the top good blocks, the header and bitmap pages, the
// 16-bit software code, the data and partition layouts and the set-up
// errors.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT.h"
#include "skiptab_check.h"

namespace {

using namespace skiptab_test;

// All-zero and all-0xFF data both give 0x0000, so those two answers say nothing about which code
// bits a data bit touches. The single set bit and the three patterns compared with RefEcc1 cover
// that.
TEST(SgTableCode, KnownAnswersAndTheDefinition)
{
    u8 d[256] = {};
    // Starts at 0xFFFF so that the 0x0000 expected next must have been written by the call.
    u16 code = 0xFFFF;
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(d, &code, 256);
    EXPECT_EQ(code, 0x0000);
    std::memset(d, 0xFF, sizeof d);
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(d, &code, 256);
    EXPECT_EQ(code, 0x0000);
    std::memset(d, 0, sizeof d);
    d[0] = 0x01;
    BBMgr_SG_BBT::NAND_m_Ecc1Calculate(d, &code, 256);
    EXPECT_EQ(code, 0xB000);
    for (u32 seed : {1u, 7u, 99u}) {
        // The product with seed is formed before the XOR, and the cast keeps the low byte. With
        // seed 1 and i = 9: 9 * 37 + 11 = 344, XOR 1 gives 345 = 0x159, stored as 0x59.
        for (int i = 0; i < 256; ++i)
            d[i] = u8((i * 37 + seed * 11) ^ (i >> 3) * seed);
        BBMgr_SG_BBT::NAND_m_Ecc1Calculate(d, &code, 256);
        EXPECT_EQ(code, RefEcc1(d)) << seed;
    }
}

// Base settings for the table tests: Hardware ECC 0 puts the software code into the spare area,
// and 65536 bytes of work space leave room for 16 page images of 2176 bytes (34816). A test that
// needs other values must set them before Init.
class SgBbt : public Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        host->SetValue("Hardware ECC", 0);
        host->SetWorkSpace(1 << 16);
    }
};

TEST_F(SgBbt, TablesInTheTopGoodBlocksOfEachSocket)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(227).failed());
    EXPECT_TRUE(LogHas("ECC config for BBT 0 \n"));
    EXPECT_TRUE(host->BlockEnabled(1, 1023));
    EXPECT_TRUE(host->BlockEnabled(1, 1022));
    // The marks below are written at this same offset, where the scheme looks for them at
    // power-up.
    EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 48u);
    MarkBad(bench, 0, 3, 48);
    MarkBad(bench, 0, 1023, 48);
    MarkBad(bench, 1, 1023, 48);
    MarkBad(bench, 1, 1022, 48);
    MarkBad(bench, 3, 500, 48);
    ASSERT_FALSE(bench.PowerUp().failed());

    // Logical 1023 takes the highest good block of a socket and 1022 the next one down. DUT 2 has
    // lost 1023 and 1022, so its copies sit in 1021 and 1020; DUT 1 has lost only 1023 up there
    // and uses 1022 and 1021.
    EXPECT_EQ(bench.Translate(1023), (Phys{1022, 1021, 1023, 1023}));
    EXPECT_EQ(bench.Translate(1022), (Phys{1021, 1020, 1022, 1022}));
    EXPECT_EQ(bench.Translate(2), (Phys{2, 2, 2, 2}));
    // Data blocks skip upwards instead. Block 3 is bad on DUT 1, so logical 3 goes to 4 and
    // logical 600 to 601; on DUT 4 the bad block 500 moves 600 but leaves 3 alone.
    EXPECT_EQ(bench.Translate(3), (Phys{4, 3, 3, 3}));
    EXPECT_EQ(bench.Translate(600), (Phys{601, 600, 600, 601}));
    // Between the data area and the tables: no block.
    for (u32 l : {1004u, 1010u, 1021u})
        EXPECT_EQ(bench.Translate(l), (Phys{kNone, kNone, kNone, kNone})) << l;

    const u32 pb = 2176;
    // Copy 0 is logical 1023 and copy 1 is logical 1022; in both, page 0 is the header and page 1
    // the bitmap. Supplied gives one page per socket, so the contents are checked here before
    // anything is programmed.
    for (u32 copy = 0; copy < 2; ++copy) {
        const auto hdr = Supplied(bench, 1023 - copy, 0, pb);
        const auto map = Supplied(bench, 1023 - copy, 1, pb);
        for (int s = 0; s < 4; ++s) {
            const u8* h = hdr[s].data();
            ASSERT_EQ(hdr[s].size(), pb);
            // Four bytes are compared, so the zero that ends the string is part of the signature.
            EXPECT_EQ(0, std::memcmp(h, "BBT", 4));
            EXPECT_EQ(LE32(h + 4), 0u);
            EXPECT_EQ(LE32(h + 8), copy);
            EXPECT_EQ(LE32(h + 12), 0x200u);
            // The zero fill ends at byte 30; byte 31 is already 0xFF.
            for (int i = 20; i < 31; ++i)
                EXPECT_EQ(h[i], 0x00) << i;
            for (u32 i = 31; i < 2048; ++i)
                ASSERT_EQ(h[i], 0xFF) << i;
            // Bad blocks in the table area count too: DUT 2 reports 1022 and 1023 although its
            // data area has none.
            const std::set<u32> want[4] = {{3, 1023}, {1022, 1023}, {}, {500}};
            EXPECT_EQ(LE32(h + 16), want[s].size());
            EXPECT_EQ(BadCells(map[s].data(), 1024), want[s]) << "socket " << s;
            // The bitmap holds four blocks a byte, so 1024 blocks fill bytes 0 to 255 and the rest
            // of the main area stays erased.
            for (u32 i = 256; i < 2048; ++i)
                ASSERT_EQ(map[s][i], 0xFF) << i;
            // Software code of each 256 bytes, low byte first, then 0xFF.
            for (const Bytes* page : {&hdr[s], &map[s]}) {
                // Eight two-byte codes cover the 2048 main bytes and end before byte 2064. For k =
                // 3 the data starts at 768 and the code lies at 2054.
                for (u32 k = 0; k < 8; ++k)
                    EXPECT_EQ(LE16(page->data() + 2048 + 2 * k), RefEcc1(page->data() + 256 * k)) << k;
                for (u32 i = 2048 + 16; i < pb; ++i)
                    ASSERT_EQ((*page)[i], 0xFF);
            }
        }
    }
}

// With Hardware ECC at 1 the spare bytes of both table pages stay 0xFF, where the software code
// would otherwise take the first 16. Only socket 0 is active, so only page[0] is looked at.
TEST_F(SgBbt, HardwareEccLeavesTheSpareErased)
{
    host->SetValue("Hardware ECC", 1);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(227).failed());
    MarkBad(bench, 0, 7, 48);
    ASSERT_FALSE(bench.PowerUp().failed());
    for (u32 p = 0; p < 2; ++p) {
        const auto page = Supplied(bench, 1022, p, 2176);
        for (u32 i = 2048; i < 2176; ++i)
            ASSERT_EQ(page[0][i], 0xFF) << p << " " << i;
    }
}

TEST_F(SgBbt, ProgramsTheTablePagesIntoTheDevices)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(227).failed());
    MarkBad(bench, 2, 63, 48);
    MarkBad(bench, 2, 10, 48);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // DUT 3: BBT0 in 62, BBT1 in 61; the others in 63 and 62.
    const Bytes h = bench.Device(2).Page(62, 0);
    EXPECT_EQ(0, std::memcmp(h.data(), "BBT", 4));
    EXPECT_EQ(LE32(&h[8]), 0u);
    EXPECT_EQ(LE32(&bench.Device(2).Page(61, 0)[8]), 1u);
    EXPECT_EQ(BadCells(bench.Device(2).Page(61, 1).data(), 64), (std::set<u32>{10, 63}));
    EXPECT_EQ(BadCells(bench.Device(0).Page(63, 1).data(), 64), (std::set<u32>{}));
    // The bad block 63 must not have received a table.
    EXPECT_NE(0, std::memcmp(bench.Device(2).Page(63, 0).data(), "BBT", 4));
    // Data blocks skip the bad block; pages 2, 3 of a table block from the image.
    Bytes want(bench.PageBytes());
    // Logical 10 is bad on DUT 3 and moves to 11, while the page content still follows the logical
    // number.
    bench.PatternPage(10, 1, want.data());
    EXPECT_EQ(bench.Device(2).Page(11, 1), want);
    bench.PatternPage(63, 2, want.data());
    EXPECT_EQ(bench.Device(2).Page(62, 2), want);
    EXPECT_EQ(bench.Device(0).Page(63, 2), want);
}

TEST_F(SgBbt, SetUpErrors)
{
    {
        // The setting is put back at the end of this block, or the later cases would stop at the
        // same missing parameter.
        host->RemoveSetting("Hardware ECC");
        testsupport::SchemeBench bench(*host);
        EXPECT_EQ(ErrorText(bench.Init(227)), "Missing parameter: Hardware ECC");
        host->SetValue("Hardware ECC", 0);
    }
    {
        host->SetWorkSpace(33791);
        testsupport::SchemeBench bench(*host, Small());
        auto r = bench.Init(227);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 545u);
        EXPECT_EQ(r.error->text, "ECC config for BBT 0 \nWork Space not large enough, check Database !!!");
    }
    {
        // 16 page images of 2048 + 128 bytes need more than the fixed minimum.
        host->SetWorkSpace(34815);
        testsupport::SchemeBench bench(*host);
        EXPECT_EQ(bench.Init(227).error->code, 545u);
    }
    {
        auto g = Small();
        g.page_size = 512;
        g.spare_sz = 16;
        testsupport::SchemeBench bench(*host, g);
        auto r = bench.Init(227);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "Not supported NAND GEOMETRY ");
    }
}

// ---- Skip_SG_BBT_MPF -------------------------------------------------------

class SgBbtMpf : public SgBbt {
protected:
    // Both ends are inclusive and length counts the data blocks; what remains is spare. {0, 9, 8}
    // has ten blocks, eight for data and two to replace bad ones.
    struct Part {
        u32 start, end, length;
    };
    // Writes all sixteen partitions, the unused ones as kNone, kNone, 0, because Init demands the
    // settings of unused partitions as well. This also wipes the layout of an earlier call.
    void SetParts(const std::vector<Part>& parts)
    {
        for (u32 i = 0; i < 16; ++i) {
            const std::string p = "QMP Partition " + std::to_string(i + 1) + " ";
            const Part q = i < parts.size() ? parts[i] : Part{kNone, kNone, 0};
            host->SetValue(p + "Start", q.start);
            host->SetValue(p + "End", q.end);
            host->SetValue(p + "Length", q.length);
            host->SetValue(p + "Attribute", 0);
        }
    }
};

TEST_F(SgBbtMpf, PartitionsSkipInsideAndTablesTakeTheTop)
{
    SetParts({{0, 9, 8}, {10, 29, 15}, {40, 63, 20}});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(244).failed());
    // Only the partitions' data and the two table blocks are programmed.
    std::set<u32> want = Range(0, 7);
    for (u32 b : Range(10, 24))
        want.insert(b);
    for (u32 b : Range(40, 59))
        want.insert(b);
    want.insert(62);
    want.insert(63);
    EXPECT_EQ(Enabled(64), want);

    MarkBad(bench, 0, 2, 48);
    MarkBad(bench, 0, 12, 48);
    // Blocks 5, 6 and 7 leave seven good blocks in 0 to 9 for eight data blocks. Logical 5 goes to
    // 8, 6 to 9 and 7 to 10, the first block of the next partition.
    MarkBad(bench, 1, 0 + 5, 48);
    MarkBad(bench, 1, 6, 48);
    MarkBad(bench, 1, 7, 48);  // three bad blocks, two spares: shortage
    MarkBad(bench, 3, 63, 48);
    ASSERT_FALSE(bench.PowerUp().failed());
    // The log counts partitions from 0 but DUTs from 1.
    EXPECT_TRUE(LogHas("Not enough blocks in partition 0 on DUT3 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);

    EXPECT_EQ(bench.Translate(2), (Phys{3, 2, 2, 2}));
    // Each partition starts afresh at its own start block: the bad block 2 on DUT 1 does not shift
    // logical 10.
    EXPECT_EQ(bench.Translate(10), (Phys{10, 10, 10, 10}));
    EXPECT_EQ(bench.Translate(12), (Phys{13, 12, 12, 12}));
    // The shortage still maps the partition past its end.
    EXPECT_EQ(bench.Translate(7)[1], 10u);
    EXPECT_EQ(bench.Translate(30), (Phys{kNone, kNone, kNone, kNone}));
    // The table placement overrides the partition map.
    EXPECT_EQ(bench.Translate(63), (Phys{63, 63, 63, 62}));
    EXPECT_EQ(bench.Translate(62), (Phys{62, 62, 62, 61}));
    // On DUT 4 logical 61 and the second table copy both map to block 61. Logical 61 is not among
    // the enabled blocks, so only the table is programmed there.
    EXPECT_EQ(bench.Translate(61), (Phys{61, 61, 61, 61}));
    auto* s = static_cast<BBMgr_SG_BBT*>(bench.Scheme());
    EXPECT_EQ(BadCells(s->TablePage(3, 1), 64), (std::set<u32>{63}));
}

TEST_F(SgBbtMpf, PartitionSettingErrors)
{
    struct Case {
        std::vector<Part> parts;
        bool at_init;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {{{0, 65, 10}}, true, 553, "Partition End Address exceeds device size."},
        {{{70, 10, 10}}, true, 553, "Partition Start Address is invalid value."},
        {{{50, 63, 20}}, true, 553, "Partition Length is invalid value."},
        {{{0x80000000u, 10, 1}}, true, 553, "Partition Start Address is invalid value."},
        // An end at the device size passes the set-up but not the map.
        {{{0, 64, 10}}, false, 32, "assert failed: endPart<m_dev_blocks"},
    };
    // The flag at_init tells which call must refuse. In the last case Init has to succeed first,
    // then r takes the power-up's result, so the same checks serve both kinds.
    for (const Case& c : cases) {
        SetParts(c.parts);
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        auto r = bench.Init(244);
        if (!c.at_init) {
            ASSERT_FALSE(r.failed()) << c.text;
            r = bench.PowerUp();
        }
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(r.error->text, c.text);
    }
    // An unused partition still needs all four settings.
    SetParts({{0, 9, 8}});
    host->RemoveSetting("QMP Partition 5 Attribute");
    testsupport::SchemeBench bench(*host, Small());
    EXPECT_EQ(ErrorText(bench.Init(244)), "Missing parameter: QMP Partition 5 Attribute");
}

}  // namespace
