// The OTP area, on a test-only definition of this device with an OTP
// description and model devices that have one: two OTP sectors after the
// 1,024 block sectors, reached by the entry commands 0x29 0x17.
#include <gtest/gtest.h>

#include <cstring>

#include "nand_rig.h"
#include "tests/support/test_device.h"

using namespace nandtest;

namespace {

constexpr std::uint32_t kSectorWords = 512;

DEVPARMS otpParms = testsupport::TestDevParms(142606336, 1026);
DEVPINS otpPins[63] = {};
DEVSECTORS otpSectors[1026];
StdNandParamsPins otpParams = testsupport::TestNandParams(1024, 64, 20, 2048, 128);
const NandOtpSector otpList[2] = {{1024, 2, 1, 0x40}, {1025, 2, 2, 0}};
NAND_OTP_Info otpInfo = {2, 2, {0x29, 0x17}, 0x3, 0x30, 0x10, otpList};

CXAlgorithm* CreateOtpNand()
{
    for (std::uint32_t s = 0; s < 1024; ++s)
        otpSectors[s] = {s * kBlockBytes, s * kBlockBytes + kBlockBytes - 1};
    const std::uint32_t base = 1024 * kBlockBytes;
    otpSectors[1024] = {base, base + kSectorWords - 1};
    otpSectors[1025] = {base + kSectorWords, base + 2 * kSectorWords - 1};
    return StdNand::CreateObj(&otpParms, otpPins, otpSectors, &otpParams, &otpInfo, 0, 0, 0, 0, 0, false);
}

sim::ProgrammerConfig OtpBoard()
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Standard();
    cfg.geometry.otp_entry = {0x29, 0x17};
    cfg.geometry.otp_pages = 4;
    return cfg;
}

// The host's window over the two OTP sectors, on a buffer of the test.
struct OtpWindow {
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(2 * kSectorWords);
    ImagePageInfo Info()
    {
        ImagePageInfo w{};
        w.beg_data_p = data.data();
        w.end_data_p = data.data() + data.size() - 1;
        w.beg_sector = 1024;
        w.num_sectors = 2;
        w.sb_offset = ~0ull;
        return w;
    }
};

// The OTP page a sector lands in: its row modulo the model's OTP pages.
std::vector<std::uint8_t> OtpBytes(sim::NandDevice& dev, std::uint32_t row, std::uint32_t column)
{
    const auto page = dev.ReadOtpPage(row % 4);
    return std::vector<std::uint8_t>(page.begin() + column, page.begin() + column + kSectorWords);
}

class StdNandOtp : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<Rig>(OtpBoard(), CreateOtpNand);
        ASSERT_NO_FATAL_FAILURE(rig->Start());
        for (std::uint32_t b = 0; b < 1024; ++b)
            rig->host().BlockEnableSet(1, b, 0);
        for (std::size_t i = 0; i < win.data.size(); ++i)
            win.data[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    std::unique_ptr<Rig> rig;
    OtpWindow win;
};

TEST_F(StdNandOtp, ProgramReadAndVerifyTheSectors)
{
    ImagePageInfo w = win.Info();
    auto r = rig->Program(w);
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(OtpBytes(rig->dev(d), 2 * 64 + 1, 0x40) ==
                    std::vector<std::uint8_t>(win.data.begin(), win.data.begin() + kSectorWords))
            << d;
        EXPECT_TRUE(OtpBytes(rig->dev(d), 2 * 64 + 2, 0) ==
                    std::vector<std::uint8_t>(win.data.begin() + kSectorWords, win.data.end()))
            << d;
        EXPECT_TRUE(rig->dev(d).PageErased(2, 1)) << d;  // the main array is untouched
    }
    EXPECT_EQ(rig->Verify(win.Info()).result, 0);
    EXPECT_TRUE(rig->host().MisCompares().empty());

    OtpWindow back;
    std::fill(back.data.begin(), back.data.end(), 0);
    r = rig->Read(back.Info());
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(back.data == win.data);
}

TEST_F(StdNandOtp, MismatchIsReportedWithTheSectorAddress)
{
    ASSERT_FALSE(rig->Program(win.Info()).failed());
    // DUT 3's word 4 of the first sector loses a bit, written straight
    // into its model device.
    sim::NandDevice& dev = rig->dev(2);
    for (std::uint8_t c : {0x29, 0x17, 0x80})
        dev.Command(1, c);
    for (std::uint8_t a : {0x44, 0x00, 0x81, 0x00})
        dev.Address(1, a);
    dev.DataIn(1, static_cast<std::uint8_t>(win.data[4] & 0xFE));
    dev.Command(1, 0x10);
    dev.Command(1, 0xFF);
    rig->host().ClearLogs();
    rig->host().SetMisComparePolicy(sim::MisComparePolicy::End);
    const auto r = rig->Verify(win.Info());
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.result, 11);
    ASSERT_EQ(rig->host().MisCompares().size(), 1u);
    const auto& mc = rig->host().MisCompares()[0];
    EXPECT_EQ(mc.op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(mc.dut_mask, 0x4);
    EXPECT_EQ(mc.address, 0x2045u);
    EXPECT_EQ(mc.data, win.data[4]);
}

TEST_F(StdNandOtp, BlankCheckHonoursTheHostUnlessForced)
{
    EXPECT_EQ(rig->BlankCheck().result, 0);
    ASSERT_FALSE(rig->Program(win.Info()).failed());
    rig->host().ClearLogs();
    const auto r = rig->BlankCheck();
    EXPECT_EQ(r.result, 0);  // the host lets the check go on
    ASSERT_FALSE(rig->host().MisCompares().empty());
    EXPECT_EQ(rig->host().MisCompares()[0].op, AlgorithmTypes::BLANK_CHECK);
    EXPECT_EQ(rig->host().MisCompares()[0].address, 0x2041u);  // word 0 of the first sector holds 0x01
    // Both sectors disabled by the host: nothing is checked, unless forced
    // (the failed sockets back in, as for the next device set).
    rig->host().RestoreSockets();
    rig->host().BlockEnableSet(1, 1024, 0);
    rig->host().BlockEnableSet(1, 1025, 0);
    rig->host().ClearLogs();
    EXPECT_EQ(rig->BlankCheck().result, 0);
    EXPECT_TRUE(rig->host().MisCompares().empty());
    rig->host().SetValue("Force OTP Blank Check", 1);
    ASSERT_FALSE(rig->Init().failed());
    rig->host().SetMisComparePolicy(sim::MisComparePolicy::End);
    EXPECT_EQ(rig->BlankCheck().result, 3);
}

}  // namespace
