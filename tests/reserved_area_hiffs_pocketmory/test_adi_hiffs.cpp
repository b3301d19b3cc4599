// "ADI With HiFFS System" (id 163): the map pages a job on four sockets
// leaves in each socket's map blocks, compared byte for byte with pages
// built here from the socket's bad blocks (entries, checksum and a
// main-area code written from its definition); the same devices programmed
// again after a second power-up; the known answers of a 2048-block device;
// a map of two pages a copy; the boot-area check and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/reserved_area/BBMgr_HiFFS_ADI.h"
#include "job_bench.h"
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

namespace {

using namespace jobbench;
using nandjob::SettingSpec;
using testsupport::ImagePage;

constexpr u32 kAdi = 163;

unsigned BitParity(unsigned v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// The main-area code from its definition: LP(2j) / LP(2j + 1) the parity
// of the bytes whose address bit j is 0 / 1, CP0..CP5 the column
// parities, packed into three bytes as the spare area holds them,
// inverted.
Bytes RefMakeEcc(const std::uint8_t* d)
{
    unsigned lp[18] = {}, cp[6] = {};
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned par = BitParity(d[i]);
        for (unsigned j = 0; j < 9; ++j)
            lp[2 * j + ((i >> j) & 1)] ^= par;
        cp[0] ^= BitParity(d[i] & 0x55);
        cp[1] ^= BitParity(d[i] & 0xAA);
        cp[2] ^= BitParity(d[i] & 0x33);
        cp[3] ^= BitParity(d[i] & 0xCC);
        cp[4] ^= BitParity(d[i] & 0x0F);
        cp[5] ^= BitParity(d[i] & 0xF0);
    }
    auto pack = [](std::initializer_list<unsigned> msb_first) {
        unsigned v = 0;
        for (unsigned b : msb_first)
            v = (v << 1) | b;
        return std::uint8_t(~v);
    };
    return {pack({lp[11], lp[10], lp[9], lp[8], lp[7], lp[6], lp[5], lp[4]}),
            pack({cp[1], cp[0], lp[17], lp[16], lp[15], lp[14], lp[13], lp[12]}),
            pack({lp[3], lp[2], lp[1], lp[0], cp[5], cp[4], cp[3], cp[2]})};
}

TEST(AdiHiffsCode, KnownAnswersAndSpareLayout)
{
    struct Case {
        std::uint8_t fill;
        const char* head;
        Bytes code;
    } cases[] = {
        {0x00, "", {0xFF, 0xFF, 0xFF}},
        {0xFF, "", {0xFF, 0xFF, 0xFF}},
        {0x00, "\x01", {0xAA, 0xAA, 0xAA}},
        {0x00, "abc", {0xFF, 0x3F, 0xCC}},
    };
    for (const Case& c : cases) {
        Bytes main(512, c.fill);
        std::memcpy(main.data(), c.head, std::strlen(c.head));
        EXPECT_EQ(RefMakeEcc(main.data()), c.code) << c.head;
        Bytes spare(16);
        BBMgr_ADI_HiFFS::MapPageSpare(main.data(), spare.data());
        Bytes want(16, 0xFF);
        std::copy(c.code.begin(), c.code.end(), want.begin() + 8);
        want[14] = 0x00;
        EXPECT_EQ(spare, want) << c.head;
    }
}

// A map page as the file system reads it, built from the Part's layout:
// entries of the R reserved blocks from `first` on, 0xFFFFFFFF past them.
Bytes ExpectedMapPage(u32 page_bytes, u32 sequence, u32 index, const std::vector<u32>& entries)
{
    Bytes p(page_bytes, 0xFF);
    auto put = [&](u32 at, u32 v) {
        for (int k = 0; k < 4; ++k)
            p[at + k] = std::uint8_t(v >> (8 * k));
    };
    put(0, 0x5DB3C70E);
    put(4, sequence);
    put(8, index);
    for (u32 i = 0; i < 120; ++i)
        put(12 + 4 * i, 120 * index + i < entries.size() ? entries[120 * index + i] : 0xFFFFFFFF);
    std::fill(p.begin() + 492, p.begin() + 508, 0x00);
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w)
        sum += u32(p[4 * w]) | u32(p[4 * w + 1]) << 8 | u32(p[4 * w + 2]) << 16 | u32(p[4 * w + 3]) << 24;
    put(508, sum);
    const Bytes code = RefMakeEcc(p.data());
    std::copy(code.begin(), code.end(), p.begin() + 2048 + 8);
    p[2048 + 14] = 0x00;
    return p;
}

