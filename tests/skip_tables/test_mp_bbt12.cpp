// "MP BBT with 12BitECC" (id 302): production jobs on four sockets with an
// image that fills the device, each socket's device read back whole and
// compared with the layout (partition 3 skipped with its block pairs,
// partition 4 replaced from the pool, the table page of each socket with
// its four BCH sectors checked by a syndrome decoder written here, nothing
// else programmed); the programmed devices powered up again find their
// bad blocks through the scheme's own page checks and verify.  The scheme's
// set-up and refusals on a bench.
#include "bbm/schemes/skip_tables/BBMgr_MP_BBT_with_12BitECC.h"
#include "skiptab_check.h"
#include "table_job.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using namespace tablejob;
using nandjob::Operation;
using skiptab_test::AppendMsbBits;
using skiptab_test::Gf13Codeword;

constexpr u32 kId = 302;
constexpr u32 kPool = 51;  // 5 % of 1024 blocks
constexpr u32 kUnused = 0xFFFFFFFFu;

struct Part {
    u32 start, end, length;  // End exclusive
};

// "MP BBT Totoal Partition:" and partitions 2 .. n + 1.
std::vector<nandjob::SettingSpec> Partitions(const std::vector<Part>& parts)
{
    std::vector<nandjob::SettingSpec> v = {{"MP BBT Totoal Partition:", u32(parts.size() + 2)}};
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string p = "MP BBT Partition " + std::to_string(i + 2) + " ";
        v.push_back({p + "Attribute", 0u});
        v.push_back({p + "Start", parts[i].start});
        v.push_back({p + "End", parts[i].end});
        v.push_back({p + "Length", parts[i].length});
    }
    return v;
}

// Boot blocks 0..2, partition 3 (data 3..252 after the blocks below it),
// partition 4 (data 300..799) and partition 5 reaching the pool.
const std::vector<Part> kParts = {{0, 3, 3}, {3, 300, 250}, {300, 900, 500}, {900, 973, 0}};

// The table page as the Part lays it out, the code bytes aside: entries of
// four little-endian u16 in four 538-byte sectors, the signature at 512.
Bytes TableBytes(const std::vector<std::array<u32, 2>>& replaced, const std::vector<u32>& pool)
{
    Bytes t(4 * 512, 0xFF);
    u32 e = 0;
    auto put = [&](u32 a, u32 b, u32 c, u32 d) {
        const u32 f[4] = {a, b, c, d};
        for (u32 i = 0; i < 4; ++i) {
            t[8 * e + 2 * i] = u8(f[i]);
            t[8 * e + 2 * i + 1] = u8(f[i] >> 8);
        }
        ++e;
    };
    for (const auto& r : replaced)
        put(0x0000, r[0], 0x0000, r[1]);
    for (std::size_t i = replaced.size(); i < pool.size(); ++i)
        put(0xEEEE, 0xFFFE, 0x0000, pool[i]);
    Bytes page(kPageBytes, 0xFF);
    for (u32 k = 0; k < 4; ++k)
        std::copy(t.begin() + 512 * k, t.begin() + 512 * (k + 1), page.begin() + 538 * k);
    page[512] = page[513] = 0xBB;
    return page;
}

// Page 0 of a table block: the layout, and every sector a codeword of the
// t = 12 code (518 bytes, then 156 parity bits and four 0 bits).  Other
// pages erased.
PageCheck TableBlock(Bytes want)
{
    return [want](u32 page, const Bytes& got) {
        if (page != 0)
            return std::all_of(got.begin(), got.end(), [](u8 v) { return v == 0xFF; });
        for (u32 k = 0; k < 4; ++k) {
            const u8* sec = &got[538 * k];
            if (sec[518 + 19] & 0x0F)
                return false;
            std::vector<int> bits;
            AppendMsbBits(bits, sec, 518 + 20);
            bits.resize(bits.size() - 4);
            if (!Gf13Codeword(bits, 12))
                return false;
        }
        Bytes masked = got;
        for (u32 k = 0; k < 4; ++k)
            std::fill_n(masked.begin() + 538 * k + 518, 20, 0xFF);
        return masked == want;
    };
}

