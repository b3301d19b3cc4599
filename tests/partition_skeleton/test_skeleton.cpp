// The partition skeleton ("Qualcomm Multiple Partition style") through the
// scheme interface: the program-disable pass, the per-socket maps, the
// overflow report and the set-up errors.
#include <gtest/gtest.h>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "mpf_bench.h"

using namespace mpfbench;

namespace {

// Partition 1 = blocks 0..99 with 90 data blocks, partition 2 = blocks
// 100..1023 with 900: a 100-block and a 924-block partition.
const std::vector<Part> kTwoParts = {{0, 99, 90}, {100, 1023, 900}};

// Fixture for scheme 26. A test sets the partition slots, calls Build, which validates the layout
// and runs the disable pass, and then PowerUp, which takes the bad blocks of each socket and
// builds the maps that Translate reads. The order is fixed: settings are read in Build, and the
// maps exist only after a successful PowerUp. Sockets are indexed from 0 here while the DUT
// numbers in the remarks start at 1.
class Skeleton : public MpfBench {};

// Walks the slots from the top down, so the expected list descends: 24 blocks above the data of
// partition 2, then the 10 spares of partition 1.
TEST_F(Skeleton, PassDisablesSparesAndTopWithOneCommitPerSlot)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(26).failed());
    // Partition 3's slot switches off 1023 down to 1000, partition 2's slot
    // 99 down to 90; partition 1's slot nothing.
    EXPECT_EQ(Disabled(), Cat(Range(1023, 1000), Range(99, 90)));
    // A slot commits even when it switches nothing off, as the unused slots and the slot of
    // partition 1 do.
    EXPECT_EQ(host->BlockEnableCommits(), 16);
    for (const auto& c : host->BlockEnableCalls())
        EXPECT_EQ(c.kind, 1u) << "erase enables are never touched";
    // The cast holds only because id 26 builds exactly this class.
    auto* mpf = static_cast<BBMgr_QualcommMPF*>(scheme);
    // The index is one above the partition whose spares are meant: gap 2 is 1000..1023 behind
    // partition 2, gap 1 is 90..99 behind partition 1. Nothing lies below block 0, so gap 0 is
    // zero.
    EXPECT_EQ(mpf->PartGap(2), 24u);
    EXPECT_EQ(mpf->PartGap(1), 10u);
    EXPECT_EQ(mpf->PartGap(0), 0u);
    EXPECT_EQ(mpf->PartSize(1), 924u);
}

// With every slot in use there is no unused slot above the last partition to switch off its
// spares. Slot 16 therefore handles the top run and its own gap, and the number of commits stays
// at 16.
TEST_F(Skeleton, AllSixteenUsedSwitchesOffTopRunAndGapInOneCommit)
{
    std::vector<Part> parts;
    for (u32 i = 0; i < 16; ++i)
        parts.push_back({i * 64, i * 64 + 63, 60});
    SetParts(parts);
    ASSERT_FALSE(Build(26).failed());
    const auto d = Disabled();
    // Slot 16: the top run above its data (1023..1020), then its gap (959..956).
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(std::vector<u32>(d.begin(), d.begin() + 8), Cat(Range(1023, 1020), Range(959, 956)));
    // Each of the 16 partitions has 64 - 60 = 4 spares, and each spare is switched off once.
    EXPECT_EQ(d.size(), 16u * 4u);
    EXPECT_EQ(host->BlockEnableCommits(), 16);
}

