// "MTK NAND FDM 4.5" and "MTK File Trans format" through whole jobs: an
// image in their form (code partitions, one file-system region with its
// pattern block and map table) programmed and verified on four sockets
// with bad blocks in the code area, in the region and at the device top.
// Each rewritten page is rebuilt here from the layout rules (its spare
// codes by the independent reference) and compared whole.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "mtk_job.h"
#include "mtk_ref.h"

namespace {

using mtkimages::Bytes;
using mtkimages::FdmImage;
using mtkimages::kPpb;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u32 kFdm45 = 157, kFileTrans = 99;

struct Placement {
    std::vector<u32> bad;
    u32 code157[12], code99[12];  // logical blocks 0-11
    u32 fs[12];                   // file-system blocks 40-51
    u32 pattern;                  // logical block 52
    u32 region_bad;
};

const Placement kPlacement[4] = {
    {{42, 1023},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     {41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53},
     40,
     1},
    // The region's first block bad: its pattern block moves up.
    {{1, 40},
     {0, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16},
     {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53},
     41,
     1},
    {{6, 45, 1022},
     {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 14, 15},
     {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12},
     {41, 42, 43, 44, 46, 47, 48, 49, 50, 51, 52, 53},
     40,
     1},
    // Block 10 lies in partition 3's reserve, which partition 4 skips.
    {{10, 50, 51, 1023},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12},
     {41, 42, 43, 44, 45, 46, 47, 48, 49, 52, 53, 54},
     40,
     2},
};

mtkjob::BadLists Bad()
{
    mtkjob::BadLists b;
    for (int d = 0; d < 4; ++d)
        b[std::size_t(d)] = kPlacement[d].bad;
    return b;
}

void Put32(Bytes& p, std::size_t at, u32 v)
{
    mtkref::PutLE32(&p[at], v);
}

enum class Spare { Kept, DataV1, TableV1, DataV2, TableV2 };

// The spare area the controller expects for a rewritten page.
void Code(Bytes& p, Spare kind, u32 value = 0)
{
    u8* spare = &p[2048];
    auto put = [&](std::size_t at, const std::vector<u8>& b) { std::memcpy(spare + at, b.data(), b.size()); };
    const int sectors = kind == Spare::TableV1 || kind == Spare::TableV2 ? 2 : 4;
    for (int i = 0; i < sectors; ++i) {
        switch (kind) {
        case Spare::DataV1:
            put(44 + 4 * std::size_t(i), mtkref::EccV1(&p[512 * std::size_t(i)]));
            break;
        case Spare::TableV1:
            put(8 + 16 * std::size_t(i), mtkref::EccV1(&p[512 * std::size_t(i)]));
            break;
        case Spare::DataV2:
        case Spare::TableV2:
            put(8 + 16 * std::size_t(i), mtkref::EccV2_256(&p[512 * std::size_t(i)]));
            put(11 + 16 * std::size_t(i), mtkref::EccV2_256(&p[512 * std::size_t(i) + 256]));
            if (kind == Spare::TableV2)
                put(14 + 16 * std::size_t(i), mtkref::EccV2_8(spare + 16 * i));
            break;
        case Spare::Kept:
            break;
        }
    }
    if (kind == Spare::TableV1)
        mtkref::PutLE32(spare + 4, value);
    if (kind == Spare::DataV1) {
        const std::uint16_t sum = mtkref::SpareSum(spare, 128);
        spare[126] = u8(sum);
        spare[127] = u8(sum >> 8);
    }
}

class MtkFdmJob : public ::testing::TestWithParam<u32> {};