// The pool: the 51 highest good blocks, highest first.
std::vector<u32> Pool(const std::set<u32>& bad)
{
    std::vector<u32> p;
    for (u32 i = 0; i < kPool; ++i)
        p.push_back(GoodDown(bad, kBlocks - 1, i));
    return p;
}

// The data blocks of the job's image: boot, both partitions' ends, blocks
// in the gaps (never programmed); none past the program area (block 973
// on), which the runner refuses.  No image
// block has 0x00 at byte 512 of page 0 or 1 (blocks 0, 181, 256, ...),
// where the scheme's page check would find it bad when the devices come
// back.
const std::set<u32> kData = [] {
    std::set<u32> s = Blocks(1, 20);
    for (u32 b : {100u, 250u, 251u, 252u, 253u, 449u, 450u, 451u, 799u, 800u, 950u, 972u})
        s.insert(b);
    for (u32 b : Blocks(305, 312))
        s.insert(b);
    return s;
}();

bool Programmed(u32 l)
{
    return (l < 253 || (l >= 300 && l < 800)) && l != 1 && l != 2;
}

Job StandardJob(const Lists& bad)
{
    Job job;
    job.scheme = kId;
    job.settings = Partitions(kParts);
    job.settings.push_back({"bad block detection", 2u});
    job.settings.push_back({"Disable Super-Boost", 1u});
    job.bad = bad;
    job.data_blocks = kData;
    job.zero_mark_pages = true;
    return job;
}

