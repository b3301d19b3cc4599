// The reserved-area table schemes in production jobs on four sockets, with
// an image that fills the device: each socket's device is read back whole
// and compared with a layout built here from the format's rules (user
// blocks and their replacements, the header or table pages decoded by
// hand, nothing else programmed, factory bad blocks untouched).
#include <algorithm>
#include <bitset>

#include "reserved_bench.h"
#include "table_job.h"
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using namespace tablejob;
using nandjob::Operation;

constexpr u32 kNone = 0xFFFFFFFFu;

u32 OddParity(u32 v, int bit)
{
    v &= ~(1u << bit);
    return std::bitset<32>(v).count() % 2 == 0 ? v | 1u << bit : v;
}

void Put32(Bytes& p, u32 at, u32 v)
{
    for (u32 i = 0; i < 4; ++i)
        p[at + i] = u8(v >> (8 * i));
}

void Put16(Bytes& p, u32 at, u32 v)
{
    p[at] = u8(v);
    p[at + 1] = u8(v >> 8);
}

// ---- FlashFX block map ------------------------------------------------------

// One socket's FlashFX block map over a device (or area) of `blocks`
// blocks whose top `reserved` blocks take the relocations.
struct FfxMap {
    std::vector<u32> entries;  // entry i: block blocks - 1 - i
    u32 header0 = kNone;       // block of header copy 0 (copy 1 above it)
    std::map<u32, u32> moved;  // bad user block -> its replacement
};

FfxMap FfxBlockMap(u32 blocks, u32 reserved, const std::set<u32>& bad)
{
    const u32 top = blocks - 1;
    FfxMap m;
    m.entries.assign(504, 0xFFFFFFFFu);
    for (u32 b : bad)
        if (b >= blocks - reserved)
            m.entries[top - b] = 0x7FFFFFFEu;
    for (u32 i = 0; i + 3 <= reserved; ++i)
        if (m.entries[i] == 0xFFFFFFFFu && m.entries[i + 1] == 0xFFFFFFFFu) {
            m.entries[i] = m.entries[i + 1] = 0x7FFFFFFFu;
            m.header0 = top - i - 1;
            break;
        }
    u32 search = top;
    for (u32 b : bad) {
        if (b >= blocks - reserved)
            continue;
        while (m.entries[top - search] != 0xFFFFFFFFu)
            --search;
        m.moved[b] = search;
        m.entries[top - search] = 0x80000000u + b;
        --search;
    }
    return m;
}

// The BMP page of a header copy: 2048-byte pages of 64 pages a block.
Bytes BmpPage(u32 blocks, u32 reserved, const FfxMap& m, u32 copy)
{
    Bytes p(kPageBytes, 0xFF);
    const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, p.begin());
    const u32 area = OddParity(blocks - reserved, 31);
    const u32 size_code = OddParity(17, 15);  // 128 KiB blocks
    const u32 rsv = OddParity(reserved, 15);
    Put32(p, 8, area);
    Put16(p, 12, size_code);
    Put16(p, 14, copy ? 0xFFFF : 0x0000);
    Put32(p, 16, area);
    Put16(p, 20, size_code);
    Put16(p, 22, 2048);
    Put16(p, 26, rsv);
    Put16(p, 28, rsv);
    for (u32 i = 0; i < m.entries.size(); ++i)
        Put32(p, 32 + 4 * i, m.entries[i]);
    return p;
}

// FlashFX Pro 4.1: block status 0x0F in spare byte 7, the code of the first
// 512 bytes in spare bytes 8-10 and again in 12-14.
void AddFx41Spare(Bytes& p)
{
    const u32 c = reserved_tests::RefDcl(p.data(), 512);
    const u8 code[3] = {u8(c >> 14), u8(c >> 6), u8((c << 2) | 3)};
    p[kMain + 7] = 0x0F;
    std::copy(code, code + 3, p.begin() + kMain + 8);
    std::copy(code, code + 3, p.begin() + kMain + 12);
}

PageCheck Exactly(Bytes page0, const Job& job, u32 logical, bool image_pages)
{
    return [page0, &job, logical, image_pages](u32 page, const Bytes& got) {
        if (page == 0)
            return got == page0;
        return got == (image_pages ? JobImagePage(job, logical, page) : Bytes(kPageBytes, 0xFF));
    };
}