constexpr u32 kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBadEntry = 0x00FFFFF9;

// 22 entries (20 replacements and 2 map copies) for blocks 1002..1023 of
// this device: the given entries set, the rest free.
std::vector<u32> Entries(const std::map<u32, u32>& set)
{
    std::vector<u32> e(22, kFree);
    for (const auto& [block, v] : set)
        e[block - 1002] = v;
    return e;
}

std::vector<SettingSpec> Settings()
{
    return {{"HiFFS Version", 0u}, {"BootCode SizeBlock", 4u}};
}

// Socket 1: a boot-area block and a user block; socket 2: the lowest
// reserved block, where its first map copy would lie; socket 3: the last
// block; socket 4: a user block and the last block.
const BadBySocket kBad = {{{3, 17}, {1002}, {1023}, {20, 1023}}};

TEST(AdiHiffsJob, MapPagesOnFourSocketsAndASecondPowerUp)
{
    nandjob::Runner first(Job(kAdi, kBad, 30, Settings()));
    const nandjob::JobReport r = first.Run();
    ExpectAllPassed(r);

    struct Want {
        u32 map_blocks[2];
        std::vector<u32> entries;
    };
    const Want want[4] = {
        {{1002, 1003}, Entries({{1002, kMap}, {1003, kMap}, {1023, 17}})},
        {{1003, 1004}, Entries({{1002, kBadEntry}, {1003, kMap}, {1004, kMap}})},
        {{1002, 1003}, Entries({{1002, kMap}, {1003, kMap}, {1023, kBadEntry}})},
        {{1002, 1003}, Entries({{1002, kMap}, {1003, kMap}, {1022, 20}, {1023, kBadEntry}})},
    };
    sim::Programmer& prog = first.programmer();
    for (int socket = 1; socket <= 4; ++socket) {
        const int dut = DutIndex(socket);
        const Want& w = want[socket - 1];
        for (u32 copy = 0; copy < 2; ++copy) {
            EXPECT_EQ(prog.ReadPage(dut, w.map_blocks[copy], 0), ExpectedMapPage(kPageBytes, copy, 0, w.entries))
                << "socket " << socket << " copy " << copy;
            // The rest of a map copy is written erased.
            EXPECT_EQ(prog.ReadPage(dut, w.map_blocks[copy], 1), Bytes(kPageBytes, 0xFF));
        }
    }
    // Socket 1: boot block 3 on block 4, user block 17 on its replacement.
    const std::vector<std::uint8_t>& image = first.image();
    EXPECT_EQ(Slice(prog.ReadPage(DutIndex(1), 4, 0), 0, 2048), Slice(ImagePage(image, kImageLayout, 3, 0), 0, 2048));
    EXPECT_EQ(Slice(prog.ReadPage(DutIndex(1), 1023, 5), 0, 2048),
              Slice(ImagePage(image, kImageLayout, 17, 5), 0, 2048));
    EXPECT_EQ(Slice(prog.ReadPage(DutIndex(4), 1022, 0), 0, 2048),
              Slice(ImagePage(image, kImageLayout, 20, 0), 0, 2048));
    // The boot padding behind the boot code is left erased.
    for (u32 b = 4; b < 8; ++b)
        EXPECT_TRUE(prog.device(DutIndex(3))->PageErased(b, 0)) << b;

    // A second job on the same devices: powered up again, erased and
    // programmed, every socket holds what the first job left.
    nandjob::JobSpec again = Job(kAdi, {}, 30, Settings());
    using nandjob::Operation;
    again.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Verify,
                        Operation::PowerDown};
    nandjob::Runner second(again, SameDevices(first));
    ExpectAllPassed(second.Run());
    for (int socket = 1; socket <= 4; ++socket) {
        const int dut = DutIndex(socket);
        u32 differing = 0;
        for (u32 b = 0; b < 1024; ++b)
            for (u32 p = 0; p < 64; ++p)
                differing += prog.ReadPage(dut, b, p) != second.programmer().ReadPage(dut, b, p);
        EXPECT_EQ(differing, 0u) << "socket " << socket;
    }
}

