// The data side of programming: the image's bad-block marks, free pages,
// per-DUT page data and the scheme's pre-programmed blocks.
#include <gtest/gtest.h>

#include "nand_rig.h"
#include "platform/dbgcon.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

sim::ProgrammerConfig Sockets(sim::ProgrammerConfig base = sim::ProgrammerConfig::Standard())
{
    return Config(base, {{{}, {2}, {}, {}}});
}

std::vector<std::uint8_t> PageOf(const std::vector<std::uint8_t>& img, std::uint32_t b, std::uint32_t p)
{
    const auto at = img.begin() + (b * kPages + p) * kPageBytes;
    return std::vector<std::uint8_t>(at, at + kPageBytes);
}

TEST(StdNandImage, BadMarkInTheImageIsRefused)
{
    for (bool check : {true, false}) {
        Rig rig(Sockets());
        if (!check)
            rig.host().SetValue("Check BB Marker In DataFile", 0);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        auto img = PatternImage(3);
        img[(2 * kPages + 1) * kPageBytes + 2048] = 0x00;  // mark byte of block 2, page 1
        rig.host().SetImage(img);
        const auto r = rig.Program(rig.Window(0, 3));
        if (!check) {
            EXPECT_FALSE(r.failed());
            continue;
        }
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_TRUE(rig.EventLogHas("Datafile has invalid bad block mark: blk=2, page=1\n"));
        EXPECT_EQ(r.error->text,
                  "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
    }
}

TEST(StdNandImage, MarkCodeTablesJudgeTheImagesSpare)
{
    struct Case {
        std::vector<std::uint16_t> table;
        std::uint8_t first, second;  // the first two spare bytes of the page
        int failAt;                  // -1: accepted, else the i of the text
    };
    const Case cases[] = {
        {{BBMARK_WORD_MUST, BBMARK_END}, 0xFF, 0xFF, -1},
        {{BBMARK_WORD_MUST, BBMARK_END}, 0xFF, 0x00, 1},
        {{BBMARK_LOW_GOOD, BBMARK_END}, 0x00, 0xFF, 1},
        {{BBMARK_END}, 0xFF, 0xFF, 0},
        {{BBMARK_IGNORE, BBMARK_LOW_MUST, BBMARK_END}, 0x00, 0xFF, -1},
    };
    Rig rig(Sockets());
    ASSERT_FALSE(rig.Init().failed());
    for (const auto& c : cases) {
        std::vector<std::uint8_t> page(kPageBytes, 0x5A);
        page[2048] = c.first;
        page[2049] = c.second;
        std::uint8_t* data[4] = {page.data(), page.data(), page.data(), page.data()};
        const auto r = rig.prog.Run([&] {
            rig.nand->CheckImageBadBlkmark(2176, data, BadBlockMgr::DATA_MODE_ALL_DUTS, 6, 1, c.table.data());
            return 0;
        });
        if (c.failAt < 0) {
            EXPECT_FALSE(r.failed()) << c.table[0];
            continue;
        }
        ASSERT_TRUE(r.failed()) << c.table[0];
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "Datafile has invalid bad block mark: blk=6, page=1 BBmark != NULL i =  " +
                                     std::to_string(c.failAt) + "\n");
    }
}

