// A test-only definition of a 16-bit device (1,024 + 64 words a page): the
// page image travels as big-endian bus words on every path, so that what
// is programmed reads and verifies back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "nand_rig.h"
#include "recording_scheme.h"
#include "tests/support/test_device.h"

using namespace nandtest;

namespace {

const testsupport::DeviceGeometry kGeo16 = {1024, 64, 1024, 64, 20, 16};
const std::function<CXAlgorithm*()> Create16 = testsupport::DeviceDefinition(kGeo16);

sim::ProgrammerConfig Board16(bool sm)
{
    return testsupport::DeviceConfig(kGeo16, {{{}, {1}, {}, {}}},
                                     sm ? sim::ProgrammerConfig::Accelerated() : sim::ProgrammerConfig::Standard());
}

TEST(StdNandBus16, ProgramVerifyAndReadBackOnBothPaths)
{
    for (bool sm : {false, true}) {
        Rig rig(Board16(sm), Create16);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[1], 0x2) << sm;
        EXPECT_EQ(rig.nand->m_DefaultBBMarkCompMask, 0);
        auto img = PatternImage(2);
        for (std::size_t p = 0; p < img.size() / kPageBytes; ++p)
            img[p * kPageBytes + 2049] = 0xFF;  // mark word
        rig.host().SetImage(img);
        auto r = rig.Program(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0) << sm;
        EXPECT_TRUE(rig.host().MisCompares().empty()) << sm;
        rig.host().Image().assign(img.size(), 0);
        r = rig.Read(rig.Window(0, 2));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_TRUE(rig.host().Image() == img) << sm;
    }
}

// "BB: mark mask" counts as given in full: only 0xFFFF itself leaves the
// default mask in place.
TEST(StdNandBus16, MarkMaskSettingIsTakenWhenItIsNotAllOnes)
{
    const struct {
        std::uint32_t setting;
        std::uint16_t mask;
    } cases[] = {{0xFF00, 0xFF00}, {0xFFFF, 0x0000}, {0x1FFFF, 0xFFFF}, {0x100FF, 0x00FF}};
    for (const auto& c : cases) {
        Rig rig(Board16(false), Create16);
        rig.host().SetValue("BB: mark mask", c.setting);
        ASSERT_FALSE(rig.Init().failed());
        EXPECT_EQ(rig.nand->m_BBMarkCompMask, c.mask) << std::hex << c.setting;
    }
}

// A block the scheme asks to mark bad gets the scheme's mark page as bus
// words in the same byte order as an image page: the same bytes programmed
// as data land on the device as the same bytes.
TEST(StdNandBus16, MarkPageTakesTheImageByteOrder)
{
    Rig rig(Board16(false), Create16);
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    auto& rec = Recording();
    rec.markResult = 0;
    rec.toMark[2] = {12};
    rec.markPages = 1;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    for (std::uint32_t b = 1; b < kGeo16.blocks; ++b)
        rig.host().BlockEnableSet(1, b, 0);
    // Block 0's first page holds what the scheme's mark page holds: 0x00 in
    // its first byte, 0xFF in the others.
    auto img = PatternImage(1);
    for (std::size_t p = 0; p < img.size() / kPageBytes; ++p)
        img[p * kPageBytes + 2049] = 0xFF;  // mark word
    std::fill(img.begin(), img.begin() + kPageBytes, 0xFF);
    img[0] = 0x00;
    rig.host().SetImage(img);
    const auto r = rig.Program(rig.Window(0, 1));
    rec = RecordingLog{};
    ASSERT_FALSE(r.failed()) << r.error->text;
    const auto asData = rig.dev(2).ReadPage(0, 0);
    EXPECT_EQ(std::count(asData.begin(), asData.end(), 0x00), 1);
    EXPECT_EQ(rig.dev(2).ReadPage(12, 0), asData);
}

}  // namespace