class AdiHiffsBench : public testsupport::HostFixture {
protected:
    // Page 0 and the last map page of both copies as the scheme hands them
    // out, from DUT 1.
    Bytes MapPage(testsupport::SchemeBench& bench, u32 copy, u32 page)
    {
        auto* s = static_cast<BBMgr_ADI_HiFFS*>(bench.Scheme());
        BadBlockMgr::DATA_MODE_E mode{};
        std::uint8_t* data[4] = {};
        ImagePageInfo window{};
        s->PageDataGet(s->m_dwUserBlocks + copy, page, mode, data, window);
        return Bytes(data[0], data[0] + bench.PageBytes());
    }
    bool LogHas(const std::string& text) const
    {
        for (const auto& l : host->EventLog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(AdiHiffsBench, KnownPagesOfA2048BlockDevice)
{
    host->SetValue("HiFFS Version", 2);
    host->SetValue("BootCode SizeBlock", 8);
    testsupport::SchemeBench bench(*host, ra::Geo(2048, 20, 2048, 64));
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    bench.SetFactoryBad(0, 100);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(100)[0], 2047u);
    EXPECT_EQ(bench.Translate(2026)[0], 2026u);
    EXPECT_EQ(bench.Translate(2027)[0], 2027u);
    const Bytes seq0 = MapPage(bench, 0, 0), seq1 = MapPage(bench, 1, 0);
    EXPECT_EQ(ra::Slice(seq1, 12, 8), (Bytes{0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(ra::Slice(seq1, 12 + 4 * 21, 4), (Bytes{0x64, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ra::Slice(seq0, 508, 4), (Bytes{0xF5, 0xC6, 0xB3, 0x72}));
    EXPECT_EQ(ra::Slice(seq1, 508, 4), (Bytes{0xF6, 0xC6, 0xB3, 0x72}));
    EXPECT_EQ(ra::Slice(seq0, 2048 + 8, 3), (Bytes{0xC0, 0xC3, 0x30}));
    EXPECT_EQ(ra::Slice(seq1, 2048 + 8, 3), (Bytes{0x96, 0x56, 0x65}));
    // Past the map's one page, the copy is filled erased.
    EXPECT_EQ(MapPage(bench, 0, 1), Bytes(bench.PageBytes(), 0xFF));
}

TEST_F(AdiHiffsBench, MapOfTwoPagesACopy)
{
    // 200 allowed bad blocks and 2 copies: 202 entries, two pages a copy.
    host->SetValue("HiFFS Version", 0);
    host->SetValue("BootCode SizeBlock", 8);
    testsupport::SchemeBench bench(*host, ra::Geo(2048, 200, 2048, 64));
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    bench.SetFactoryBad(0, 500);
    ASSERT_FALSE(bench.PowerUp().failed());
    std::vector<u32> entries(202, kFree);
    entries[0] = entries[1] = kMap;
    entries[201] = 500;
    for (u32 copy = 0; copy < 2; ++copy)
        for (u32 page = 0; page < 2; ++page) {
            const Bytes got = MapPage(bench, copy, page);
            EXPECT_EQ(got, ExpectedMapPage(bench.PageBytes(), 2 * copy + page, page, entries)) << copy << " " << page;
        }
    EXPECT_EQ(MapPage(bench, 1, 2), Bytes(bench.PageBytes(), 0xFF));
}

TEST_F(AdiHiffsBench, TooManyBadBlocksInTheBootArea)
{
    host->SetValue("HiFFS Version", 2);
    host->SetValue("BootCode SizeBlock", 6);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    bench.SetFactoryBad(0x1, {1, 2, 3});
    bench.SetFactoryBad(0x2, {1, 2});
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(
        LogHas("There are too many bad blocks in boot partition on the device need:2 blocks of padding on DUT4 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x1);
    // The other socket's boot code skips its two bad blocks.
    EXPECT_EQ(bench.Translate(5)[1], 7u);
}

TEST_F(AdiHiffsBench, SettingsOutsideTheLayoutAreRefused)
{
    struct Case {
        u32 version, boot;
        const char* text;
    } cases[] = {
        {2, 9, "BootCode SizeBlock exceeds the boot area of 8 blocks."},
        {1000, 4, "RBA area exceeds device size."},
        {0xFFFFFFFF, 4, "RBA area exceeds device size."},
    };
    for (const Case& c : cases) {
        SetUp();
        host->SetValue("HiFFS Version", c.version);
        host->SetValue("BootCode SizeBlock", c.boot);
        testsupport::SchemeBench bench(*host);
        const auto r = bench.Init(kAdi);
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
    SetUp();
    host->SetValue("BootCode SizeBlock", 4);
    testsupport::SchemeBench bench(*host);
    const auto r = bench.Init(kAdi);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: HiFFS Version");
}

}  // namespace
