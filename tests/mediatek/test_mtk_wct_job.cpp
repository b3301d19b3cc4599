// "MTK WCT/SE2/CS5 Style" and its V306 revision (FMD 5, layout code 1)
// through whole jobs: the image's map table places the code partitions,
// the file-system region replaces bad data blocks from its reserve and
// takes the highest good group-0 entry above the reserve pointer for its
// table block.  Four sockets with bad blocks in the code area, in the
// region and at the top; the devices are read back and checked here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "mtk_job.h"
#include "mtk_ref.h"
#include "event_log.h"

using testsupport::LoggedLine;

namespace {

using mtkimages::Bytes;
using mtkimages::kPpb;
using mtkimages::WctImage;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u32 kWct = 178, kV306 = 185;

struct Placement {
    std::vector<u32> bad;
    u32 code[11];        // logical blocks 2-12
    u32 table, data[2];  // the region's table block 14 and data blocks 15-16
    // The region's mapping table: (table byte, value) written for this socket.
    std::vector<std::pair<u32, u32>> slots;
};

const Placement kPlacement[4] = {
    {{2, 1023}, {0, 1, 3, 4, 10, 11, 12, 13, 14, 15, 16}, 546, {540, 541}, {}},
    {{3, 1023}, {0, 1, 2, 4, 10, 11, 12, 13, 14, 15, 16}, 546, {540, 541}, {}},
    // Data block 1 (group 1) replaced by the first group-1 reserve entry.
    {{12, 541, 1022}, {0, 1, 2, 3, 9, 10, 11, 13, 14, 15, 16}, 546, {540, 542}, {{2, 1}, {86, 2}}},
    // Data block 0 (group 0): its block and the first group-0 reserve bad,
    // so is the top entry; the table block is the entry just above the
    // reserve pointer, reached past the bad top entry.
    {{540, 543, 546, 1023}, {0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15}, 545, {544, 541}, {{0, 2}, {84, 3}}},
};

mtkjob::BadLists Bad()
{
    mtkjob::BadLists b;
    for (int d = 0; d < 4; ++d)
        b[std::size_t(d)] = kPlacement[d].bad;
    return b;
}

// Rewritten pages and the version-2 spare codes they must carry (0: kept).
enum Kind { kImage, kKept, kData, kTable };
Kind PageKind(u32 logical, u32 page)
{
    if (logical == 2 && page == 0)
        return kData;  // boot header
    if ((logical == 3 || logical == 4) && page < 2)
        return kData;  // ex-header at main offset 2,000
    if (logical == 5 && page < 3)
        return page == 0 ? kKept : kData;  // update header, space, list
    if (logical == 9 && page == 1)
        return kData;  // partition 4's block map
    if (logical == 14 && page == 0)
        return kTable;  // the region's mapping table
    return kImage;
}

class MtkWctJob : public ::testing::TestWithParam<u32> {};

TEST_P(MtkWctJob, ProgramsAndVerifiesOnFourSockets)
{
    WctImage layout;
    layout.v306 = GetParam() == kV306;
    const Bytes image = layout.Build();
    mtkjob::Result r = mtkjob::Run(GetParam(), image, layout.Settings(), Bad());
    ASSERT_TRUE(r.AllPassed()) << r.Error() << nandjob::FormatText(r.report);
    EXPECT_TRUE(r.BadBlocksKept());

    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Placement& want = kPlacement[d];
        std::map<u32, u32> blocks;
        for (u32 L = 2; L <= 12; ++L)
            blocks[L] = want.code[L - 2];
        if (layout.v306)
            std::swap(blocks[9], blocks[10]);  // partition 4 rotated by one
        blocks[14] = want.table;
        blocks[15] = want.data[0];
        blocks[16] = want.data[1];

        sim::NandDevice& dev = r.Device(d);
        for (const auto& [L, b] : blocks)
            for (u32 p = 0; p < kPpb; ++p) {
                const Bytes got = dev.ReadPage(b, p);
                const auto at = image.begin() + std::ptrdiff_t(mtkimages::Offset(L, p));
                const Bytes src(at, at + mtkimages::kPageBytes);
                const Kind kind = PageKind(L, p);
                if (kind == kImage) {
                    ASSERT_EQ(got, src) << "block " << L << " page " << p;
                    continue;
                }
                for (std::size_t i = 0; i < 4; ++i) {
                    const u8* code = &got[2048 + 8 + 16 * i];
                    if (kind == kKept) {
                        EXPECT_EQ(Bytes(code, code + 8), Bytes(&src[2048 + 8 + 16 * i], &src[2048 + 16 + 16 * i]));
                        continue;
                    }
                    EXPECT_EQ(Bytes(code, code + 3), mtkref::EccV2_256(&got[512 * i])) << L << "/" << p;
                    EXPECT_EQ(Bytes(code + 3, code + 6), mtkref::EccV2_256(&got[512 * i + 256])) << L << "/" << p;
                    if (kind == kTable) {
                        EXPECT_EQ(Bytes(code + 6, code + 8), mtkref::EccV2_8(&got[2048 + 16 * i])) << L;
                    }
                }
            }
        // Partition 4's block map from page 1: the map-table entries (here
        // the blocks themselves) of blocks 10 and 11.
        const Bytes map = dev.ReadPage(blocks.at(9), 1);
        EXPECT_EQ(mtkref::LE32(&map[0]), blocks.at(10));
        EXPECT_EQ(mtkref::LE32(&map[4]), blocks.at(11));
        // The mapping table of the region: only the replacements change it.
        Bytes table = dev.ReadPage(want.table, 0);
        const auto at = image.begin() + std::ptrdiff_t(mtkimages::Offset(14, 0));
        Bytes src(at, at + 2048);
        for (const auto& [offset, value] : want.slots) {
            src[offset] = u8(value);
            src[offset + 1] = u8(value >> 8);
        }
        EXPECT_EQ(Bytes(table.begin(), table.begin() + 2048), src);

        // Nothing else written.
        for (u32 b = 0; b < 1024; ++b) {
            bool used = false;
            for (const auto& kv : blocks)
                used |= kv.second == b;
            for (u32 x : want.bad)
                used |= x == b;
            for (u32 p = 0; p < kPpb && !used; ++p)
                ASSERT_TRUE(dev.PageErased(b, p)) << "block " << b << " page " << p;
        }
    }
}

