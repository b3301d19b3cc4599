// Start-up and hand-over over the kernel's signals, end to end: the
// simulated host starts the module's main process, hands over its service
// object, drives the algorithm from its own process and asks for its
// destruction.
#include <atomic>
#include <new>
#include <regex>
#include <string>
#include <thread>

#include "FlashAlg64.h"
#include "frame/LmAlgInit.h"
#include "frame/lm_signals.h"
#include "host_fixture.h"
#include "platform/ose.h"
#include "sim/loader.h"

namespace {

DEVPARMS g_parms{};
DEVPINS g_pins[1] = {{PIN_NC, 0}};
DEVSECTORS g_sectors[1] = {{0, 0xFFFF}};

// A minimal device algorithm that lives in the object buffer, as the
// device definition's does.
class TinyAlg : public FlashAlg64 {
public:
    // The module's main process writes these two while the test thread reads them, hence the
    // atomics. They are shared by the tests, so SetUp resets them.
    static std::atomic<int> destroyed;
    static std::atomic<bool> handed_over;
    static std::thread::id init_thread;

    TinyAlg() : FlashAlg64(&g_parms, g_pins, g_sectors, nullptr, nullptr, ALGO_TYPE_NAND)
    {
        m_AlgoType |= ALGO_TYPE_IN_OBJECT_BUFFER;
    }
    ~TinyAlg() override { ++destroyed; }
    std::uint32_t AlgoTypeGet() override { return m_AlgoType & 0xFFFF; }
    void ProgApiPtrSet(ProgAPI* api) override
    {
        FlashAlg64::ProgApiPtrSet(api);
        // Set after the base call, so true means that the registration has returned.
        handed_over = true;
    }
    std::uint32_t Initialize() override
    {
        init_thread = std::this_thread::get_id();
        // This uses the pointer stored by ProgApiPtrSet, so Initialize must not be called before
        // the hand-over.
        m_pFlashProgAPI->EvtLogPost("tiny initialized");
        return FlashAlg64::Initialize();
    }
};
std::atomic<int> TinyAlg::destroyed{0};
std::atomic<bool> TinyAlg::handed_over{false};
std::thread::id TinyAlg::init_thread;

// The factory takes its memory from the object buffer to match the flag set in the constructor;
// destruction releases that block.
CXAlgorithm* CreateTiny()
{
    return new (LM_Phapi::AlignedBufGet(sizeof(TinyAlg))) TinyAlg;
}
CXAlgorithm* CreateNothing()
{
    return nullptr;
}

class HandOver : public testsupport::UnboundHostFixture {
protected:
    void SetUp() override
    {
        // The kernel reset comes first here and in TearDown, so there it runs while the base
        // fixture is still set up.
        platform::OseReset();
        UnboundHostFixture::SetUp();
        TinyAlg::destroyed = 0;
        TinyAlg::handed_over = false;
    }
    void TearDown() override
    {
        platform::OseReset();
        UnboundHostFixture::TearDown();
    }
};

TEST_F(HandOver, RunsEndToEnd)
{
    sim::ModuleLoader module([] { LmAlgInit(CreateTiny); });
    // The process name is the same text as the identity and main name in the configuration record.
    EXPECT_EQ(platform::OseProcessName(module.MainProcess()), "7B61D0E4");

    CXAlgorithm* alg = module.HandOver(host.get());
    ASSERT_NE(alg, nullptr);
    // The size tells the replies apart: the hand-over is answered with an AlgPtrSig, a destruction
    // request with the 4 bytes of an AlgDestructSig.
    EXPECT_EQ(module.LastReplySize(), sizeof(AlgPtrSig));
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, host.get());
    EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);

    // The host drives the algorithm from its own process.
    auto r = host->RunOperation([&] { return static_cast<int>(alg->Initialize()); });
    EXPECT_FALSE(r.failed());
    // Initialize ran on the caller's thread: the module's process creates the algorithm but does
    // not run its operations.
    EXPECT_EQ(TinyAlg::init_thread, std::this_thread::get_id());
    EXPECT_EQ(host->EventLog(), std::vector<std::string>{"tiny initialized"});
    // The casts go down to TinyAlg and back up to FlashAlg to reach Erase. They are valid because
    // CreateTiny made the object.
    r = host->RunOperation(
        [&] { return static_cast<int>(static_cast<FlashAlg*>(static_cast<TinyAlg*>(alg))->Erase()); });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 33u);

    ASSERT_TRUE(module.Destroy());
    EXPECT_EQ(module.LastReplySize(), 4u);
    EXPECT_EQ(TinyAlg::destroyed, 1);
    EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);

    // A second request destroys nothing and is still answered.
    ASSERT_TRUE(module.Destroy());
    EXPECT_EQ(module.LastReplySize(), 4u);
    EXPECT_EQ(TinyAlg::destroyed, 1);

    const std::string console = platform::DebugConsoleText();
    const char* expected[] = {"LmAlgInit():  Received ptr to ProgAPI\n", "LmAlgInit():  Sent ptr to CXAlgorithm.\n",
                              "CXAlg Destruct: manual delete from LM_Phapi buffer\n"};
    std::size_t at = 0;
    for (const char* line : expected) {
        // Each search starts at the previous match, so the messages must appear in this order and
        // not merely be present.
        at = console.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(console.find("Received unknown signal"), std::string::npos);
}

