// The MPC8xx controller's special registers and its memory controller.
// The internal memory map lies at the IMMR special register with its low
// 16 bits cleared; the memory controller's base and option registers are
// ordinary bus registers inside it.
#pragma once

#include <cstdint>

#include "platform/regs.h"

namespace platform {

// The IMMR special register (mfspr 638 on the target).
std::uint32_t ImmrGet();
// Board set-up: where the internal memory map lies.
void ImmrSet(std::uint32_t value);

constexpr std::uint32_t kImmrDefault = 0xFF000000u;

// Offsets of the memory controller's registers in the internal memory map.
constexpr BusAddr kMcBr0 = 0x100;
constexpr BusAddr kMcOr0 = 0x104;
constexpr BusAddr kMcBr3 = 0x118;
constexpr BusAddr kMcOr3 = 0x11C;

// Base of the internal memory map.
inline BusAddr ImmrBase()
{
    return ImmrGet() & 0xFFFF0000u;
}

// A short pause of counted empty loop passes on the controller's CPU.  On
// the target the passes take the CPU's time; here the count goes to the
// spin hook (the simulated board charges its clock for it) and the host
// CPU does not spin.
void CpuSpin(std::uint32_t passes);
// What CpuSpin does with the passes; null: nothing.
void CpuSpinHookSet(void (*hook)(std::uint32_t passes));

}  // namespace platform