// When passing the bad entries would reach below the reserve pointer (the
// entry there holds data block 0 now), the socket has no table block: it
// is reported, the others go on.
TEST_P(MtkWctJob, NoTableBlockAboveTheReserveFailsTheSocket)
{
    WctImage layout;
    layout.v306 = GetParam() == kV306;
    mtkjob::BadLists bad = Bad();
    bad[3] = {540, 543, 545, 546};
    mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), layout.Settings(), bad, mtkjob::GoOn());
    EXPECT_TRUE(LoggedLine(r.report.event_log, "Found too many bad blocks on DUT1, Can not allocate FS remap block "));
    EXPECT_EQ(r.report.sockets[0].result, nandjob::SocketReport::Result::Fail);
    for (int socket = 2; socket <= 4; ++socket)
        EXPECT_EQ(r.report.sockets[std::size_t(socket - 1)].result, nandjob::SocketReport::Result::Pass) << socket;
    EXPECT_TRUE(r.BadBlocksKept());
}

// A code partition the block maps are built over must lie on the device:
// a size or start past its end is refused, the maps are never indexed with
// it.
TEST_P(MtkWctJob, CodePartitionPastTheDeviceIsRefused)
{
    const std::pair<const char*, u32> cases[] = {
        {"MTK Partition 0 Size", 100000000u}, {"MTK Partition 0 Size", 0xFFFFFFFFu}, {"MTK Partition 0 Size", 1023u},
        {"MTK Partition 3 Size", 400000000u}, {"MTK Partition 4 Size", 1020u},
    };
    WctImage layout;
    layout.v306 = GetParam() == kV306;
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(std::string(name) + " = " + std::to_string(value));
        std::vector<mtkimages::Setting> settings = layout.Settings();
        for (mtkimages::Setting& v : settings)
            if (v.name == name)
                v.value = value;
        mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), settings, Bad());
        EXPECT_EQ(r.Error(), "553 Partition Address exceeds device size.") << nandjob::FormatText(r.report);
        EXPECT_TRUE(r.BadBlocksKept());
    }
}

// A set-up refused at one step has not asked for the settings of the steps
// after it: the ex-header's place is checked before the partition count is
// read, the count before any partition, and each partition's start before
// the next partition's settings.
TEST_P(MtkWctJob, SettingsAfterARefusedStepAreNeverRead)
{
    struct Case {
        const char* name;
        u32 value;
        const char* error;
        bool count_read;   // "Max Partitions"
        u32 first_unread;  // the first partition none of whose settings was read
    };
    const Case cases[] = {
        {"Ex-Header Addr", 1u << 20, "553 Ex-Header Addr exceeds the block.", false, 0},
        {"Max Partitions", 0, "553 Image Error: Number of Partitions set to 0.", true, 0},
        {"MTK Partition 1 Start", 5000, "553 Partition Address exceeds device size.", true, 2},
        {"MTK Partition 6 Start", 5000, "553 Partition Address exceeds device size.", true, 7},
    };
    WctImage layout;
    layout.v306 = GetParam() == kV306;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        std::vector<mtkimages::Setting> settings = layout.Settings();
        for (mtkimages::Setting& v : settings)
            if (v.name == c.name)
                v.value = c.value;
        mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), settings, Bad());
        EXPECT_EQ(r.Error(), c.error) << nandjob::FormatText(r.report);
        std::set<std::string> expected;
        if (!c.count_read)
            expected.insert("Max Partitions");
        for (u32 i = c.first_unread; i < 7; ++i)
            for (const char* field : {"Start", "Size", "Attribute", "Max Blks"})
                expected.insert("MTK Partition " + std::to_string(i) + " " + field);
        std::set<std::string> unread = r.Unread();
        unread.erase("Disable Super-Boost");  // the device algorithm's, read after the scheme's set-up
        EXPECT_EQ(unread, expected);
        EXPECT_TRUE(r.Untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MtkWctJob, ::testing::Values(kWct, kV306),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return i.param == kWct ? std::string("Wct") : std::string("V306");
                         });

}  // namespace
