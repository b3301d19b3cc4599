// The partition schemes with on-device records on the scheme bench: every
// socket gets its own records (BTSS list and status pages in block 0, L5000
// signature and table pages in the top block, SONY main and mirror tables
// in the two highest good blocks), checked byte by byte against the record
// builders, the Parts' known bytes and the independent code checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition/btss_records.h"
#include "bbm/schemes/partition/l5000_bbt.h"
#include "bbm/schemes/partition/sony_bbt.h"
#include "host_fixture.h"
#include "ref_codes.h"
#include "scheme_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A partition's block range with both ends included, and the number of blocks that carry data. {0,
// 99, 90} covers 100 blocks, of which ten are left over to stand in for bad ones.
struct Part {
    uint32_t start, end, length;
};

// Runs a scheme on four sockets against a patterned image. A test sets the partitions and the bad
// blocks first, then calls Run or takes the steps one by one when it expects one of them to fail.
class TableBench : public testsupport::HostFixture {
protected:
    void SetUp() override
    {
        // The host must exist before the bench, which is built on a reference to it. TearDown goes
        // the other way round for the same reason.
        HostFixture::SetUp();
        testsupport::SchemeGeometry g;
        g.pages_per_blk = 4;  // a small image of the whole device
        bench = std::make_unique<testsupport::SchemeBench>(*host, g);
        bench->SetActiveDuts(0xF);
        bench->SetPatternImage(1024);
    }
    void TearDown() override
    {
        bench.reset();
        HostFixture::TearDown();
    }
    // Fills all 16 partition slots under names such as "QMP Partition 1 Start". Slots beyond the
    // given parts get 0xFFFFFFFF in each field, which marks them as unused. Only the BTSS tests
    // ask for the Attribute values.
    void SetParts(const char* prefix, const std::vector<Part>& parts, bool attributes = false)
    {
        for (unsigned i = 0; i < 16; ++i) {
            Part p = i < parts.size() ? parts[i] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            std::string base = std::string(prefix) + " Partition " + std::to_string(i + 1);
            host->SetValue(base + " Start", p.start);
            host->SetValue(base + " End", p.end);
            host->SetValue(base + " Length", p.length);
            if (attributes)
                host->SetValue(base + " Attribute", 0);
        }
    }
    void SetBad(int dut, std::vector<uint32_t> blocks)
    {
        for (uint32_t b : blocks)
            bench->SetFactoryBad(dut, b);
    }
    // Takes a scheme through Init, PowerUp and Program of the whole image. A failed ASSERT leaves
    // only this helper: the test is marked as failed, but its remaining checks still run.
    void Run(uint32_t id)
    {
        auto init = bench->Init(id);
        ASSERT_FALSE(init.failed()) << init.error->text;
        auto up = bench->PowerUp();
        ASSERT_FALSE(up.failed()) << up.error->text;
        auto prog = bench->Program(bench->WholeImage());
        ASSERT_FALSE(prog.failed()) << prog.error->text;
    }
    std::unique_ptr<testsupport::SchemeBench> bench;
};

// Factory bad-block marks sit in spare byte 0 of pages 0 and 1; record
// pages written over a bad block are not expected.
const std::vector<std::vector<uint32_t>> kBad = {{}, {37, 700}, {5}, {1, 2, 3}};

// ---- BTSS ------------------------------------------------------------------

TEST_F(TableBench, BtssRecordsPerSocketInBlock0)
{
    // Both partitions are larger than their data, by 10 and 24 blocks, so that every socket can
    // lose its bad blocks and still hold the image.
    SetParts("QMP", {{0, 99, 90}, {100, 1023, 900}}, true);
    // The scheme refuses a work space of 16896, as BtssSetupErrors shows; 17408 is accepted.
    host->SetWorkSpace(17408);
    for (int s = 0; s < 4; ++s)
        SetBad(s, kBad[s]);
    Run(237);

    for (int s = 0; s < 4; ++s) {
        auto& d = bench->Device(s);
        Bytes list(2176), stat(2176);
        btss::BuildListPage(list.data(), 2176, kBad[s].data(), uint32_t(kBad[s].size()));
        btss::BuildStatPage(stat.data(), 2176, uint32_t(kBad[s].size()));
        // With four pages per block, the three copies of the list and the status page fill block 0
        // completely.
        for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(d.Page(0, p), list) << "DUT " << s + 1 << " page " << p;
        EXPECT_EQ(d.Page(0, 3), stat) << "DUT " << s + 1;
        EXPECT_EQ(d.Page(0, 3)[5], kBad[s].size());
        // Block 0's record pages come from the scheme, everything else from
        // the image through the socket's map.
        EXPECT_EQ(d.Page(bench->Translate(10)[s], 2), bench->ImagePage(10, 2)) << s;
    }
    // DUT 2's list: count 2, blocks 37 and 700, then the CRC of those bytes.
    Bytes head = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x00, 0x25, 0x02, 0xBC};
    Bytes page = bench->Device(1).Page(0, 0);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 10), head);
    uint16_t crc = ref::Crc16Msb(head.data(), head.size(), 0x8005, 0x4F4E);
    // The CRC follows the ten list bytes directly and is stored low byte first.
    EXPECT_EQ(page[10] | (page[11] << 8), crc);

    // Programming is on for block 0 and the partitions' data only.
    EXPECT_TRUE(host->BlockEnabled(1, 0));
    // Partition 1 has 90 data blocks from 0, so 89 is its last and 90 is off, although the range
    // runs to 99. Partition 2 has 900 from 100, which ends at 999.
    EXPECT_TRUE(host->BlockEnabled(1, 89));
    EXPECT_FALSE(host->BlockEnabled(1, 90));
    EXPECT_TRUE(host->BlockEnabled(1, 999));
    EXPECT_FALSE(host->BlockEnabled(1, 1000));
}

