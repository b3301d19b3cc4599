#include "platform/regs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// A device that records its accesses and answers a fixed value.
class Probe : public BusHandler {
public:
    std::uint32_t BusRead(BusAddr addr, int width) override
    {
        last_addr = addr;
        last_width = width;
        return 0xA5A5A5A5u;
    }
    void BusWrite(BusAddr addr, int width, std::uint32_t value) override
    {
        last_addr = addr;
        last_width = width;
        last_value = value;
    }
    BusAddr last_addr = 0;
    int last_width = 0;
    std::uint32_t last_value = 0;
};

class RegsTest : public ::testing::Test {
protected:
    void SetUp() override { BusReset(); }
    void TearDown() override { BusReset(); }
};

TEST_F(RegsTest, PlainMemoryIsBigEndian)
{
    Out32(0x1000, 0x11223344u);
    EXPECT_EQ(In16(0x1000), 0x1122);
    EXPECT_EQ(In16(0x1002), 0x3344);
    EXPECT_EQ(In8(0x1003), 0x44);
    Out8(0x1001, 0xEE);
    EXPECT_EQ(In32(0x1000), 0x11EE3344u);
    // A word across a page boundary of the backing store.
    Out32(0x1FFE, 0xCAFEF00Du);
    EXPECT_EQ(In16(0x1FFE), 0xCAFE);
    EXPECT_EQ(In16(0x2000), 0xF00D);
}

TEST_F(RegsTest, ClaimedRangeGoesToTheModelWithWidth)
{
    Probe probe;
    BusMap(0xFA000000u, 0x100, &probe);
    Reg16 r(0xFA000010u);
    r.write(0x1234);
    EXPECT_EQ(probe.last_addr, 0xFA000010u);
    EXPECT_EQ(probe.last_width, 2);
    EXPECT_EQ(probe.last_value, 0x1234u);
    EXPECT_EQ(Reg8(0xFA000001u).read(), 0xA5);
    EXPECT_EQ(probe.last_width, 1);
    BusUnmap(&probe);
    Out32(0xFA000000u, 7);
    EXPECT_EQ(In32(0xFA000000u), 7u);
}

TEST_F(RegsTest, BlockCopiesAreOneWordPerAccess)
{
    const std::uint32_t src[3] = {1, 2, 0xFFFFFFFFu};
    Mem32 ram(0x4000);
    CopyToBus32(ram.addr(), src, 3);
    EXPECT_EQ(ram.read(2), 0xFFFFFFFFu);
    std::uint32_t back[3] = {};
    CopyFromBus32(back, ram.addr(), 3);
    EXPECT_EQ(back[1], 2u);
    Reg32 r(0x4000);
    r.set(0x100);
    r.clear(1);
    EXPECT_EQ(r.read(), 0x100u);
}

// A register whose reads count down to zero, one per read.
class Countdown : public BusHandler {
public:
    std::uint32_t BusRead(BusAddr, int) override
    {
        ++reads;
        return value ? value-- : 0;
    }
    void BusWrite(BusAddr addr, int, std::uint32_t v) override { written.emplace_back(addr, v); }
    std::uint32_t value = 0;
    int reads = 0;
    std::vector<std::pair<BusAddr, std::uint32_t>> written;
};

TEST_F(RegsTest, PollReadsUntilTheMaskedValueOrTheLimit)
{
    Countdown reg;
    BusMap(0xFA000000u, 0x100, &reg);
    reg.value = 5;
    EXPECT_EQ(Reg32(0xFA000000u).poll_until(0xFF, 0, 100), 0u);
    EXPECT_EQ(reg.reads, 6);
    reg.value = 50;
    reg.reads = 0;
    EXPECT_EQ(PollIn(0xFA000000u, 4, 0xFF, 0, 10), 41u);  // gave up: the last value read
    EXPECT_EQ(reg.reads, 10);
    EXPECT_EQ(PollIn(0xFA000000u, 4, 0xFF, 0, 0), 0u);
    EXPECT_EQ(reg.reads, 10);
    // Plain memory answers what it holds.
    Out16(0x3000, 0x8001);
    EXPECT_EQ(Reg16(0x3000).poll_until(0x8000, 0, 1000), 0x8001);
}

