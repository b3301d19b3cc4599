// Board services: object buffer, event-log splitting, socket masks, FPGA
// wait states and error raising.
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "platform/mpc8xx.h"

namespace {

using testsupport::HostFixture;
using testsupport::UnboundHostFixture;

class ObjectBuffer : public HostFixture {};

TEST_F(ObjectBuffer, FifteenthTakeFailsEvenWithBytesLeft)
{
    for (int i = 0; i < LM_Phapi::kMaxObjects; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(16), nullptr);
    auto r = host->RunOperation([] {
        LM_Phapi::AlignedBufGet(16);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    // Code 31 also covers a request that is too large, so the text tells the count limit from the
    // size limit.
    EXPECT_EQ(r.error->code, 31u);
    EXPECT_EQ(r.error->text, "too many elements allocated");
}

TEST_F(ObjectBuffer, ZeroByteTakeAdvancesOneGranule)
{
    // A block is measured by where the next one starts: b - a is what 0 bytes used up and c - b
    // what 5 bytes used up. Even a zero-byte take gets an address of its own.
    auto* a = static_cast<std::uint8_t*>(LM_Phapi::AlignedBufGet(0));
    auto* b = static_cast<std::uint8_t*>(LM_Phapi::AlignedBufGet(5));
    auto* c = static_cast<std::uint8_t*>(LM_Phapi::AlignedBufGet(1));
    EXPECT_EQ(b - a, static_cast<long>(LM_Phapi::kObjectGranule));
    EXPECT_EQ(c - b, static_cast<long>(LM_Phapi::kObjectGranule));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(void*), 0u);
}

TEST_F(ObjectBuffer, OversizeTakeFailsWithItsSize)
{
    auto r = host->RunOperation([] {
        LM_Phapi::AlignedBufGet(LM_Phapi::kObjectBufferSize + 1);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 31u);
    // 14337 is kObjectBufferSize + 1, which pins the buffer at 14336 bytes. The failed take must
    // leave nothing behind, or the full-size take below would not fit.
    EXPECT_EQ(r.error->text, "unable to alloc 14337 bytes");
    // Exactly the buffer fits.
    EXPECT_NE(LM_Phapi::AlignedBufGet(LM_Phapi::kObjectBufferSize), nullptr);
}

TEST_F(ObjectBuffer, ReleaseFreesTheMostRecentBlockWhateverThePointer)
{
    void* a = LM_Phapi::AlignedBufGet(32);
    void* b = LM_Phapi::AlignedBufGet(32);
    LM_Phapi::AlignedBufFree(a);  // frees b
    // The release ignored its argument and gave back b's block, so blocks have to be released in
    // reverse order of taking.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(32), b);
    // Two blocks are held here, so the third release finds none and the count has to stop at 0
    // instead of wrapping.
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);  // more releases than takes: stays empty
    EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
}

TEST_F(UnboundHostFixture, ErrorsWithoutHostArePrintedAndReturn)
{
    // With no host bound the error becomes a console line and the call returns. A null text leaves
    // out the colon and what follows it.
    LM_Phapi::ExceptionThrow(552, 12, "..\\x.cpp", "bad");
    LM_Phapi::ExceptionThrow(40, 13, "..\\x.cpp", nullptr);
    EXPECT_EQ(platform::DebugConsoleText(), "Error at ..\\x.cpp line 12: bad\nError at ..\\x.cpp line 13\n");
    for (int i = 0; i < LM_Phapi::kMaxObjects; ++i)
        LM_Phapi::AlignedBufGet(4);
    // The overflow that raises error 31 with a host gives a null pointer here, because the error
    // call returns.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), nullptr);
}

// The name becomes part of the test name, so googletest needs it to be unique and made of letters,
// digits or underscores.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> posted;
};

class Post2EvtLogSplit : public HostFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Post2EvtLogSplit, PostsEachLineInPieces)
{
    Post2EvtLog(GetParam().text.c_str());
    EXPECT_EQ(host->EventLog(), GetParam().posted);
}