// ---- FlashFX Pro 3.0 and 4.1 ---------------------------------------------------

// A socket whose reserved area (1000..1023) has no two adjacent good blocks.
const std::set<u32> kNoHeaderPair = [] {
    std::set<u32> s = {5};
    for (u32 b = 1001; b <= 1023; b += 2)
        s.insert(b);
    return s;
}();

TEST(ReservedAreaJobs, FlashFxHeadersNeverShareABlock)
{
    // The last block; both top blocks' neighbours; a reserved block between
    // relocations; no header pair at all.
    const Lists bad = {{{5, 1023}, kNoHeaderPair, {9, 1010}, {1022}}};
    for (u32 id : {76u, 210u}) {
        SCOPED_TRACE("scheme " + std::to_string(id));
        Job job;
        job.scheme = id;
        job.bad = bad;
        job.data_blocks = Blocks(0, 39);
        // Image data up to the end of the program area (1,002 blocks): the
        // runner refuses data the scheme would leave out.
        for (u32 b : Blocks(990, 1001))
            job.data_blocks.insert(b);
        TableRun run(job);
        EXPECT_EQ(run.Errors(), "");
        run.ExpectFactoryLists();
        EXPECT_TRUE(LoggedContaining(run.report.event_log, "No two adjacent good blocks for the headers on DUT3 "));
        EXPECT_FALSE(run.Passed(2));
        for (int socket : {1, 3, 4}) {
            EXPECT_TRUE(run.Passed(socket)) << socket << "\n" << nandjob::FormatText(run.report);
            const FfxMap m = FfxBlockMap(kBlocks, 24, bad[socket - 1]);
            ASSERT_NE(m.header0, kNone);
            Layout l;
            for (u32 logical = 0; logical < 1000; ++logical) {
                const auto moved = m.moved.find(logical);
                l[moved == m.moved.end() ? logical : moved->second] = ImageBlock(job, logical);
            }
            for (u32 copy = 0; copy < 2; ++copy) {
                Bytes header = BmpPage(kBlocks, 24, m, copy);
                if (id == 210)
                    AddFx41Spare(header);
                l[m.header0 + copy] = Exactly(header, job, 0, false);
            }
            run.ExpectDevice(socket, l);
        }
    }
}

// ---- Qualcomm v2.1 partitions with a FlashFX Pro 4.1 area ------------------------

TEST(ReservedAreaJobs, QualcommFlashFxRelocatesABadFirstAreaBlock)
{
    // Partition 0 (blocks 0..99, 40 of data) is the Qualcomm side; the
    // FlashFX area is blocks 100..1023 (924 blocks, 21 reserved).
    const Lists bad = {{{100, 1023}, {5, 150}, {1022}, {}}};
    Job job;
    job.scheme = 279;
    job.settings = {{"QMP Max Partitions", 2u},     {"QMP Data Offset", 0u},         {"QMP Partition 0 Start", 0u},
                    {"QMP Partition 0 End", 99u},   {"QMP Partition 0 Length", 40u}, {"QMP Partition 1 Start", 100u},
                    {"QMP Partition 1 End", 1023u}, {"QMP Partition 1 Length", 900u}};
    job.bad = bad;
    job.data_blocks = Blocks(0, 39);
    for (u32 b : Blocks(100, 139))
        job.data_blocks.insert(b);
    // Image data up to the end of the program area (1,005 blocks).
    for (u32 b : Blocks(990, 1004))
        job.data_blocks.insert(b);
    TableRun run(job);
    EXPECT_EQ(run.Errors(), "");
    run.ExpectFactoryLists();
    EXPECT_FALSE(LoggedContaining(run.report.event_log, "Block 0 is bad"));
    constexpr u32 X = 100, kArea = kBlocks - X, kReserved = kArea * 24 / 1024;
    for (int socket = 1; socket <= 4; ++socket) {
        EXPECT_TRUE(run.Passed(socket)) << socket << "\n" << nandjob::FormatText(run.report);
        std::set<u32> front, area;
        for (u32 b : bad[socket - 1])
            (b < X ? front : area).insert(b < X ? b : b - X);
        Layout l;
        for (u32 k = 0; k < 40; ++k)
            l[GoodUp(front, 0, k)] = ImageBlock(job, k);
        const FfxMap m = FfxBlockMap(kArea, kReserved, area);
        ASSERT_NE(m.header0, kNone);
        // The area's user blocks up to the end of partition 1's data.
        for (u32 logical = X; logical < 1000; ++logical) {
            const auto moved = m.moved.find(logical - X);
            l[X + (moved == m.moved.end() ? logical - X : moved->second)] = ImageBlock(job, logical);
        }
        // Header copies: logical blocks 1003 and 1004, the composite's tag
        // over spare bytes 0-7, the image's pages behind page 0.
        const u32 first_header = kArea - kReserved + X;
        for (u32 copy = 0; copy < 2; ++copy) {
            Bytes header = BmpPage(kArea, kReserved, m, copy);
            AddFx41Spare(header);
            const u8 tag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy(tag, tag + 8, header.begin() + kMain);
            l[X + m.header0 + copy] = Exactly(header, job, first_header + copy, true);
        }
        run.ExpectDevice(socket, l);
    }
}