std::size_t Count(const TableRun& run, const std::string& text)
{
    return std::size_t(std::count_if(run.report.event_log.begin(), run.report.event_log.end(),
                                     [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(MpBbt12Job, FourSocketsLaidOutAndFoundAgain)
{
    // Socket 1: the pair (7, 8) on bad blocks 8, 9, the last block (the
    // pool moves down a block); socket 2: a partition 4 block and a pool
    // block; socket 3: none; socket 4: partition 3 and 4 blocks, the last.
    const Lists bad = {{{8, 9, 1023}, {310, 1000}, {}, {5, 450, 1023}}};
    const Job job = StandardJob(bad);
    TableRun run(job);
    ASSERT_EQ(run.Errors(), "");
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_TRUE(run.Passed(socket)) << socket;
    run.ExpectFactoryLists();
    // Fresh devices carry no table signature: the first power-up falls
    // back to the factory marks; the second finds the tables and takes the
    // scheme's own page checks.
    EXPECT_EQ(Count(run, "Use BBMARK_DEFAULT BB mark style As error met"), 1u);

    // Partition 3 from block 0 (socket 1: logical 7 and 8 on 10 and 11,
    // block 7 left out; socket 4: one block up from 5); partition 4 in
    // place, its bad blocks on the first pool blocks.
    const std::map<u32, u32> replaced[4] = {{}, {{310, 1023}}, {}, {{450, 1022}}};
    auto where = [&](int socket, u32 l) {
        if (l < 300) {
            if (socket == 1)
                return l < 7 ? l : l + 3;
            return GoodUp(bad[socket - 1], 0, l);
        }
        const auto r = replaced[socket - 1].find(l);
        return r == replaced[socket - 1].end() ? l : r->second;
    };
    EXPECT_EQ(where(1, 9), 12u);
    EXPECT_EQ(where(1, 10), 13u);
    for (int socket = 1; socket <= 4; ++socket) {
        Layout layout;
        for (u32 l : kData)
            if (Programmed(l))
                layout[where(socket, l)] = ImageBlock(job, l);
        std::vector<std::array<u32, 2>> rep;
        for (const auto& [b, r] : replaced[socket - 1])
            rep.push_back({b, r});
        const std::vector<u32> pool = Pool(bad[socket - 1]);
        EXPECT_EQ(pool.front(), socket == 1 || socket == 4 ? 1022u : 1023u);
        EXPECT_EQ(pool.back(), socket == 3 ? 973u : 972u);
        const Bytes want = TableBytes(rep, pool);
        layout[1] = TableBlock(want);
        layout[2] = TableBlock(want);
        run.ExpectDevice(socket, layout);
    }
    // The free entries of a socket without bad blocks, as stored.
    const Bytes t = run.Page(3, 1, 0);
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 8), (Bytes{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xFF, 0x03}));
    EXPECT_EQ(Bytes(t.begin() + 400, t.begin() + 408), (Bytes{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xCD, 0x03}));
    EXPECT_EQ(Bytes(t.begin() + 408, t.begin() + 512), Bytes(104, 0xFF));
}

TEST(MpBbt12Job, SocketWithABadTableBlockIsLeftAlone)
{
    Job job = StandardJob({{{1023}, {2}, {}, {}}});
    job.data_blocks = Blocks(1, 10);
    job.image_blocks = 12;
    job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Verify};
    TableRun run(job);
    ASSERT_EQ(run.Errors(), "");
    EXPECT_TRUE(LoggedContaining(run.report.event_log, "Block 2 is bad on DUT2: blocks 0 to 2 must be good"));
    EXPECT_FALSE(run.Passed(2));
    for (int socket : {1, 3, 4}) {
        EXPECT_TRUE(run.Passed(socket)) << socket;
        Layout layout;
        for (u32 l : Blocks(3, 10))
            layout[l] = ImageBlock(job, l);
        const Bytes want = TableBytes({}, Pool(job.bad[socket - 1]));
        layout[1] = TableBlock(want);
        layout[2] = TableBlock(want);
        run.ExpectDevice(socket, layout);
    }
    run.ExpectDevice(2, {});  // nothing programmed
    EXPECT_FALSE(LoggedContaining(run.report.event_log, "Write guard:"));
}

// With "bad block detection" 1 the table is the only source of the bad
// blocks: fresh devices have none, and the power-up says so.
TEST(MpBbt12Job, DetectionOneRefusesFreshDevicesNamingTheReason)
{
    Job job = StandardJob({{{}, {}, {}, {}}});
    for (auto& s : job.settings)
        if (s.name == "bad block detection")
            s.value = 1u;
    job.data_blocks = Blocks(3, 10);
    job.image_blocks = 12;
    job.operations = {Operation::PowerUp, Operation::Program};
    TableRun run(job);
    EXPECT_NE(run.Errors().find("power-up: 553 No bad block table on the devices (0xBB 0xBB at bytes 512 and 513 of "
                                "page 0 of blocks 1 and 2): \"bad block detection\" = 1 serves devices programmed "
                                "before only; fresh devices need 0."),
              std::string::npos)
        << run.Errors();
}

// ---- set-up on a bench -------------------------------------------------------

class MpBbt12 : public skiptab_test::Bench {
protected:
    void SetParts(const std::vector<Part>& parts)
    {
        for (const auto& s : Partitions(parts))
            host->SetValue(s.name, std::get<u32>(s.value));
    }
};

TEST_F(MpBbt12, PoolAndProgramEnables)
{
    SetParts(kParts);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 973u);
    EXPECT_EQ(bench.Scheme()->NumBlocksReadGet(), 973u);
    std::set<u32> on = Range(0, 252);
    for (u32 b : Range(300, 799))
        on.insert(b);
    for (u32 b : Range(973, 1023))
        on.insert(b);
    EXPECT_EQ(Enabled(1024), on);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(972), (skiptab_test::Phys{972, 972, 972, 972}));  // outside the partitions
}

