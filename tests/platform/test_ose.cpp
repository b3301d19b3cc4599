// The kernel stand-in: selective receive, sender, sizes, timeouts, delays
// and interrupt masking.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/interrupts.h"
#include "platform/ose.h"
#include "sim/clock.h"

namespace {

// Test signals: the number, then one 32-bit value (the application's own
// union SIGNAL stays the frame's).
constexpr OSBUFSIZE kSize = 8;
SIGSELECT Number(union SIGNAL* s)
{
    // The bytes are copied out rather than read through a member, so these helpers need no signal
    // layout beyond a number at offset 0.
    SIGSELECT n;
    std::memcpy(&n, s, sizeof n);
    return n;
}
std::uint32_t Value(union SIGNAL* s)
{
    std::uint32_t v;
    // The value starts right behind the 4-byte number, which makes up the 8 bytes of kSize.
    std::memcpy(&v, reinterpret_cast<unsigned char*>(s) + 4, sizeof v);
    return v;
}
void SetValue(union SIGNAL* s, std::uint32_t v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(s) + 4, &v, sizeof v);
}

class Ose : public ::testing::Test {
protected:
    void SetUp() override { platform::OseReset(); }
    void TearDown() override { platform::OseReset(); }
};

void SendValue(PROCESS to, SIGSELECT no, std::uint32_t value)
{
    union SIGNAL* s = alloc(kSize, no);
    SetValue(s, value);
    // send takes the pointer's address and clears it: the buffer now belongs to the receiver and
    // must not be touched or freed here.
    send(&s, to);
    EXPECT_EQ(s, nullptr);
}

TEST_F(Ose, SelectiveReceiveLeavesOtherSignalsQueued)
{
    const PROCESS self = current_process();
    SendValue(self, 4, 40);
    SendValue(self, 7, 70);
    SendValue(self, 3, 30);
    SendValue(self, 4, 41);

    // A selection holds its count first, then the numbers: {1, 3} accepts one number, 3.
    static const SIGSELECT only3[] = {1, 3};
    union SIGNAL* s = receive(only3);
    EXPECT_EQ(Number(s), 3u);
    EXPECT_EQ(Value(s), 30u);
    EXPECT_EQ(sender(&s), self);
    EXPECT_EQ(sigsize(&s), kSize);
    free_buf(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(platform::OseQueuedSignals(self), 3);

    // Listing 7 before 4 gives it no priority: 40 was queued ahead of 70, so it comes out first.
    static const SIGSELECT four_or_seven[] = {2, 7, 4};
    // A count of 0 accepts any number, so the next two receives take 70 and then 41.
    static const SIGSELECT any[] = {0};
    std::vector<std::uint32_t> order;
    for (const SIGSELECT* sel : {four_or_seven, any, any}) {
        s = receive(sel);
        order.push_back(Value(s));
        free_buf(&s);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{40, 70, 41}));  // queue order kept
    static const SIGSELECT only9[] = {1, 9};
    EXPECT_EQ(receive_w_tmo(20, only9), nullptr);
    EXPECT_EQ(platform::OseLiveBuffers(), 0);
}

TEST_F(Ose, ProcessesRunAsThreadsAndAnswerTheSender)
{
    // Atomic because the echo thread writes it while the test's thread may read it.
    std::atomic<bool> started{false};
    const PROCESS echo = create_process("echo", [&] {
        started = true;
        static const SIGSELECT any[] = {0};
        for (;;) {
            union SIGNAL* s = receive(any);
            union SIGNAL* r = alloc(kSize, Number(s) + 100);
            SetValue(r, Value(s) * 2);
            // The sender is read from the request's buffer, so this must come before free_buf.
            send(&r, sender(&s));
            free_buf(&s);
        }
    });
    EXPECT_FALSE(started);  // created stopped
    start(echo);
    SendValue(echo, 1, 21);
    static const SIGSELECT reply[] = {1, 101};
    // The timeout turns a missing answer into a failed assertion instead of a hang. Request 1 with
    // value 21 comes back as 101 with 42.
    union SIGNAL* r = receive_w_tmo(5000, reply);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Value(r), 42u);
    EXPECT_EQ(sender(&r), echo);
    EXPECT_EQ(platform::OseProcessName(echo), "echo");
    free_buf(&r);
    kill_proc(echo);  // leaves its receive; OseReset joins it
}

TEST_F(Ose, DelayRunsOnTheHookAndInterruptMasking)
{
    // Static so that the lambda can reach it without a capture; it is zeroed below because it
    // outlives a repeated run.
    static std::uint64_t total = 0;
    total = 0;
    platform::OseSetDelayHook([](OSTIME ms) { total += ms; });
    delay(10);
    delay(5);
    EXPECT_EQ(total, 15u);
    platform::OseSetDelayHook(nullptr);

    platform::IntMaskCountReset();
    std::uint32_t outer = platform::IntMaskSave();
    std::uint32_t inner = platform::IntMaskSave();
    EXPECT_TRUE(platform::InterruptsMasked());
    // inner was saved while already masked, so restoring it keeps the mask; only outer, saved
    // first and restored last, lifts it.
    platform::IntRestore(inner);
    EXPECT_TRUE(platform::InterruptsMasked());  // nested: still masked
    platform::IntRestore(outer);
    EXPECT_FALSE(platform::InterruptsMasked());
    // Two saves and two restores give 2: only the saves count.
    EXPECT_EQ(platform::IntMaskCount(), 2u);
}

}  // namespace
