// Small helpers private to the NAND algorithm's sources.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace stdnand {

// Source file name handed with every error this algorithm raises.
constexpr const char* kFile = "..\\stdnand";

// Developer message to the debug console.
void Dbg(const char* fmt, ...);

// A short pause of counted empty loop passes inside a bus sequence.
void Pause(unsigned passes);

// External interrupts masked for the life of the guard (restored to their
// previous state afterwards).
class IrqMask {
public:
    explicit IrqMask(bool active = true);
    ~IrqMask();
    IrqMask(const IrqMask&) = delete;
    IrqMask& operator=(const IrqMask&) = delete;
    void Release();

private:
    bool m_active;
    std::uint32_t m_saved;
};

inline int PopCount8(std::uint32_t x)
{
    int n = 0;
    for (x &= 0xFF; x; x &= x - 1)
        ++n;
    return n;
}

inline int PopCount16(std::uint32_t x)
{
    int n = 0;
    for (x &= 0xFFFF; x; x &= x - 1)
        ++n;
    return n;
}

// Address-cycle table of one access: per DUT the column bytes, then the row
// bytes least significant first.
inline void BuildAddrTable(std::uint32_t style, std::uint32_t pagesPerBlock, const std::uint32_t* dieBlocks,
                           std::uint32_t page, std::uint32_t column, std::uint8_t (*table)[6])
{
    const unsigned cols = style <= 1 ? 1 : 2;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t row = dieBlocks[i] * pagesPerBlock + (page & 0xFFFF);
        table[i][0] = static_cast<std::uint8_t>(column);
        if (cols == 2)
            table[i][1] = static_cast<std::uint8_t>(column >> 8);
        for (unsigned r = 0; r + cols < 6; ++r)
            table[i][cols + r] = static_cast<std::uint8_t>(row >> (8 * r));
    }
}

}  // namespace stdnand

namespace stdnand {
// A kernel delay of the given milliseconds.
void KernelDelayMs(unsigned ms);
}  // namespace stdnand