TEST_P(MtkFdmJob, ProgramsAndVerifiesOnFourSockets)
{
    const u32 scheme = GetParam();
    FdmImage layout;
    layout.file_trans = scheme == kFileTrans;
    const Bytes image = layout.Build();
    mtkjob::Result r = mtkjob::Run(scheme, image, layout.Settings(), Bad());
    ASSERT_TRUE(r.AllPassed()) << r.Error() << nandjob::FormatText(r.report);
    EXPECT_TRUE(r.BadBlocksKept());
    const bool v1 = scheme == kFileTrans;

    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Placement& want = kPlacement[d];
        std::map<u32, u32> blocks;
        for (u32 L = 0; L < 12; ++L) {
            blocks[L] = v1 ? want.code99[L] : want.code157[L];
            blocks[40 + L] = want.fs[L];
        }
        blocks[52] = want.pattern;
        auto phys = [&](u32 L) { return blocks.at(L); };

        // The pages the scheme rewrites, as the rules build them.
        std::map<std::pair<u32, u32>, Bytes> rewritten;
        auto page = [&](u32 L, u32 p) -> Bytes& {
            auto at = image.begin() + std::ptrdiff_t(mtkimages::Offset(L, p));
            return rewritten.emplace(std::make_pair(L, p), Bytes(at, at + mtkimages::kPageBytes)).first->second;
        };
        Bytes& boot = page(0, 0);
        for (int rec = 0; rec < 8; ++rec)
            for (u32 j = 1; j <= 6; ++j) {
                const u32 v = j < 3 ? phys(j) : 0;
                boot[64 * std::size_t(rec) + 50 + 2 * (j - 1)] = u8(v);
                boot[64 * std::size_t(rec) + 51 + 2 * (j - 1)] = u8(v >> 8);
            }
        Code(boot, v1 ? Spare::DataV1 : Spare::DataV2);
        Bytes& map = page(5, 0);  // partition 3's block map: blocks 6..9
        for (u32 k = 0; k < 4; ++k)
            Put32(map, 4 * k, phys(6 + k));
        Code(map, v1 ? Spare::DataV1 : Spare::DataV2);
        Bytes& pattern = page(52, 0);
        Put32(pattern, 64, 12 + want.region_bad);
        Put32(pattern, 320, 12 + want.region_bad);
        Code(pattern, v1 ? Spare::TableV1 : Spare::TableV2, 12 + want.region_bad);
        const u32 starts[4] = {0, 3, 5, 9};
        if (v1) {
            // The list page in the last page of block 3: partitions 1-10.
            Bytes& list = page(3, kPpb - 1);
            for (u32 k = 0; k < 10; ++k)
                Put32(list, 16 * k + 8, k + 1 < 4 ? phys(starts[k + 1]) : 0);
            std::memcpy(&list[16 + 12], "ENFB", 4);
            list[160] = 3;
            list[161] = 0;
            Code(list, Spare::DataV1);
        } else {
            Bytes& header = page(3, 0);
            std::memcpy(&header[0], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            Bytes& space = page(3, 1);
            Put32(space, 4, 2);
            std::fill(space.begin() + 8, space.begin() + 128, 0);
            const u32 entries[6] = {phys(5), phys(8), phys(5) + 8 - 1, phys(9), phys(11), phys(11)};
            for (u32 w = 0; w < 6; ++w)
                Put32(space, 8 + 4 * w, entries[w]);
            std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
            std::fill(space.begin() + 144, space.begin() + 268, 0);
            u32 sum = 0;
            for (int w = 0; w < 67; ++w)
                sum += mtkref::LE32(&space[4 * std::size_t(w)]);
            Put32(space, 268, sum);
            Code(space, Spare::DataV2);
            Bytes& list = page(3, 2);
            for (u32 k = 0; k < 10; ++k)
                Put32(list, 16 * k + 8, k < 2 ? phys(starts[k + 2]) : 0);
            std::memcpy(&list[12], "ENFB", 4);
            std::memcpy(&list[16 + 12], "RESB", 4);
            Put32(list, 160, 2);
            Code(list, Spare::DataV2);
        }

        sim::NandDevice& dev = r.Device(d);
        for (const auto& [L, b] : blocks)
            for (u32 p = 0; p < kPpb; ++p) {
                auto it = rewritten.find({L, p});
                const auto at = image.begin() + std::ptrdiff_t(mtkimages::Offset(L, p));
                const Bytes want_page = it != rewritten.end() ? it->second : Bytes(at, at + mtkimages::kPageBytes);
                ASSERT_EQ(dev.ReadPage(b, p), want_page) << "block " << L << " page " << p;
            }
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

// A file-system partition whose third region would start past the device
// end is refused before anything is written.
TEST_P(MtkFdmJob, FileSystemPastTheDeviceEndIsRefused)
{
    FdmImage layout;
    layout.file_trans = GetParam() == kFileTrans;
    layout.fs_start = 700;
    layout.fs_size = 768;
    mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), layout.Settings(), Bad());
    EXPECT_EQ(r.Error(), "553 MTK Partition 5 Size exceeds device size.");
    EXPECT_TRUE(r.Untouched());
}

// A code partition past the device's end is refused before the block maps
// are indexed with it.
TEST_P(MtkFdmJob, CodePartitionPastTheDeviceIsRefused)
{
    FdmImage layout;
    layout.file_trans = GetParam() == kFileTrans;
    for (const u32 size : {100000000u, 400000000u, 0xFFFFFFFFu, 1020u}) {
        SCOPED_TRACE(size);
        std::vector<mtkimages::Setting> settings = layout.Settings();
        for (mtkimages::Setting& v : settings)
            if (v.name == "MTK Partition 3 Size")
                v.value = size;
        mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), settings, Bad());
        EXPECT_EQ(r.Error(), "553 Partition Address exceeds device size.") << nandjob::FormatText(r.report);
        EXPECT_TRUE(r.Untouched());
    }
}

// Every partition's settings are read before any partition is checked, the
// version and feature settings only once the partitions stand: a refused
// partition leaves those two unread and no partition setting.
TEST_P(MtkFdmJob, SettingsAfterARefusedStepAreNeverRead)
{
    struct Case {
        std::vector<std::pair<const char*, u32>> changes;
        const char* error;
    };
    const Case cases[] = {
        {{{"MTK Partition 3 Start", 5000}}, "553 Partition Address exceeds device size."},
        {{{"MTK Partition 3 Size", 100000000}}, "553 Partition Address exceeds device size."},
        {{{"MTK Partition 5 Start", 700}, {"MTK Partition 5 Size", 768}},
         "553 MTK Partition 5 Size exceeds device size."},
    };
    FdmImage layout;
    layout.file_trans = GetParam() == kFileTrans;
    const std::set<std::string> expected =
        layout.file_trans ? std::set<std::string>{} : std::set<std::string>{"Version", "Feature set"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<mtkimages::Setting> settings = layout.Settings();
        for (const auto& [name, value] : c.changes)
            for (mtkimages::Setting& v : settings)
                if (v.name == name)
                    v.value = value;
        mtkjob::Result r = mtkjob::Run(GetParam(), layout.Build(), settings, Bad());
        EXPECT_EQ(r.Error(), c.error) << nandjob::FormatText(r.report);
        std::set<std::string> unread = r.Unread();
        unread.erase("Disable Super-Boost");  // the device algorithm's, read after the scheme's set-up
        EXPECT_EQ(unread, expected);
        EXPECT_TRUE(r.Untouched());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MtkFdmJob, ::testing::Values(kFdm45, kFileTrans),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return i.param == kFdm45 ? std::string("Fdm45") : std::string("FileTrans");
                         });

}  // namespace
