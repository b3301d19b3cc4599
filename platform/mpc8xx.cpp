/*
 * Holds the simulated IMMR value and hands CpuSpin's pass count to a replaceable hook.
 */
#include "platform/mpc8xx.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<std::uint32_t> g_immr{kImmrDefault};
std::atomic<void (*)(std::uint32_t)> g_spin_hook{nullptr};
}  // namespace

std::uint32_t ImmrGet()
{
    return g_immr.load();
}
void ImmrSet(std::uint32_t value)
{
    g_immr.store(value);
}

void CpuSpin(std::uint32_t passes)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (auto hook = g_spin_hook.load())
        hook(passes);
}

void CpuSpinHookSet(void (*hook)(std::uint32_t passes))
{
    g_spin_hook.store(hook);
}

}  // namespace platform