TEST_F(RegsTest, BlockCopyAcrossTwoRangesReachesEachOwner)
{
    Countdown low, high;
    BusMap(0xFA000000u, 0x10, &low);
    BusMap(0xFA000010u, 0x10, &high);
    const std::uint32_t src[6] = {1, 2, 3, 4, 5, 6};
    CopyToBus32(0xFA000008u, src, 6);
    ASSERT_EQ(low.written.size(), 2u);
    ASSERT_EQ(high.written.size(), 4u);
    EXPECT_EQ(low.written[1], std::make_pair(BusAddr(0xFA00000Cu), 2u));
    EXPECT_EQ(high.written[3], std::make_pair(BusAddr(0xFA00001Cu), 6u));
    // Into one range, and past its end into plain memory.
    CopyToBus32(0xFA000010u, src, 2);
    EXPECT_EQ(high.written.size(), 6u);
    CopyToBus32(0xFA00001Cu, src, 2);
    EXPECT_EQ(high.written.back(), std::make_pair(BusAddr(0xFA00001Cu), 1u));
    EXPECT_EQ(In32(0xFA000020u), 2u);
}

}  // namespace

namespace {

// A device that logs every access and answers a sequence of loads.
class Log : public BusHandler {
public:
    std::uint32_t BusRead(BusAddr addr, int width) override
    {
        const std::uint32_t v = next < answers.size() ? answers[next++] : 0;
        seen.push_back("R" + std::to_string(addr & 0xFF) + "/" + std::to_string(width) + "=" + std::to_string(v));
        return v;
    }
    void BusWrite(BusAddr addr, int width, std::uint32_t value) override
    {
        seen.push_back("W" + std::to_string(addr & 0xFF) + "/" + std::to_string(width) + "=" + std::to_string(value));
    }
    std::vector<std::uint32_t> answers;
    std::size_t next = 0;
    std::vector<std::string> seen;
};

}  // namespace

// The runs are the loops of single accesses a model sees, in order: loads
// into words or their low bytes, stores of bytes zero-extended or of words,
// and store-load pairs that stop at the first nonzero load; on plain memory
// a run reads and writes as the accesses would.
TEST_F(RegsTest, RunsAreTheirLoopsOfAccesses)
{
    Log log;
    BusMap(0xFA000000u, 0x100, &log);
    log.answers = {0x1234, 0xABCD, 0x00FF, 0, 0, 0x8, 0, 0x2};
    std::uint16_t words[2];
    InRun16(0xFA000010u, words, 2);
    std::uint8_t low[1];
    InRun16(0xFA000010u, low, 1);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0xABCD);
    EXPECT_EQ(low[0], 0xFF);
    const std::uint8_t bytes[3] = {0x80, 0x01, 0xFE};
    OutRun16(0xFA000020u, bytes, 2);
    const std::uint16_t values[1] = {0xBEEF};
    OutRun16(0xFA000020u, values, 1);
    std::uint16_t last = 0xFFFF;
    EXPECT_EQ(CompareRun16(0xFA000030u, 0xFA000040u, bytes, 3, &last), 3u);  // 0, 0, 8
    EXPECT_EQ(last, 0x8);
    EXPECT_EQ(CompareRun16(0xFA000030u, 0xFA000040u, values, 1, &last), 1u);  // 0
    EXPECT_EQ(last, 0);
    EXPECT_EQ(CompareRun16(0xFA000030u, 0xFA000040u, bytes, 0, &last), 0u);
    const std::vector<std::string> want = {"R16/2=4660",  "R16/2=43981", "R16/2=255",   "W32/2=128", "W32/2=1",
                                           "W32/2=48879", "W48/2=128",   "R64/2=0",     "W48/2=1",   "R64/2=0",
                                           "W48/2=254",   "R64/2=8",     "W48/2=48879", "R64/2=0"};
    EXPECT_EQ(log.seen, want);

    Out16(0x3000, 0x5A5A);
    InRun16(0x3000, words, 2);
    EXPECT_EQ(words[1], 0x5A5A);
    OutRun16(0x3002, bytes, 3);
    EXPECT_EQ(In16(0x3002), 0x00FE);
    EXPECT_EQ(CompareRun16(0x3004, 0x3000, bytes, 3, &last), 1u);  // plain memory reads 0x5A5A
    EXPECT_EQ(In16(0x3004), 0x0080);
}