// Bad blocks shift only the later logical blocks of the same partition on the same socket.
TEST_F(Skeleton, MapsSkipBadBlocksInsideEachPartitionPerSocket)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(26).failed());
    BadLists bad;
    bad[0] = {5, 6};          // DUT 1
    bad[2] = {98, 100, 500};  // DUT 3
    ASSERT_FALSE(PowerUp(bad).failed());

    for (u32 l = 0; l < 5; ++l)
        EXPECT_EQ(Translate(l)[0], l);
    // Blocks 5 and 6 are bad, so logical 5 is the sixth good block, which is 7. The shift of two
    // then holds to the end of the partition.
    EXPECT_EQ(Translate(5)[0], 7u);
    EXPECT_EQ(Translate(6)[0], 8u);
    EXPECT_EQ(Translate(97)[0], 99u);
    EXPECT_EQ(Translate(98)[0], 100u);  // spare image blocks map above the end
    EXPECT_EQ(Translate(99)[0], 101u);
    EXPECT_EQ(Translate(100)[0], 100u);  // partition 2 is untouched by partition 1's bad blocks

    EXPECT_EQ(Translate(97)[2], 97u);
    EXPECT_EQ(Translate(98)[2], 99u);
    EXPECT_EQ(Translate(100)[2], 101u);
    EXPECT_EQ(Translate(498)[2], 499u);
    // Block 100 is bad, which shifts logical 499 to 500. That block is bad too, so it moves on to
    // 501, while 498 still stops at 499.
    EXPECT_EQ(Translate(499)[2], 501u);
    for (u32 s : {1u, 3u})
        EXPECT_EQ(Translate(600)[s], 600u);

    auto* mpf = static_cast<BBMgr_QualcommMPF*>(scheme);
    // The socket comes first, then the partition index. Block 98 counts for index 0, blocks 100
    // and 500 for index 1.
    EXPECT_EQ(mpf->PartBadBlocks(2, 0), 1u);
    EXPECT_EQ(mpf->PartBadBlocks(2, 1), 2u);
    EXPECT_TRUE(host->MisCompares().empty());

    // A new set of devices rebuilds the maps from scratch.
    ASSERT_FALSE(PowerUp(BadLists{}).failed());
    EXPECT_EQ(Translate(5)[0], 5u);
    EXPECT_EQ(Translate(499)[2], 499u);
}

// Logical blocks that belong to no partition translate to ~0u on all sockets, even when the
// devices have no bad blocks.
TEST_F(Skeleton, BlocksOutsideEveryPartitionStayUnmapped)
{
    SetParts({{10, 99, 80}, {200, 299, 90}});
    ASSERT_FALSE(Build(26).failed());
    ASSERT_FALSE(PowerUp(BadLists{}).failed());
    for (u32 l : {0u, 9u, 100u, 199u, 300u, 1023u})
        EXPECT_EQ(Translate(l), (std::array<u32, 4>{~0u, ~0u, ~0u, ~0u})) << l;
    EXPECT_EQ(Translate(10)[3], 10u);
    // The data occupies 10..89 and 200..289. Everything else is switched off, including 0..9 below
    // the first partition.
    EXPECT_EQ(Disabled(), Cat(Cat(Range(1023, 290), Range(199, 90)), Range(9, 0)));
}

// Partition 1 has ten spares, so ten bad blocks pass in silence and eleven are reported for that
// socket alone.
TEST_F(Skeleton, OverflowIsReportedPerSocketAndMappingGoesOn)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(26).failed());
    BadLists bad;
    bad[0] = Range(1, 10);  // ten spares used up exactly: fits
    bad[1] = Range(1, 11);  // DUT 2: one too many
    ASSERT_FALSE(PowerUp(bad).failed());

    ASSERT_EQ(host->MisCompares().size(), 1u);
    const auto& mc = host->MisCompares()[0];
    EXPECT_EQ(mc.op, AlgorithmTypes::READ);
    // Bit 1 stands for socket index 1. The log text counts the other way round, 4 - 1 = 3, so the
    // same socket appears there as SKT 3.
    EXPECT_EQ(mc.dut_mask, 0x2);
    EXPECT_EQ(mc.address, 0u);
    EXPECT_EQ(mc.data, 1u);
    const auto& log = host->EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 3 \n"), log.end());
    // Blocks 1..11 are bad on this socket, so logical 1 moves to 12; the report does not stop the
    // mapping.
    EXPECT_EQ(Translate(1)[1], 12u) << "the map is still built";
    EXPECT_EQ(Translate(1)[0], 11u);
}

