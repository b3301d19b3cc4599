// Register access on the controller board's 32-bit bus.
//
// Every access is one load or store of the given width, in program order.
// On the target these are volatile pointer accesses; here they are routed to
// a bus on which device models claim address ranges.  Addresses that no model
// claims behave as plain memory, byte-addressed and big-endian like the
// target, so a 32-bit store read back as two 16-bit loads gives the target's
// halves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using BusAddr = std::uint32_t;

// The values of a run of stores: bytes (each zero-extended to the store's
// width) or 16-bit words.
struct RunValues {
    const std::uint8_t* bytes = nullptr;
    const std::uint16_t* words = nullptr;
    std::uint32_t operator[](std::size_t i) const { return bytes ? bytes[i] : words[i]; }
};

// Where a run of loads puts its values: the low byte of each, or each as a
// 16-bit word.
struct RunBuffer {
    std::uint8_t* bytes = nullptr;
    std::uint16_t* words = nullptr;
    void set(std::size_t i, std::uint32_t v) const
    {
        if (bytes)
            bytes[i] = static_cast<std::uint8_t>(v);
        else
            words[i] = static_cast<std::uint16_t>(v);
    }
};

// A device model that owns a range of bus addresses.  `width` is 1, 2 or 4
// bytes; the address is the absolute bus address of the access.
class BusHandler {
public:
    virtual ~BusHandler() = default;
    virtual std::uint32_t BusRead(BusAddr addr, int width) = 0;
    virtual void BusWrite(BusAddr addr, int width, std::uint32_t value) = 0;
    // The same accesses as a loop of BusRead until (value & mask) == want,
    // at most max_reads of them, answering the last value read (0 when
    // none); and as a loop of 32-bit BusWrite at ascending addresses.  A
    // model may do them in fewer steps, with the same effect.
    virtual std::uint32_t BusPoll(BusAddr addr, int width, std::uint32_t mask, std::uint32_t want,
                                  std::uint32_t max_reads);
    virtual void BusWriteBlock(BusAddr addr, const std::uint32_t* words, std::size_t n);
    // Runs at one register: n loads of `width` bytes, the values in order;
    // n stores of the values; and pairs of a store of values[i] at `store`
    // and a load at `load` until a load answers nonzero or n pairs are
    // done, answering the pairs done and the last value loaded (0 when
    // none).  Defaults: the loop of BusRead and BusWrite; a model may do
    // them in fewer steps, with the same effect.
    virtual void BusReadRun(BusAddr addr, int width, RunBuffer values, std::size_t n);
    virtual void BusWriteRun(BusAddr addr, int width, RunValues values, std::size_t n);
    virtual std::size_t BusCompareRun(BusAddr store, BusAddr load, int width, RunValues values, std::size_t n,
                                      std::uint32_t* last);
};

// Claims [base, base + size) for a handler.  Later claims take precedence
// over earlier overlapping ones.
void BusMap(BusAddr base, std::uint32_t size, BusHandler* handler);
// Drops every claim of the handler.
void BusUnmap(BusHandler* handler);
// Drops every claim and clears plain memory (a fresh board).
void BusReset();

std::uint8_t In8(BusAddr addr);
std::uint16_t In16(BusAddr addr);
std::uint32_t In32(BusAddr addr);
void Out8(BusAddr addr, std::uint8_t value);
void Out16(BusAddr addr, std::uint16_t value);
void Out32(BusAddr addr, std::uint32_t value);

// Block copies between CPU memory and a 32-bit memory window: one 32-bit
// access per word, ascending addresses.
void CopyToBus32(BusAddr dst, const std::uint32_t* src, std::size_t words);
void CopyFromBus32(std::uint32_t* dst, BusAddr src, std::size_t words);

// Runs of 16-bit accesses at one register, in program order, as a loop on
// the target would make them: n loads into values (or their low bytes into
// bytes, as an 8-bit bus gives them); n stores of the values
// (bytes zero-extended); and pairs of a store of values[i] at `store` then
// a load at `load`, until a load answers nonzero or n pairs are done.  The
// compare run answers the pairs done and sets *last to the last value
// loaded (0 when it answered 0 every time).
void InRun16(BusAddr addr, std::uint16_t* values, std::size_t n);
void InRun16(BusAddr addr, std::uint8_t* low_bytes, std::size_t n);
void OutRun16(BusAddr addr, const std::uint8_t* bytes, std::size_t n);
void OutRun16(BusAddr addr, const std::uint16_t* words, std::size_t n);
std::size_t CompareRun16(BusAddr store, BusAddr load, const std::uint8_t* bytes, std::size_t n, std::uint16_t* last);
std::size_t CompareRun16(BusAddr store, BusAddr load, const std::uint16_t* words, std::size_t n, std::uint16_t* last);

// Reads a register of `width` bytes until (value & mask) == want, at most
// max_reads times with nothing in between (a tight loop of loads on the
// target); answers the last value read, 0 when max_reads is 0.
std::uint32_t PollIn(BusAddr addr, int width, std::uint32_t mask, std::uint32_t want, std::uint32_t max_reads);

// Typed handles on one register; what the driver code keeps as its
// "register pointers".  A default handle (address 0) is an unset register.
template <typename T>
class Reg {
public:
    constexpr Reg() = default;
    constexpr explicit Reg(BusAddr addr) : m_addr(addr) {}

    BusAddr addr() const { return m_addr; }
    explicit operator bool() const { return m_addr != 0; }
    Reg operator+(std::uint32_t bytes) const { return Reg(m_addr + bytes); }

    T read() const;
    void write(T value) const;
    void set(T bits) const { write(static_cast<T>(read() | bits)); }
    void clear(T bits) const { write(static_cast<T>(read() & ~bits)); }
    // Reads until (value & mask) == want, at most max_reads times (PollIn).
    T poll_until(T mask, T want, std::uint32_t max_reads) const
    {
        return static_cast<T>(PollIn(m_addr, sizeof(T), mask, want, max_reads));
    }

private:
    BusAddr m_addr = 0;
};

template <>
inline std::uint8_t Reg<std::uint8_t>::read() const
{
    return In8(m_addr);
}
template <>
inline std::uint16_t Reg<std::uint16_t>::read() const
{
    return In16(m_addr);
}
template <>
inline std::uint32_t Reg<std::uint32_t>::read() const
{
    return In32(m_addr);
}
template <>
inline void Reg<std::uint8_t>::write(std::uint8_t v) const
{
    Out8(m_addr, v);
}
template <>
inline void Reg<std::uint16_t>::write(std::uint16_t v) const
{
    Out16(m_addr, v);
}
template <>
inline void Reg<std::uint32_t>::write(std::uint32_t v) const
{
    Out32(m_addr, v);
}

using Reg8 = Reg<std::uint8_t>;
using Reg16 = Reg<std::uint16_t>;
using Reg32 = Reg<std::uint32_t>;

// A 32-bit memory window (block RAM): word-indexed access.
class Mem32 {
public:
    constexpr Mem32() = default;
    constexpr explicit Mem32(BusAddr addr) : m_addr(addr) {}

    BusAddr addr() const { return m_addr; }
    explicit operator bool() const { return m_addr != 0; }
    Mem32 operator+(std::uint32_t bytes) const { return Mem32(m_addr + bytes); }

    std::uint32_t read(std::size_t word) const { return In32(m_addr + 4 * static_cast<BusAddr>(word)); }
    void write(std::size_t word, std::uint32_t v) const { Out32(m_addr + 4 * static_cast<BusAddr>(word), v); }

private:
    BusAddr m_addr = 0;
};

}  // namespace platform
