#include "platform/mpc8xx.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<std::uint32_t> g_immr{kImmrDefault};
}

std::uint32_t ImmrGet() { return g_immr.load(); }
void ImmrSet(std::uint32_t value) { g_immr.store(value); }

}  // namespace platform