// ---- BCM reserved style -----------------------------------------------------------

// The BCH parity of a 512-byte chunk: message the chunk, nine 0xFF spare
// bytes and four zero bits; 52 bits right-aligned in seven bytes.
void AddBcmParity(Bytes& p, u32 chunk)
{
    Bytes msg(p.begin() + 512 * chunk, p.begin() + 512 * (chunk + 1));
    msg.insert(msg.end(), 9, 0xFF);
    std::vector<int> bits = ra::MsbBits(msg);
    bits.insert(bits.end(), 4, 0);
    const auto r = ra::PolyRem(bits, (unsigned __int128)0x14523043AB86ABull, 52);
    for (u32 i = 0; i < 7; ++i)
        p[kMain + 16 * chunk + 9 + i] = u8(r >> (48 - 8 * i));
}

TEST(ReservedAreaJobs, BcmTableZoneHoldsOnlyTheTables)
{
    // The RBA is blocks 992..1023, the tables go to the first good block
    // from 960 up and the first good block from 991 down.
    constexpr u32 kPrimary = 960, kDup = 991;
    // The last block; the primary's block and one between the tables; the
    // duplicate's block; an RBA block.
    const Lists bad = {{{1023}, {960, 975}, {5, 991}, {30, 1000}}};
    Job job;
    job.scheme = 193;
    job.bad = bad;
    job.data_blocks = Blocks(0, 39);
    // Image data up to the end of the program area (994 blocks).
    for (u32 b : Blocks(950, 993))
        job.data_blocks.insert(b);
    TableRun run(job);
    EXPECT_EQ(run.Errors(), "");
    run.ExpectFactoryLists();
    for (int socket = 1; socket <= 4; ++socket) {
        EXPECT_TRUE(run.Passed(socket)) << socket << "\n" << nandjob::FormatText(run.report);
        const std::set<u32>& b = bad[socket - 1];
        // Replacements from the device end down, for the bad blocks up to
        // the primary's; passed bad blocks count in the table's total.
        std::map<u32, u32> moved;
        u32 next = kBlocks - 1, count = 0;
        for (u32 blk : b) {
            if (blk > kPrimary)
                break;
            while (b.count(next))
                --next, ++count;
            moved[blk] = next--;
            ++count;
        }
        Bytes table(kPageBytes, 0xFF);
        std::fill(table.begin(), table.begin() + kMain, 0x00);
        const u32 head[3] = {0x8192A5A7u, count, next};
        u32 at = 0;
        auto put_be = [&](u32 v) {
            for (int i = 3; i >= 0; --i)
                table[at++] = u8(v >> (8 * i));
        };
        for (u32 v : head)
            put_be(v);
        for (auto [blk, repl] : moved)
            if (blk < kPrimary) {
                put_be(blk);
                put_be(repl);
            }
        for (u32 c = 0; c < 4; ++c)
            AddBcmParity(table, c);

        Layout l;
        for (u32 logical = 0; logical < kPrimary; ++logical) {
            const auto m = moved.find(logical);
            l[m == moved.end() ? logical : m->second] = ImageBlock(job, logical);
        }
        l[GoodUp(b, kPrimary, 0)] = Exactly(table, job, kPrimary, true);
        l[GoodDown(b, kDup, 0)] = Exactly(table, job, kDup, true);
        run.ExpectDevice(socket, l);
    }
}

}  // namespace