TEST(StdNandImage, FreePagesAreSkipped)
{
    struct Case {
        const char* setting;
        std::uint64_t expectedPrograms;  // on DUT 1 for block 0
    };
    // Pages 20 and 40..63 all 0xFF; page 39 differs from 0xFF in one byte.
    const Case cases[] = {{"Skip Free Pages", 64 - 25}, {"Skip Last Free Space", 64 - 24}};
    for (const auto& c : cases) {
        Rig rig(Sockets());
        rig.host().SetValue(c.setting, 1);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        auto img = PatternImage(1);
        for (std::uint32_t p : {20u})
            std::fill_n(img.begin() + p * kPageBytes, kPageBytes, 0xFF);
        for (std::uint32_t p = 39; p < 64; ++p)
            std::fill_n(img.begin() + p * kPageBytes, kPageBytes, 0xFF);
        img[39 * kPageBytes + 7] = 0xFE;
        rig.host().SetImage(img);
        const auto before = rig.dev(0).counters().page_programs;
        const auto r = rig.Program(rig.Window(0, 1));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(rig.dev(0).counters().page_programs - before, c.expectedPrograms) << c.setting;
        EXPECT_TRUE(rig.dev(0).ReadPage(0, 39) == PageOf(img, 0, 39));
    }
}

TEST(StdNandImage, PerDutDataLeavesTheNullSocketOutOnBothPaths)
{
    for (bool sm : {false, true}) {
        Rig rig(Sockets(sm ? sim::ProgrammerConfig::Accelerated() : sim::ProgrammerConfig::Standard()));
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        Recording().perDut = true;
        Recording().nullDut = 2;
        Recording().nullBlock = 1;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        const auto img = PatternImage(2);
        rig.host().SetImage(img);
        auto r = rig.Program(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, 2));
        Recording() = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().MisCompares().empty());
        for (std::uint32_t p = 0; p < kPages; ++p) {
            EXPECT_TRUE(rig.dev(0).ReadPage(1, p) == PageOf(img, 1, p)) << sm << " " << p;
            EXPECT_TRUE(rig.dev(1).ReadPage(1, p) == PageOf(img, 1, p)) << sm << " " << p;
            EXPECT_TRUE(rig.dev(2).PageErased(1, p)) << sm << " " << p;
            EXPECT_TRUE(rig.dev(2).ReadPage(0, p) == PageOf(img, 0, p)) << sm << " " << p;
        }
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_EQ(rig.host().SocketState(socket), 1);
    }
}

TEST(StdNandImage, PreProgrammedBlockIsWrittenFirstAndLeftOutOfThePass)
{
    Rig rig(Sockets(sim::ProgrammerConfig::Accelerated()));
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    Recording().preProgBlock = 0;
    Recording().preProgPhys = 40;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    const auto img = PatternImage(3);
    rig.host().SetImage(img);
    const auto r = rig.Program(rig.Window(0, 3));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(rig.dev(d).ReadPage(40, 5) == PageOf(img, 0, 5)) << d;
        EXPECT_TRUE(rig.dev(d).ReadPage(1, 5) == PageOf(img, 1, 5) || d == 1) << d;
    }
    // Logical block 0 was disabled for the main pass; its skip place stays blank.
    EXPECT_TRUE(rig.dev(0).PageErased(0, 0));
    EXPECT_FALSE(rig.host().BlockEnabled(1, 0));
    ASSERT_FALSE(rig.PowerDown().failed());
    ASSERT_FALSE(rig.PowerUp().failed());
    Recording() = RecordingLog{};
    EXPECT_TRUE(rig.host().BlockEnabled(1, 0));
}

TEST(StdNandSuperBoost, NewStreamDrawsTheRestOfTheWindowThroughTheRing)
{
    // The scheme's count of blocks ends before the window does.
    Rig rig(Sockets(sim::ProgrammerConfig::NandSB()));
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    const auto img = PatternImage(1006);
    rig.host().SetImage(img);
    ImagePageInfo w = rig.Window(1002, 4, true);
    const auto r = rig.Program(w);
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(platform::DebugConsoleText().find("StdNand::Program_SB() blk 1004 to 1005 - Calc CRC\n"),
              std::string::npos);
    EXPECT_TRUE(rig.dev(0).ReadPage(1003, 63) == PageOf(img, 1003, 63));
    ASSERT_FALSE(rig.host().ReportedPositions().empty());
    EXPECT_EQ(rig.host().ReportedPositions().back() % 512, 0u);
}

}  // namespace
