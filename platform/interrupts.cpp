/*
 * Keeps a simulated interrupt mask and a count of saves in two atomics.
 */
#include "platform/interrupts.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_masked{false};
std::atomic<std::uint64_t> g_count{0};
}  // namespace

std::uint32_t IntMaskSave()
{
    ++g_count;
    // Answers 1 inside a masked section, so a nested restore keeps it masked.
    return g_masked.exchange(true) ? 1u : 0u;
}

void IntRestore(std::uint32_t saved)
{
    g_masked.store(saved != 0);
}

bool InterruptsMasked()
{
    return g_masked.load();
}
std::uint64_t IntMaskCount()
{
    return g_count.load();
}
void IntMaskCountReset()
{
    g_count.store(0);
}

}  // namespace platform