// Partition 3's last data block must land inside it: three bad blocks
// among 20 blocks with 18 of data do not fit (the room of E - S - L + 1
// blocks would put logical 17 on block 20, partition 4's first).
TEST_F(MpBbt12, PartitionWithoutRoomEndsThePowerUp)
{
    SetParts({{kUnused, 0, 0}, {0, 20, 18}, {20, 100, 50}});
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(0, 3);
    bench.SetFactoryBad(0, 4);
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(1, 3);
    bench.SetFactoryBad(1, 4);
    EXPECT_EQ(ErrorText(bench.PowerUp()), "unexpected number or position of bad blocks see eventlog");
    EXPECT_TRUE(LogHas("Not enough blocks in partition 3 on DUT4"));
    EXPECT_FALSE(LogHas("on DUT3"));
}

// An image block outside partitions 3 and 4 stays on its own block; on a
// socket where that block is bad the socket is reported and gets nothing.
TEST_F(MpBbt12, ImageBlockOnABadBlockOutsideThePartitions)
{
    SetParts({{kUnused, 0, 0}, {0, 20, 10}, {20, 100, 50}});
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    bench.SetPatternImage(200);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(2, 150);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LogHas("Logical block 150 falls on bad block 150 on DUT2"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(bench.Device(2).ProgrammedBlocks(), std::set<u32>{150});  // its factory mark only
    EXPECT_TRUE(bench.Device(0).ProgrammedBlocks().count(150));
}

TEST_F(MpBbt12, RefusedSettingsAndGeometry)
{
    struct Case {
        std::vector<Part> parts;
        const char* text;
    };
    const Case cases[] = {
        {{{0, 3, 3}, {3, 300, 250}}, "MP BBT Totoal Partition: 4 is outside 5 .. 1026."},
        {{{0, 3, 3}, {3, 300, 250}, {300, 1025, 0}},
         "MP BBT Partition 4 exceeds device size: Start 300, End 1025, Length 0."},
        {{{0, 3, 4}, {3, 300, 250}, {300, 900, 0}},
         "MP BBT Partition 2 exceeds device size: Start 0, End 3, Length 4."},
        {{{0, 3, 3}, {3, 300, 250}, {300, 974, 0}},
         "MP BBT Partition 4 must be used and end below the replacement pool at block 973."},
        {{{0, 3, 3}, {kUnused, 0, 0}, {300, 900, 0}},
         "MP BBT Partition 3 must be used and end below the replacement pool at block 973."},
        {{{0, 3, 3}, {3, 300, 250}, {299, 900, 0}}, "MP BBT Partition 4 overlaps partition 3."},
    };
    for (const Case& c : cases) {
        SetParts(c.parts);
        testsupport::SchemeBench bench(*host);
        EXPECT_EQ(ErrorText(bench.Init(kId)), c.text);
    }
    SetParts(kParts);
    auto g = Small();
    g.spare_sz = 64;
    testsupport::SchemeBench small(*host, g);
    EXPECT_EQ(ErrorText(small.Init(kId)), "Current only support 2048+128 8bit.");
}

TEST(MpBbt12Code, SectorsAreCodewords)
{
    Bytes sec(518);
    for (unsigned seed : {0u, 1u, 7u}) {
        for (u32 i = 0; i < sec.size(); ++i)
            sec[i] = seed == 0 ? 0xFF : u8(i * seed * 29 + (i >> 4));
        u8 code[20];
        BBMgr_MP_BBT_with_12BitECC::SectorCode(sec.data(), code);
        std::vector<int> bits;
        AppendMsbBits(bits, sec.data(), sec.size());
        AppendMsbBits(bits, code, 20);
        EXPECT_EQ(bits.back() | bits[bits.size() - 2] | bits[bits.size() - 3] | bits[bits.size() - 4], 0);
        bits.resize(bits.size() - 4);
        EXPECT_TRUE(Gf13Codeword(bits, 12)) << seed;
        bits[100] ^= 1;
        EXPECT_FALSE(Gf13Codeword(bits, 12)) << seed;
    }
}

}  // namespace