// All 100 blocks of the first partition hold data, so a single bad block is too many. Socket 3 has
// its bad block in the second partition, whose 24 spares absorb it without a report.
TEST_F(Skeleton, PartitionWithoutSparesOverflowsOnAnyBadBlockInside)
{
    SetParts({{0, 99, 100}, {100, 1023, 900}});
    ASSERT_FALSE(Build(26).failed());
    BadLists bad;
    bad[3] = {100};  // inside partition 2, which has spares
    bad[0] = {50};
    ASSERT_FALSE(PowerUp(bad).failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x1);
    const auto& log = host->EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 4 \n"), log.end());
}

TEST_F(Skeleton, BaseChecksFailBeforeAnyMapIsBuilt)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(26).failed());
    // Set after the build and before power-up, so that the mark on block 0 ends the operation.
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    BadLists bad;
    bad[1] = {0};  // block 0 bad on DUT 2
    const auto r = PowerUp(bad);
    ASSERT_FALSE(r.failed());
    // The operation ends with result 1 and without an error, which is why failed() is false. A
    // caller has to look at both.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(Translate(5)[0], ~0u) << "maps are not built when the base checks fail";
}

struct SetupErrorCase {
    const char* name;
    std::vector<Part> parts;
    u32 code;
    const char* text;
};

void PrintTo(const SetupErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkeletonSetupErrors : public MpfBench, public ::testing::WithParamInterface<SetupErrorCase> {};

// The empty call list shows that the layout is validated as a whole before the disable pass
// touches any block.
TEST_P(SkeletonSetupErrors, RefusedBeforeAnyBlockEnable)
{
    SetParts(GetParam().parts);
    const auto r = Build(26);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, GetParam().code);
    EXPECT_EQ(r.error->text, GetParam().text);
    EXPECT_TRUE(host->BlockEnableCalls().empty());
}

// Each row breaks one rule. Block 1024 is one past the last block, a slot of {~0u, ~0u, 0} is
// unused, block 50 lies within the data 0..89, and 101 data blocks do not fit in 100. These
// messages count partitions from 1, while the overflow report counts from 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SkeletonSetupErrors,
    ::testing::Values(
        SetupErrorCase{"EndBeyondDevice", {{0, 1024, 10}}, 553, "Partition End Address exceeds device size."},
        SetupErrorCase{"UnusedBetween",
                       {{0, 99, 90}, {~0u, ~0u, 0}, {200, 299, 90}},
                       553,
                       "Partition 3 is used after an unused partition."},
        SetupErrorCase{"StartsInsidePreviousData",
                       {{0, 99, 90}, {50, 199, 90}},
                       553,
                       "Partition 2 starts inside the data of partition 1."},
        SetupErrorCase{"LengthAboveSize", {{0, 99, 101}}, 553, "Partition 1 Length exceeds the partition size."},
        SetupErrorCase{"NoPartition", {}, 553, "No partition is used."}),
    [](const auto& info) { return info.param.name; });

// The accepted side of the end check: 1023 is the last valid block, 1024 is refused above.
TEST_F(Skeleton, EndOnLastBlockIsAccepted)
{
    SetParts({{0, 1023, 1000}});
    EXPECT_FALSE(Build(26).failed());
}

// Slot 7 is unused in this layout, yet its settings must still exist.
TEST_F(Skeleton, MissingSettingNamesIt)
{
    SetParts(kTwoParts);
    host->RemoveSetting("QMP Partition 7 Length");
    const auto r = Build(26);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Missing parameter: QMP Partition 7 Length");
}

// Power-up comes first so that the maps are allocated when the scheme is deleted. The text is
// searched as one string, which pins the derived destructor running directly before its base.
TEST_F(Skeleton, DestructorReturnsMapsAndTableToHost)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(26).failed());
    ASSERT_FALSE(PowerUp(BadLists{}).failed());
    platform::DebugConsoleClear();
    host->RunOperation([&] {
        scheme->DeleteObj();
        return 0;
    });
    scheme = nullptr;
    EXPECT_NE(platform::DebugConsoleText().find("BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"), std::string::npos);
    EXPECT_TRUE(host->EndJob().clean());
}

}  // namespace
