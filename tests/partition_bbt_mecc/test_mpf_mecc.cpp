// "MPF MECC" (id 234): the table pages that a job on four sockets leaves on
// the devices, compared byte for byte with pages built here from each
// socket's bad blocks and a table code written from its definition; the
// tables read back by a second power-up of the same devices; the code's
// known answers; the table's own block marked bad in a table read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition_bbt/BBMgr_MPF_MECC.h"
#include "host_fixture.h"
#include "job_bench.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::ImagePage;
using testsupport::LoggedContaining;

namespace {

using namespace jobbench;
using nandjob::SettingSpec;

constexpr u32 kMecc = 234;

unsigned Parity(unsigned v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// The table code from its definition: column bits from the XOR of the 512
// bytes, line bits from the rows' parities taken by row-address bit, each
// word complemented, the word of the rows with the bit set first.
Bytes RefCode(const std::uint8_t* d)
{
    unsigned x = 0;
    for (int i = 0; i < 512; ++i)
        x ^= d[i];
    unsigned w1 = Parity(x & 0x55) + 2 * Parity(x & 0x33) + 4 * Parity(x & 0x0F);
    unsigned w2 = Parity(x & 0xAA) + 2 * Parity(x & 0xCC) + 4 * Parity(x & 0xF0);
    for (int k = 0; k <= 8; ++k) {
        unsigned a = 0, b = 0;
        for (int i = 0; i < 512; ++i)
            ((i >> k) & 1 ? b : a) ^= Parity(d[i]);
        w1 += a << (k + 3);
        w2 += b << (k + 3);
    }
    return {std::uint8_t(~(w2 >> 8)), std::uint8_t(~w2), std::uint8_t(~(w1 >> 8)), std::uint8_t(~w1)};
}

TEST(MeccCode, KnownAnswers)
{
    struct Case {
        std::uint8_t fill;
        int at;  // -1: no byte changed
        std::uint8_t value;
        Bytes code;
    } cases[] = {
        {0x00, -1, 0, {0xFF, 0xFF, 0xFF, 0xFF}},   {0xFF, -1, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x00, 0, 0x01, {0xFF, 0xFF, 0xF0, 0x00}}, {0x00, 511, 0x80, {0xF0, 0x00, 0xFF, 0xFF}},
        {0x00, 5, 0x10, {0xFF, 0xD3, 0xF0, 0x2C}},
    };
    for (const Case& c : cases) {
        Bytes data(512, c.fill);
        if (c.at >= 0)
            data[c.at] = c.value;
        Bytes code(4);
        BBMgr_MPF_MECC::ComputeECC_V1(data.data(), code.data());
        EXPECT_EQ(code, c.code) << c.at;
        EXPECT_EQ(RefCode(data.data()), c.code) << c.at;
    }
}

// The table page of a socket as the product reads it: 0xFF but for the
// signature and version, the two-bit cells of the bad blocks (byte i at i,
// from 512 on at i + 16) and the code of each of the first two sectors at
// its offset 519.
Bytes ExpectedTable(bool main, const std::vector<u32>& bad)
{
    Bytes p(kPageBytes, 0xFF);
    std::memcpy(&p[512], main ? "Bbt0\x01" : "1tbB\x01", 5);
    for (u32 b : bad) {
        const u32 i = b / 4;
        p[i < 512 ? i : i + 16] &= std::uint8_t(~(3u << (2 * (b % 4))));
    }
    for (u32 sector = 0; sector < 2; ++sector) {
        const Bytes code = RefCode(&p[528 * sector]);
        std::copy(code.begin(), code.end(), p.begin() + 528 * sector + 519);
    }
    return p;
}

// Partition 1: blocks 0..39 with 30 image blocks; partition 2: the top 24
// blocks, whose two image blocks are the table blocks.
std::vector<SettingSpec> Settings(u32 detection)
{
    std::vector<SettingSpec> v = {{"Disable Super-Boost", 1u}, {"bad block detection", detection}};
    const std::vector<SettingSpec> parts = QmpPartitions({{0, 39, 30}, {1000, 1023, 2}});
    v.insert(v.end(), parts.begin(), parts.end());
    return v;
}

// Socket 1: a run in partition 1; socket 2: the last block, where its
// table would lie; socket 3: the block of the mirror; socket 4: one in
// each partition.
const BadBySocket kBad = {{{3, 4}, {1023}, {1022}, {20, 1000}}};
// Physical main and mirror table blocks by socket.
const u32 kMain[4] = {1023, 1022, 1023, 1023};
const u32 kMirror[4] = {1022, 1021, 1021, 1022};

TEST(MeccJob, TablesOnFourSocketsAndTheirReadBack)
{
    // The whole device's image, so that the mirror's logical block is in
    // the job; only the partitions' image blocks are programmed.
    nandjob::Runner first(Job(kMecc, kBad, 1024, Settings(2)));
    const nandjob::JobReport r = first.Run();
    ExpectAllPassed(r);
    EXPECT_TRUE(LoggedContaining(r.event_log, "BBMgr_MPF_MECC was built on"));
    EXPECT_TRUE(LoggedContaining(r.event_log, "SKT:4, Blocks mapped 1000 --> 1000"));
    for (int socket = 1; socket <= 4; ++socket) {
        sim::Programmer& prog = first.programmer();
        const int dut = DutIndex(socket);
        const auto& bad = kBad[socket - 1];
        EXPECT_EQ(prog.ReadPage(dut, kMain[socket - 1], 0), ExpectedTable(true, bad)) << socket;
        EXPECT_EQ(prog.ReadPage(dut, kMirror[socket - 1], 0), ExpectedTable(false, bad)) << socket;
    }
    // Socket 1's image block 3 lies past its run of bad blocks.
    const Bytes page = first.programmer().ReadPage(DutIndex(1), 5, 9);
    EXPECT_EQ(Slice(page, 0, 2048), Slice(ImagePage(first.image(), kImageLayout, 3, 9), 0, 2048));

    // The same devices powered up again, their bad blocks unmarked: the
    // bad blocks come from the tables, and the tables and image verify.
    BadBySocket none;
    nandjob::Runner second(Job(kMecc, none, 1024, Settings(1)), SameDevices(first, kBad));
    const nandjob::JobReport again = second.Run();
    ExpectAllPassed(again);
    EXPECT_TRUE(LoggedContaining(again.event_log, "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#0 Blk#:3fc Psize:800"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "BB-Signature found in device: 2  block: 1022  index: 2"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "BB-Signature found in device: 3  block: 1023  index: 3"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "Skt1 bad blocks= < 2> 3, 4,"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "Skt2 bad blocks= < 1> 1023,"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "Skt3 bad blocks= < 1> 1022,"));
    EXPECT_TRUE(LoggedContaining(again.event_log, "Skt4 bad blocks= < 2> 20, 1000,"));
}

class MeccBench : public testsupport::HostFixture {
protected:
    void SetParts()
    {
        for (u32 n = 1; n <= 16; ++n) {
            const std::string p = "QMP Partition " + std::to_string(n) + " ";
            host->SetValue(p + "Start", n == 1 ? 0 : n == 2 ? 1000 : 0xFFFFFFFF);
            host->SetValue(p + "End", n == 1 ? 39 : n == 2 ? 1023 : 0xFFFFFFFF);
            host->SetValue(p + "Length", n == 1 ? 30 : n == 2 ? 2 : 0);
        }
    }
    bool LogHas(const std::string& text) const
    {
        for (const auto& l : host->EventLog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(MeccBench, OwnBlockMarkedInTheTableReadBack)
{
    // A table in block 1023 that lists block 1023 itself and block 7.
    for (u32 level : {0u, 1u}) {
        SetUp();
        SetParts();
        host->SetValue("bad block detection", 1);
        host->SetValue("Debug Messages in Eventlog", level);
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0x1);
        const Bytes table = ExpectedTable(true, {7, 1023});
        bench.Device(0).Program(1023, 0, table.data(), kPageBytes);
        ASSERT_FALSE(bench.Init(kMecc).failed());
        for (u32 kind : {0u, 1u})
            host->BlockEnableSet(kind, 1023, 0);
        host->BlockEnableCommit();
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.BadBlockBytes()[7], 0x1) << level;
        EXPECT_EQ(bench.BadBlockBytes()[1023], 0x0) << level;
        EXPECT_EQ(LogHas("BBmark found: s:4 b:1023 i:3, Enabling Erase & Program for BBTABLE block."), level == 1);
        for (u32 kind : {0u, 1u})
            EXPECT_EQ(host->BlockEnableGet(kind, 1023) != 0, level == 1) << level << " kind " << kind;
    }
}

TEST_F(MeccBench, NoTablePagesWhenTablesAreOff)
{
    SetParts();
    host->SetValue("BBT Enabled", 1);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Init(kMecc).failed());
    bench.SetFactoryBad(0, 1001);
    ASSERT_FALSE(bench.PowerUp().failed());
    // The last partition maps forward from its start like the others.
    EXPECT_EQ(bench.Translate(1001)[0], 1002u);
    EXPECT_TRUE(host->BlockEnableGet(1, 1000));
    EXPECT_FALSE(host->BlockEnableGet(1, 1023));
    BadBlockMgr::DATA_MODE_E mode{};
    std::uint8_t* data[4] = {};
    ImagePageInfo window = bench.WholeImage();
    bench.Scheme()->PageDataGet(1023, 0, mode, data, window);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(data[0], window.beg_data_p + std::size_t(1023) * 64 * kPageBytes);
}

}  // namespace