// Pieces hold at most 85 characters: 200 gives 85 + 85 + 30, and exactly 85 gives no empty piece
// after it. Empty lines are dropped. If the text has a line feed, it splits at line feeds and
// keeps its carriage returns; carriage returns split only when there is no line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Post2EvtLogSplit,
    ::testing::Values(
        SplitCase{"Long", std::string(200, 'x'), {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
        SplitCase{"Exactly85", std::string(85, 'y') + "\n", {std::string(85, 'y')}}, SplitCase{"Empty", "", {}},
        SplitCase{"RunsOfLineFeeds", "a\n\n\nb\n\n", {"a", "b"}},
        SplitCase{"CrLfKeepsCr", "one\r\ntwo\r\n", {"one\r", "two\r"}},
        SplitCase{"CrBeforeFirstLf", "a\rb\nc", {"a\rb", "c"}},
        SplitCase{"OnlyCarriageReturns", "a\rb\r\rc", {"a", "b", "c"}}, SplitCase{"LeadingBreaks", "\n\nz", {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

class Sockets : public HostFixture {};

TEST_F(Sockets, DutAndSocketMasks)
{
    // The DUT mask is the top four register bits and the socket mask is the same bits mirrored:
    // 0x3000 gives DUTs 0011 and sockets 1100.
    struct {
        std::uint16_t reg;
        std::uint16_t duts;
        std::uint16_t sockets;
    } cases[] = {
        {0x3000, 0x3, 0xC}, {0x1000, 0x1, 0x8}, {0x8000, 0x8, 0x1}, {0xF3FF, 0xF, 0xF}, {0x0FFF, 0, 0},
    };
    for (const auto& c : cases) {
        platform::Out16(sim::hostaddr::kSocket, c.reg);
        EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), c.duts) << std::hex << c.reg;
        EXPECT_EQ(ActiveSocketMaskGet(), c.sockets) << std::hex << c.reg;
    }
}

TEST_F(Sockets, GangAndSingleModes)
{
    platform::Out16(sim::hostaddr::kSocket, 0x0800);  // byte swap stays
    // DUTs count from 1 here: 3 sets bit 12 + 3 - 1 = 14, which is 0x4000. Mirrored, DUT mask 0100
    // is socket mask 0010, so socket 2 is read back. The 0x0800 must survive, so the register is
    // modified rather than overwritten.
    theLM_Phapi.SetSingleSktMode(3);
    EXPECT_EQ(platform::In16(sim::hostaddr::kSocket), 0x0800 | 0x0200 | 0x4000);
    EXPECT_TRUE(platform::In16(sim::hostaddr::kModeCtrl) & LM_Phapi::MODE_SINGLE_SKT);
    std::uint16_t dut = 0, socket = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(dut, 3);
    EXPECT_EQ(socket, 2);
    theLM_Phapi.SetGangSktMode(0xB);
    EXPECT_EQ(platform::In16(sim::hostaddr::kSocket), 0x0800 | 0x0200 | 0xB000);
    EXPECT_FALSE(platform::In16(sim::hostaddr::kModeCtrl) & LM_Phapi::MODE_SINGLE_SKT);

    auto r = host->RunOperation([] {
        theLM_Phapi.SetGangSktMode(16);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 39u);
    r = host->RunOperation([] {
        theLM_Phapi.SetSingleSktMode(5);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 39u);
}

TEST_F(Sockets, FailRecords)
{
    // DUTs count from 0 here: mask 0x5 has bits 0 and 2 set, so DUT 2 gets the record and DUT 1
    // still reads NO_OP.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::VERIFY, 0x5, 0x12345ull << 12);
    AlgorithmTypes::DEV_OP_E op{};
    std::uint64_t addr = 0;
    theLM_Phapi.SocketFailStatusGet(2, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(addr, 0x12345ull << 12);
    theLM_Phapi.SocketFailStatusGet(1, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    auto r = host->RunOperation([&] {
        theLM_Phapi.SocketFailStatusGet(4, op, addr);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "assert failed: nDUT<MAX_SOCKET_NUM");
    r = host->RunOperation([&] {
        theLM_Phapi.SocketFailStatusGet(-1, op, addr);
        return 0;
    });
    EXPECT_EQ(r.error->text, "assert failed: nDUT>=0");
}

platform::BusAddr Or(std::uint32_t off)
{
    return platform::ImmrBase() + off;
}

class WaitStates : public HostFixture {};

TEST_F(WaitStates, SetAndRestoreOnChipSelect3)
{
    EXPECT_EQ(theLM_Phapi.m_BoardType, 1u);
    EXPECT_EQ(theLM_Phapi.m_SavedFPGAWaitStates, 3u);
    const std::uint32_t before = platform::In32(Or(platform::kMcOr3));
    theLM_Phapi.SetFPGAAccessWS(9);
    // The wait states sit in bits 4 to 7, so 9 shows up as 0x90 and the other bits must stay as
    // they were.
    EXPECT_EQ(platform::In32(Or(platform::kMcOr3)), (before & ~0xF0u) | 0x90u);
    // -1 asks for the count saved at binding, here 3, which brings back the original register
    // value.
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(platform::In32(Or(platform::kMcOr3)), before);

    // Both values lie just outside the accepted range of -1 to 15, and a rejected one must leave
    // the register untouched.
    for (int bad : {16, -2}) {
        auto r = host->RunOperation([bad] {
            theLM_Phapi.SetFPGAAccessWS(bad);
            return 0;
        });
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 39u);
    }
    EXPECT_EQ(platform::In32(Or(platform::kMcOr3)), before);
}

TEST_F(WaitStates, PatchesMemoryControllerBit)
{
    platform::Out32(Or(platform::kMcOr3), platform::In32(Or(platform::kMcOr3)) | 0x8000u);
    theLM_Phapi.SetFPGAAccessWS(2);
    // The mask covers bit 15 and the wait-state field together: 0x20 means the bit set above was
    // cleared and the field holds 2.
    EXPECT_EQ(platform::In32(Or(platform::kMcOr3)) & 0x80F0u, 0x20u);
    EXPECT_NE(platform::DebugConsoleText().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
              std::string::npos);
}

class ChipSelect0Board : public UnboundHostFixture {
    int BoardType() const override { return 2; }
};

TEST_F(ChipSelect0Board, UsesOptionRegister0)
{
    Bind();
    EXPECT_EQ(theLM_Phapi.m_BoardType, 2u);
    // Board type 2 has its wait states in option register 0, so register 3 is kept to show that it
    // is not written.
    const std::uint32_t or3 = platform::In32(Or(platform::kMcOr3));
    theLM_Phapi.SetFPGAAccessWS(7);
    EXPECT_EQ((platform::In32(Or(platform::kMcOr0)) >> 4) & 0xF, 7u);
    EXPECT_EQ(platform::In32(Or(platform::kMcOr3)), or3);
}

class UnknownBoard : public UnboundHostFixture {
    int BoardType() const override { return 0; }
};

TEST_F(UnknownBoard, DetectionAndWaitStatesFail)
{
    auto r = host->RunOperation([this] {
        Bind();
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 37u);
    EXPECT_EQ(r.error->text, "unable to determine Controller Board type");
    r = host->RunOperation([] {
        // -1 is a valid argument on a known board, so this error comes from the board type and not
        // from the range check.
        theLM_Phapi.SetFPGAAccessWS(-1);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "unknown Controller Board type");
}

TEST_F(UnboundHostFixture, InitializeReadsDebugSettingAndRunsCallbacks)
{
    static int calls = 0;
    // The static keeps its value if the test is repeated in one process, so it is cleared each
    // time.
    calls = 0;
    LM_Phapi::InitCallbackSet([] { ++calls; });
    // The setting and the callback must be in place before Bind, which runs the initialization
    // that uses them. The setting 2 ends up as a flag of 1.
    host->SetValue("Debug Messages in Eventlog", 2);
    Bind();
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
    EXPECT_EQ(theLM_Phapi.m_bDebugMsgInEventlog, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(platform::DebugConsoleText().find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
    zp_printf("value %d\n", 5);
    EXPECT_EQ(host->EventLog(), std::vector<std::string>{"value 5"});
}

}  // namespace