TEST_F(HandOver, DestroyRequestBeforeServiceObjectWaits)
{
    sim::ModuleLoader module([] { LmAlgInit(CreateTiny); });
    module.SendRaw(ALG_DESTRUCT_SIG, sizeof(AlgDestructSig));
    // A result of 0 means no reply came within the wait. The request is not lost: it stays in the
    // main process's queue, as the count of 1 shows.
    EXPECT_EQ(module.WaitReply(ALG_DESTRUCT_SIG, 100), 0u);
    EXPECT_EQ(platform::OseQueuedSignals(module.MainProcess()), 1);
    EXPECT_EQ(TinyAlg::destroyed, 0);

    CXAlgorithm* alg = module.HandOver(host.get());
    ASSERT_NE(alg, nullptr);
    EXPECT_TRUE(TinyAlg::handed_over);
    // The queued request is answered without being sent again, once the algorithm exists.
    EXPECT_EQ(module.WaitReply(ALG_DESTRUCT_SIG, 5000), sizeof(AlgDestructSig));
    EXPECT_EQ(TinyAlg::destroyed, 1);
}

TEST_F(HandOver, ReplyGoesToWhicheverProcessSent)
{
    sim::ModuleLoader module([] { LmAlgInit(CreateTiny); });
    CXAlgorithm* got = nullptr;
    std::thread other([&] { got = module.HandOver(host.get()); });
    // The join comes before got is read, so the other thread has finished writing it.
    other.join();
    EXPECT_NE(got, nullptr);
    // Nothing came to this process.
    EXPECT_EQ(module.WaitReply(ALG_PTR_SIG, 100), 0u);
    EXPECT_TRUE(module.Destroy());
}

TEST_F(HandOver, FailedCreationServesDestructionOnly)
{
    sim::ModuleLoader module([] { LmAlgInit(CreateNothing); });
    // With no algorithm there is no pointer to send back, so this call runs into its timeout and
    // returns null.
    EXPECT_EQ(module.HandOver(host.get(), 200), nullptr);
    EXPECT_TRUE(module.Destroy());
    // Signal 9 has no handler: it gets no reply, just a console message, and the main process
    // keeps serving.
    module.SendRaw(9, 8);
    EXPECT_EQ(module.WaitReply(9, 100), 0u);
    EXPECT_TRUE(module.Destroy());  // served after the unknown signals

    const std::string console = platform::DebugConsoleText();
    EXPECT_NE(console.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    std::size_t first = console.find("LmAlgInit(): Received unknown signal\n");
    ASSERT_NE(first, std::string::npos);  // the signal 3
    // Starting at first + 1 skips the message already found, so a second one must exist, the one
    // for signal 9.
    EXPECT_NE(console.find("LmAlgInit(): Received unknown signal\n", first + 1), std::string::npos);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

// Board type 0 cannot be detected, which makes the initialization during the hand-over raise error
// 37.
class HandOverUnknownBoard : public HandOver {
    int BoardType() const override { return 0; }
};

TEST_F(HandOverUnknownBoard, ErrorAtHandOverEndsTheMainProcess)
{
    sim::ModuleLoader module([] { LmAlgInit(CreateTiny); });
    EXPECT_EQ(module.HandOver(host.get(), 300), nullptr);
    // The error arises in the module's process, not in the caller, so the caller sees a missing
    // reply and the code is read from the ended process.
    auto error = module.MainProcessError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 37u);
}

TEST(ModuleRecords, ConfigurationText)
{
    // The string stops at the first zero byte, so the comparison covers the text, while the size
    // check below covers the whole 4096-byte field.
    const std::string text(lm_configuration.text);
    EXPECT_EQ(text, "OSE_LM_IDENTITY=7B61D0E4\n"
                    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                    "OSE_LM_POOL_SIZE=0x8000\n"
                    "OSE_LM_SUPERVISOR_MODE=YES\n"
                    "OSE_LM_MAIN_NAME=7B61D0E4\n"
                    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                    "OSE_LM_MAIN_PRIORITY=20\n");
    EXPECT_EQ(sizeof lm_configuration.text, 4096u);
}

TEST(ModuleRecords, SignatureRecord)
{
    // The record starts with a 30-character identity text, followed by zeros up to offset 40,
    // where the key lines begin.
    static_assert(sizeof(AlgoSignature) == 1040, "signature record size");
    const char* b = algo_signature.bytes;
    EXPECT_STREQ(b, "Veltrane Corporation Algorithm");
    for (std::size_t i = 30; i < 40; ++i)
        EXPECT_EQ(b[i], 0) << i;

    const std::string lines(b + 40);
    // regex_match needs the whole string to fit, so extra lines, a line feed after the signature
    // or a different number of hex digits would fail.
    const std::regex form(
        "OS=OSE 4\\.3\\.1\nCompiler=[^\n]+\n"
        "Builddate=(January|February|March|April|May|June|July|August|September|October|November|December) "
        "[1-9][0-9]? [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\n"
        "Encryption=1\nSignature=[0-9A-F]{58}");
    EXPECT_TRUE(std::regex_match(lines, form)) << lines;
    // From the end of the lines to the end of the record there must be zeros only; the first of
    // them also ends the string read above.
    for (std::size_t i = 40 + lines.size(); i < sizeof algo_signature.bytes; ++i)
        ASSERT_EQ(b[i], 0) << i;

    const auto keys = sim::ReadSignature(algo_signature);
    // at() throws when a key is absent, so a missing entry fails the test instead of comparing as
    // empty.
    EXPECT_EQ(keys.at("Identity"), "Veltrane Corporation Algorithm");
    EXPECT_EQ(keys.at("Signature").size(), 58u);
}

}  // namespace