TEST_F(TableBench, BtssSetupErrors)
{
    // Each refused row breaks one rule: too little work space, an end beyond the device, a start
    // beyond the end, and a length larger than the range. The range 1000 to 1023 holds 24 blocks,
    // so a length of 30 fails and 24 passes. Code 0 with a null text means accepted.
    struct Case {
        std::vector<Part> parts;
        uint32_t work_space;
        uint32_t code;
        const char* text;
    } cases[] = {
        {{{0, 99, 90}}, 16896, 545, "Work Space not large enough, check Database !!!"},
        {{{0x80000000, 0x80000000, 1}}, 17408, 553, "Partition End Address exceeds device size."},
        {{{0x80000000, 99, 1}}, 17408, 553, "Partition Start Address is invalid value."},
        {{{1000, 1023, 30}}, 17408, 553, "Partition Length is invalid value."},
        {{{1000, 1023, 24}}, 17408, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Every row gets a new host and bench, so that values or an error from one row cannot
        // affect the next.
        SetUp();
        SetParts("QMP", c.parts, true);
        host->SetWorkSpace(c.work_space);
        auto init = bench->Init(237);
        if (!c.text) {
            EXPECT_FALSE(init.failed());
        } else {
            ASSERT_TRUE(init.failed()) << c.text;
            EXPECT_EQ(init.error->code, c.code);
            EXPECT_EQ(init.error->text, c.text);
        }
        TearDown();
    }
}

// ---- L5000 -----------------------------------------------------------------

TEST_F(TableBench, L5000TablesInTheTopGoodBlock)
{
    // Partition 2 ends at 1022, which keeps block 1023 free for the tables.
    SetParts("SMP", {{0, 99, 90}, {100, 1022, 900}});
    const std::vector<std::vector<uint32_t>> bad = {{}, {5, 256}, {1023}, {1022, 1023}};
    for (int s = 0; s < 4; ++s)
        SetBad(s, bad[s]);
    Run(117);

    Bytes sig(2176);
    l5000::BuildSignaturePage(sig.data(), 2176);
    // The highest good block of each socket: 1023 for the first two, 1022 where only 1023 is bad,
    // and 1021 where both of the top two are.
    const uint32_t top[4] = {1023, 1023, 1022, 1021};
    for (int s = 0; s < 4; ++s) {
        // The map sends image block 1023 to the table block, so the tables follow it down when top
        // blocks are bad.
        EXPECT_EQ(bench->Translate(1023)[s], top[s]);
        auto& d = bench->Device(s);
        EXPECT_EQ(d.Page(top[s], 0), sig) << s;
        Bytes table = d.Page(top[s], 1);
        for (uint32_t b = 0; b < 1024; ++b) {
            bool is_bad = std::count(bad[s].begin(), bad[s].end(), b) != 0;
            // A block has two bytes, and seven code bytes follow every 256 blocks. Block 256 is
            // therefore at 519, not 512. The first byte stays 0xFF for good and bad blocks alike;
            // the second tells them apart.
            uint32_t at = 519 * (b / 256) + 2 * (b % 256);
            ASSERT_EQ(table[at], 0xFF);
            ASSERT_EQ(table[at + 1], is_bad ? 0x3F : 0xFF) << "DUT " << s + 1 << " block " << b;
        }
        static const ref::Field gf(13, 0x201B);
        for (int k = 0; k < 4; ++k) {
            auto cw = ref::Codeword(&table[519 * k], 512, &table[519 * k + 512], 52);
            EXPECT_TRUE(ref::SyndromesZero(gf, cw, 8)) << k;
        }
        // The tail holds nothing that depends on the bad blocks, so its code is the same on every
        // socket and equals that of an empty table.
        EXPECT_EQ(Bytes(&table[2105], &table[2112]), (Bytes{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
        EXPECT_EQ(d.Page(top[s], 2), bench->ImagePage(1023, 2));  // the rest of the block is the image's
    }
    // DUT 2 has blocks 5 and 256 bad: 2 * 5 + 1 = 11 in sector 0, and 519 + 1 = 520 in sector 1.
    EXPECT_EQ(bench->Device(1).Page(1023, 1)[11], 0x3F);
    EXPECT_EQ(bench->Device(1).Page(1023, 1)[520], 0x3F);
}

TEST_F(TableBench, L5000FourBadBlocksInARow)
{
    SetParts("SMP", {{0, 1022, 900}});
    // Four neighbours on one socket, and on the next three with a gap before the fourth. Only the
    // first may raise the message.
    SetBad(1, {100, 101, 102, 103});
    SetBad(2, {100, 101, 102, 104});
    ASSERT_FALSE(bench->Init(117).failed());
    // Under this policy the fault on one socket makes the whole power-up fail. The next test
    // leaves the policy alone, and there the operation succeeds.
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    auto up = bench->PowerUp();
    ASSERT_TRUE(up.failed());
    const auto& log = host->EventLog();
    // The log counts sockets from the other end: DUT index 1 appears as SKT 3, index 2 as SKT 2
    // and index 0 as SKT 4.
    EXPECT_EQ(std::count(log.begin(), log.end(), "There are 4 bad blocks straight on SKT 3 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "There are 4 bad blocks straight on SKT 2 \n"), 0);
}

TEST_F(TableBench, L5000NoGoodBlockAmongTheTopFour)
{
    SetParts("SMP", {{0, 999, 900}});
    // These four blocks are also neighbours, so both messages are expected, once each. The
    // partition ends at 999, well below them.
    SetBad(0, {1020, 1021, 1022, 1023});
    ASSERT_FALSE(bench->Init(117).failed());
    auto up = bench->PowerUp();  // the host goes on with the other sockets
    ASSERT_FALSE(up.failed());
    const auto& log = host->EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "There are 4 bad blocks straight on SKT 4 \n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "There is no block for the bad block table on SKT 4. \n"), 1);
    // The map still goes down to the next good block, 1019, although the socket has been reported
    // as having no block for its table.
    EXPECT_EQ(bench->Translate(1023)[0], 1019u);
}

// ---- SONY ------------------------------------------------------------------

TEST_F(TableBench, SonyMainAndMirrorTablesPerSocket)
{
    SetParts("QMP", {{0, 99, 90}, {100, 1021, 900}});
    const std::vector<std::vector<uint32_t>> bad = {{}, {5, 1023}, {1021, 1022, 1023}, {1022}};
    for (int s = 0; s < 4; ++s)
        SetBad(s, bad[s]);
    Run(308);

    // The main table takes the highest good block and the mirror the next good one below it. With
    // only 1022 bad, the main table stays at 1023 and the mirror skips to 1021. With the top three
    // bad they move to 1020 and 1019, inside the range of partition 2 but above its data blocks.
    const uint32_t main_at[4] = {1023, 1022, 1020, 1023};
    const uint32_t mirror_at[4] = {1022, 1021, 1019, 1021};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(bench->Translate(1023)[s], main_at[s]) << s;
        EXPECT_EQ(bench->Translate(1022)[s], mirror_at[s]) << s;
        for (bool mirror : {false, true}) {
            // The expected page is built in the order blank table, marks, spare, since the code in
            // the spare covers the marks.
            Bytes want(2176);
            sony::BuildBlankTable(want.data(), 2176, mirror);
            for (uint32_t b : bad[s])
                sony::MarkBad(want.data(), b);
            sony::MakeSpare(want.data(), 1024);
            auto& d = bench->Device(s);
            uint32_t at = mirror ? mirror_at[s] : main_at[s];
            EXPECT_EQ(d.Page(at, 0), want) << "DUT " << s + 1 << (mirror ? " mirror" : " main");
            // Only page 0 of a table block is written. In the L5000 table block, the later pages
            // take the image's data instead.
            EXPECT_FALSE(d.Programmed(at, 1));
        }
    }
    Bytes t = bench->Device(1).Page(1022, 0);
    // Block 5 is byte 1, bits 2-3, and block 1023 is byte 255, bits 6-7; cleared, they leave 0xF3
    // and 0x3F.
    EXPECT_EQ(t[1], 0xF3);
    EXPECT_EQ(t[255], 0x3F);
    EXPECT_EQ(Bytes(&t[512], &t[522]), (Bytes{0x1E, 0xEA, 0xFF, 0xD7, 0x4C, 0x10, 0x60, 0x94, 0x9F, 0x76}));
    // Byte 522 holds 0x01 and the four marker letters follow it. The mirror has them in reverse
    // order, which tells the two tables apart.
    EXPECT_EQ(std::string(&t[523], &t[527]), "Bbt0");
    Bytes m = bench->Device(1).Page(1021, 0);
    EXPECT_EQ(std::string(&m[523], &m[527]), "1tbB");
    // Data blocks follow the partitions' maps.
    EXPECT_EQ(bench->Device(1).Page(5 + 1, 2), bench->ImagePage(5, 2));
}

}  // namespace

namespace {

// On a 16-bit bus the table pages are stored with the two bytes of every
// bus word exchanged, after their codes are computed.
class WideTableBench : public testsupport::HostFixture {
protected:
    // Page and spare sizes count 16-bit words here: (1024 + 64) * 2 = 2176, so the record builders
    // still get the same page length in bytes.
    void SetUp() override
    {
        HostFixture::SetUp();
        testsupport::SchemeGeometry g;
        g.pages_per_blk = 4;
        g.dev_width = 16;
        g.page_size = 1024;
        g.spare_sz = 64;
        bench = std::make_unique<testsupport::SchemeBench>(*host, g);
        bench->SetActiveDuts(0xF);
        bench->SetPatternImage(1024);
        // Both prefixes are filled because L5000 reads SMP and SONY reads QMP. Slot 1 covers
        // blocks 0 to 99 with 90 of data; the other slots are unused.
        for (unsigned i = 0; i < 16; ++i)
            for (const char* prefix : {"SMP", "QMP"}) {
                std::string base = std::string(prefix) + " Partition " + std::to_string(i + 1);
                uint32_t v = i == 0 ? 0 : 0xFFFFFFFF;
                host->SetValue(base + " Start", v);
                host->SetValue(base + " End", i == 0 ? 99 : v);
                host->SetValue(base + " Length", i == 0 ? 90 : v);
            }
    }
    void TearDown() override
    {
        bench.reset();
        HostFixture::TearDown();
    }
    std::unique_ptr<testsupport::SchemeBench> bench;
};

TEST_F(WideTableBench, L5000AndSonyPagesAreWordSwapped)
{
    bench->SetFactoryBad(0, 5);
    const uint32_t bad[] = {5};
    ASSERT_FALSE(bench->Init(117).failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    Bytes sig(2176), table(2176);
    l5000::BuildSignaturePage(sig.data(), 2176);
    l5000::BuildTablePage(table.data(), 2176, bad, 1);
    // The expected pages are finished, codes included, before their bytes are exchanged. Swapping
    // first would yield codes over the wrong byte order.
    for (Bytes* p : {&sig, &table})
        for (size_t i = 0; i < p->size(); i += 2)
            std::swap((*p)[i], (*p)[i + 1]);
    Bytes got = bench->Device(0).Page(1023, 0);
    EXPECT_EQ(got, sig);
    EXPECT_EQ(got[2], 0x00);  // data byte 3 moves to byte 2
    // Both bytes of each of these words are equal, so the exchange leaves them as they were. Byte
    // 3 above is the one that proves the swap.
    EXPECT_EQ(Bytes(&got[28], &got[32]), (Bytes{0xBB, 0xBB, 0xAC, 0xAC}));
    EXPECT_EQ(bench->Device(0).Page(1023, 1), table);
    // A second Initialize keeps the signature page as it is.
    ASSERT_FALSE(host->RunOperation([&] {
                         bench->Scheme()->Initialize();
                         return 0;
                     })
                     .failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    // After the device is cleared, the bad block is set again so that the second pass starts from
    // the same state as the first.
    bench->Device(0).Clear();
    bench->SetFactoryBad(0, 5);
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    // Were the signature page exchanged once more by the second Initialize, its bytes would be
    // back in plain order and the zero would be at byte 3 instead of 2.
    EXPECT_EQ(bench->Device(0).Page(1023, 0), sig);
    // Ends the L5000 scheme before the same bench is given the SONY one.
    bench->Destroy();

    bench->Device(0).Clear();
    bench->SetFactoryBad(0, 5);
    ASSERT_FALSE(bench->Init(308).failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    Bytes main(2176);
    sony::BuildBlankTable(main.data(), 2176, false);
    sony::MarkBad(main.data(), 5);
    sony::MakeSpare(main.data(), 1024);
    for (size_t i = 0; i < main.size(); i += 2)
        std::swap(main[i], main[i + 1]);
    EXPECT_EQ(bench->Device(0).Page(1023, 0), main);
}

}  // namespace
