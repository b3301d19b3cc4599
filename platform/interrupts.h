// Interrupt masking on the controller: save the state and mask, then
// restore the saved state.  Tests read how often interrupts were masked and
// whether they are masked now.
#pragma once

#include <cstdint>

namespace platform {

// Masks interrupts and answers the previous state (nonzero = was masked).
std::uint32_t IntMaskSave();
// Restores a state answered by IntMaskSave.
void IntRestore(std::uint32_t saved);

bool InterruptsMasked();
// Number of IntMaskSave calls since the last reset.
std::uint64_t IntMaskCount();
void IntMaskCountReset();

}  // namespace platform
