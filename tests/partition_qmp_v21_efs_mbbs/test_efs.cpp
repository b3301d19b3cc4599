// The boot/code and EFS layouts: the EFS starts at its device block whatever
// the bad blocks below it, the padding absorbs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partition_fixture.h"
#include "event_log.h"

using testsupport::LoggedLineCount;

namespace {

using partition_tests::kNone;
using partition_tests::Map;
using partition_tests::Range;

class Efs : public partition_tests::SchemeTest {
protected:
    void Areas(std::uint32_t boot, std::uint32_t image_efs, std::uint32_t device_efs)
    {
        Set("EFS: Boot/Code Partition Size", boot);
        Set("EFS: Image Start block", image_efs);
        Set("EFS: Device Start block", device_efs);
    }
    // Physical blocks of logical lo..hi on DUT index s.
    std::vector<std::uint32_t> Phys(int s, std::uint32_t lo, std::uint32_t hi)
    {
        std::vector<std::uint32_t> v;
        for (std::uint32_t L = lo; L <= hi; ++L)
            v.push_back(T(L)[s]);
        return v;
    }
    std::vector<std::uint32_t> EraseDisabled() const
    {
        std::vector<std::uint32_t> blocks;
        for (const auto& c : host->BlockEnableCalls())
            if (c.kind == 0 && c.enable == 0)
                blocks.push_back(c.block);
        return blocks;
    }
};

TEST_F(Efs, DefaultsKeepTheBootAreaAndNoEfsArea)
{
    ASSERT_EQ(Init(9), "");
    EXPECT_EQ(ProgramDisabled(), Range(900, 1022));
    EXPECT_EQ(host->BlockEnableCommits(), 0);
    Bad(0, {5});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(Phys(0, 3, 6), (std::vector<std::uint32_t>{3, 4, 6, 7}));
    EXPECT_EQ(T(899), (Map{900, 899, 899, 899}));
    EXPECT_EQ(T(900), (Map{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(T(1003), (Map{kNone, kNone, kNone, kNone}));
}

TEST_F(Efs, EfsAreaStartsAtItsBlock)
{
    Areas(900, 1000, 1000);
    for (std::uint32_t id : {9u, 56u, 43u}) {
        TearDown();
        SetUp();
        Areas(900, 1000, 1000);
        ASSERT_EQ(Init(id), "") << id;
        Bad(1, {5, 1001});
        ASSERT_EQ(PowerUp(), "") << id;
        EXPECT_EQ(Phys(1, 3, 6), (std::vector<std::uint32_t>{3, 4, 6, 7})) << id;
        EXPECT_EQ(T(899)[1], 900u) << id;
        EXPECT_EQ(Phys(1, 1000, 1003), (std::vector<std::uint32_t>{1000, 1002, 1003, 1004})) << id;
        EXPECT_EQ(Phys(0, 1000, 1003), (std::vector<std::uint32_t>{1000, 1001, 1002, 1003})) << id;
        if (id != 43) {
            EXPECT_EQ(T(950)[1], kNone) << id;
            EXPECT_EQ(T(999)[1], kNone) << id;
        }
    }
}

TEST_F(Efs, BadEfsStartBlock)
{
    struct Case {
        std::uint32_t id;
        const char* line;  // nullptr: accepted
    } cases[] = {{9, "Device FS Start block is bad on DUT 2."}, {56, nullptr}, {43, nullptr}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Areas(900, 1000, 1000);
        ASSERT_EQ(Init(c.id), "");
        Bad(2, {1000});
        EXPECT_EQ(PowerUp(), "") << c.id;
        if (c.line) {
            EXPECT_EQ(LoggedLineCount(host->EventLog(), c.line), 1) << c.id;
            EXPECT_EQ(Reports(), (std::vector<int>{4})) << c.id;
        } else {
            EXPECT_TRUE(Reports().empty()) << c.id;
            EXPECT_EQ(T(1000)[2], 1001u) << c.id;
        }
    }
}

TEST_F(Efs, PaddingChecks)
{
    const char* too_many = "There are too many bad blocks before the FS start on the device need:3 blocks of "
                           "padding on DUT1 \n";
    struct Case {
        std::uint32_t id;
        std::initializer_list<std::uint32_t> bad;  // on DUT 4
        const char* line;
    } cases[] = {
        {9, {10, 20, 30}, nullptr},
        {9, {10, 20, 30, 40}, too_many},
        {9, {10, 20, 30, 1010}, nullptr},  // above the EFS start: not padding's business
        {56, {10, 20, 30, 1010}, "Reserved block array too small, need:4 blocks on DUT1 \n"},
        {43, {10, 20, 1003}, nullptr},
        {43, {10, 20, 30, 1003}, too_many},  // the EFS start block counts
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Areas(1000, 1003, 1003);
        ASSERT_EQ(Init(c.id), "");
        Bad(3, c.bad);
        EXPECT_EQ(PowerUp(), "") << c.id;
        if (c.line) {
            EXPECT_EQ(LoggedLineCount(host->EventLog(), c.line), 1) << c.id;
            EXPECT_EQ(Reports(), (std::vector<int>{8})) << c.id;
        } else {
            EXPECT_TRUE(Reports().empty()) << c.id;
        }
    }
}

TEST_F(Efs, HostEndingTheOperationStopsTheMaps)
{
    Areas(1000, 1003, 1003);
    ASSERT_EQ(Init(9), "");
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    Bad(0, {10, 20, 30, 40});
    EXPECT_EQ(PowerUp(), "unexpected number or position of bad blocks see eventlog");
}

TEST_F(Efs, SkipVariantMapsThePadding)
{
    Areas(900, 1000, 1000);
    ASSERT_EQ(Init(43), "");
    Bad(0, {100});
    Bad(1, {950, 1000});
    ASSERT_EQ(PowerUp(), "");
    // One bad block in the boot area: the padding follows on; the block that
    // would reach the EFS start is neither mapped nor erased.
    EXPECT_EQ(T(900)[0], 901u);
    EXPECT_EQ(T(998)[0], 999u);
    EXPECT_EQ(T(999)[0], kNone);
    EXPECT_EQ(Phys(0, 1000, 1003), (std::vector<std::uint32_t>{1000, 1001, 1002, 1003}));
    // Bad blocks in the padding and at the EFS start.
    EXPECT_EQ(T(949)[1], 949u);
    EXPECT_EQ(T(950)[1], 951u);
    EXPECT_EQ(T(998)[1], 999u);
    EXPECT_EQ(T(999)[1], kNone);
    EXPECT_EQ(Phys(1, 1000, 1003), (std::vector<std::uint32_t>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(T(999)[2], 999u);
    EXPECT_EQ(EraseDisabled(), (std::vector<std::uint32_t>{999, 999}));
    // The padding is never programmed.
    EXPECT_EQ(ProgramDisabled(), Range(900, 999));
}

TEST_F(Efs, LayoutErrors)
{
    struct Case {
        std::uint32_t boot, image, device;
        const char* text;
    } cases[] = {
        {900, 1001, 1000, "Device FS start is less than the Image FS start."},
        {900, 1024, 1024, "Device FS start exceeds device size."},
        {1001, 1000, 1000, "Boot/Code Partition Size exceeds the Device FS start."},
        // 104 EFS blocks from block 1000, with room for 20 bad blocks.
        {900, 900, 1000, "Device FS area exceeds device size."},
        // An image of 960 blocks holds 60 of them.
        {900, 900, 945, "Device FS area exceeds device size."},
        {900, 900, 944, ""},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        host->SetImage(std::vector<std::uint8_t>(std::size_t(960) * bench->BlockBytes() - 5));
        Areas(c.boot, c.image, c.device);
        EXPECT_EQ(Init(9), c.text);
        if (*c.text) {
            EXPECT_TRUE(host->BlockEnableCalls().empty());
        }
    }
}

TEST_F(Efs, DestructionLines)
{
    const std::pair<std::uint32_t, const char*> ids[] = {
        {9, "BBMgr_QualcommEFS: dtor\n"},
        {56, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
        {43, "BBMgr_QualcommSkipEFS: dtor\n"},
    };
    for (const auto& id : ids) {
        TearDown();
        SetUp();
        ASSERT_EQ(Init(id.first), "");
        platform::DebugConsoleClear();
        bench->Destroy();
        EXPECT_EQ(platform::DebugConsoleText().rfind(std::string(id.second) + "BBMgr_Qualcomm: dtor", 0), 0u)
            << platform::DebugConsoleText();
        EXPECT_TRUE(host->EndJob().clean());
    }
}

}  // namespace
