// A test-only two-die definition: the die loop selects each die's chip
// enable, and a logical block whose sockets lie on different dies is
// written die by die with the other sockets switched off.
#include <gtest/gtest.h>

#include "nand_rig.h"
#include "recording_scheme.h"
#include "tests/support/test_device.h"

using namespace nandtest;

namespace {

constexpr std::uint32_t kDie1Ce = PIN_A20;

DEVPARMS parms2 = testsupport::TestDevParms(142606336, 1024, 8, (1u << OF_DIE_COUNT_SHIFT) | SUBTRACT_STARTBLK);
DEVPINS pins2[63] = {};
DEVSECTORS sectors2[1] = {{0, 0}};
StdNandParamsPins params2 = testsupport::TestNandParams(1024, 64, 20, 2048, 128);
NandDieInfo dies2[2] = {{0xF1, PIN_CE, 0, 511}, {0xF1, kDie1Ce, 512, 1023}};

CXAlgorithm* CreateTwoDies()
{
    StdNand* n = StdNand::CreateObj(&parms2, pins2, sectors2, &params2, nullptr, dies2, 0, 0, 0, 0, 0, false);
    n->DevSectorEntriesSet(1);
    return n;
}

sim::ProgrammerConfig TwoDieBoard(bool sm)
{
    sim::ProgrammerConfig cfg = sm ? sim::ProgrammerConfig::Accelerated() : sim::ProgrammerConfig::Standard();
    cfg.geometry.dies = 2;
    cfg.board.die_ce_pins = {PIN_CE, static_cast<int>(kDie1Ce)};
    // DUT 2 has a bad block on die 0 (its logical 511 moves to die 1), DUT 4 one on die 1.
    return Config(cfg, {{{}, {100}, {}, {600}}});
}

TEST(StdNandDies, BlocksAcrossTheDieBoundaryLandOnEachSocketsDie)
{
    for (bool sm : {false, true}) {
        Rig rig(TwoDieBoard(sm), CreateTwoDies);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[100], 0x2);
        EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[600], 0x8);
        const auto img = PatternImage(514);
        rig.host().SetImage(img);
        auto r = rig.Program(rig.Window(509, 5));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(509, 5));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().MisCompares().empty()) << sm;
        for (std::uint32_t b = 509; b < 514; ++b) {
            std::uint32_t phys[4];
            rig.nand->m_bb_mgr_p->BlockNumTranslate(b, phys);
            for (int d = 0; d < 4; ++d)
                for (std::uint32_t p : {0u, 63u}) {
                    const auto at = img.begin() + (b * kPages + p) * kPageBytes;
                    EXPECT_TRUE(rig.dev(d).ReadPage(phys[d], p) == std::vector<std::uint8_t>(at, at + kPageBytes))
                        << sm << " DUT " << d + 1 << " logical " << b << " page " << p;
                }
        }
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_EQ(rig.host().SocketState(socket), 1);
    }
}

// The scheme leaves logical block 600 (die 1) outside the device on DUT 1
// and DUT 3: those DUTs take it at physical block 600, that is on die 1 at
// die-local block 88, like the DUTs the scheme maps there.
TEST(StdNandDies, BlockOutsideTheDeviceIsFoundOnTheDieOfItsOwnNumber)
{
    for (bool sm : {false, true}) {
        Rig rig(TwoDieBoard(sm), CreateTwoDies);
        rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
        auto& rec = Recording();
        rec = RecordingLog{};
        rec.outsideBlock = 600;
        rec.outsidePhys[0] = 0xFFFFFFFF;
        rec.outsidePhys[2] = 0xFFFFFFFF;
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        const auto img = PatternImage(601);
        rig.host().SetImage(img);
        auto r = rig.Program(rig.Window(600, 1));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(600, 1));
        rec = RecordingLog{};
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(rig.host().MisCompares().empty()) << sm;
        // DUT 2 (block 100 bad) and DUT 4 (block 600 bad) hold it in block 601.
        const std::uint32_t phys[4] = {600, 601, 600, 601};
        for (int d = 0; d < 4; ++d)
            for (std::uint32_t p : {0u, 63u}) {
                const auto at = img.begin() + (600 * kPages + p) * kPageBytes;
                EXPECT_TRUE(rig.dev(d).ReadPage(phys[d], p) == std::vector<std::uint8_t>(at, at + kPageBytes))
                    << sm << " DUT " << d + 1 << " page " << p;
            }
        for (int d : {0, 2})
            EXPECT_TRUE(rig.dev(d).PageErased(88, 0)) << sm << " DUT " << d + 1;
    }
}

}  // namespace
