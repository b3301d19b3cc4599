/*
 * Routes register accesses to the handler whose claimed range holds the address, and to sparse
 * big-endian memory where no handler is found. One process-wide Bus holds the claims and the
 * memory pages, and the free functions act on it. Single accesses look the handler up by their
 * first byte; runs, polls and block writes look it up before the loop and pass the whole job to
 * the handler's virtual method. The BusHandler defaults break such a job back into BusRead and
 * BusWrite calls, so a model need override only what it can do faster.
 */
#include "regs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

struct Region {
    BusAddr base;
    std::uint32_t size;
    BusHandler* handler;
};

// Plain memory in 4 KiB pages, allocated on first touch, zero-filled.
constexpr std::uint32_t kPageBits = 12;
constexpr std::uint32_t kPageSize = 1u << kPageBits;
using Page = std::array<std::uint8_t, kPageSize>;

struct Bus {
    std::vector<Region> regions;  // newest last; searched newest first
    const Region* last = nullptr;
    std::unordered_map<BusAddr, std::unique_ptr<Page>> pages;

    // The handler of every address of [a, a + n), null when none or not one.
    BusHandler* findRange(BusAddr a, std::uint32_t n)
    {
        // The newest region that touches the range decides, even when it covers just part of it.
        // Unsigned wrap does both tests: with base 0x1000 and size 0x100, a = 0xFF0 gives a - base
        // = 0xFFFFFFF0, so first is false, but base - a = 0x10 is below n = 0x20, so the range
        // overlaps and the answer is null. The caller then goes word by word.
        for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
            const bool first = a - it->base < it->size;
            const bool overlaps = first || it->base - a < n;
            if (!overlaps)
                continue;
            return first && n <= it->size - (a - it->base) ? it->handler : nullptr;
        }
        return nullptr;
    }

    BusHandler* find(BusAddr a)
    {
        if (last && a - last->base < last->size)
            return last->handler;
        for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
            if (a - it->base < it->size) {
                last = &*it;
                return it->handler;
            }
        }
        return nullptr;
    }

    std::uint8_t* byte(BusAddr a)
    {
        // Address 0x12345 is byte 0x345 of page 0x12. Reading an untouched address allocates its
        // page too.
        auto& p = pages[a >> kPageBits];
        if (!p)
            p = std::make_unique<Page>(Page{});
        return p->data() + (a & (kPageSize - 1));
    }

    std::uint32_t memRead(BusAddr a, int width)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | *byte(a + i);
        return v;
    }

    void memWrite(BusAddr a, int width, std::uint32_t v)
    {
        // The low byte goes to the highest address: 0x1234 with width 2 at 0x100 puts 0x34 at
        // 0x101 and then 0x12 at 0x100.
        for (int i = width - 1; i >= 0; --i, v >>= 8)
            *byte(a + i) = static_cast<std::uint8_t>(v);
    }

    std::uint32_t read(BusAddr a, int width)
    {
        if (BusHandler* h = find(a))
            return h->BusRead(a, width);
        return memRead(a, width);
    }

    void write(BusAddr a, int width, std::uint32_t v)
    {
        if (BusHandler* h = find(a))
            return h->BusWrite(a, width, v);
        memWrite(a, width, v);
    }
};

Bus& bus()
{
    static Bus b;
    return b;
}

}  // namespace

void BusMap(BusAddr base, std::uint32_t size, BusHandler* handler)
{
    Bus& b = bus();
    // The handler is kept as a raw pointer and not owned, so it must be unmapped before it is
    // destroyed. The push may move the vector's storage, which is why last is dropped below.
    b.regions.push_back({base, size, handler});
    b.last = nullptr;
}

void BusUnmap(BusHandler* handler)
{
    Bus& b = bus();
    // remove_if keeps the order of the claims that stay, so precedence among them is unchanged.
    b.regions.erase(
        std::remove_if(b.regions.begin(), b.regions.end(), [&](const Region& r) { return r.handler == handler; }),
        b.regions.end());
    b.last = nullptr;
}

void BusReset()
{
    Bus& b = bus();
    b.regions.clear();
    b.last = nullptr;
    b.pages.clear();
}

std::uint8_t In8(BusAddr a)
{
    return static_cast<std::uint8_t>(bus().read(a, 1));
}
std::uint16_t In16(BusAddr a)
{
    return static_cast<std::uint16_t>(bus().read(a, 2));
}
std::uint32_t In32(BusAddr a)
{
    return bus().read(a, 4);
}
void Out8(BusAddr a, std::uint8_t v)
{
    bus().write(a, 1, v);
}
void Out16(BusAddr a, std::uint16_t v)
{
    bus().write(a, 2, v);
}
void Out32(BusAddr a, std::uint32_t v)
{
    bus().write(a, 4, v);
}

std::uint32_t BusHandler::BusPoll(BusAddr addr, int width, std::uint32_t mask, std::uint32_t want,
                                  std::uint32_t max_reads)
{
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < max_reads; ++i) {
        v = BusRead(addr, width);
        if ((v & mask) == want)
            break;
    }
    return v;
}

void BusHandler::BusWriteBlock(BusAddr addr, const std::uint32_t* words, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        BusWrite(addr + 4 * static_cast<BusAddr>(i), 4, words[i]);
}

void BusHandler::BusReadRun(BusAddr addr, int width, RunBuffer values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        values.set(i, BusRead(addr, width));
}

void BusHandler::BusWriteRun(BusAddr addr, int width, RunValues values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        BusWrite(addr, width, values[i]);
}

std::size_t BusHandler::BusCompareRun(BusAddr store, BusAddr load, int width, RunValues values, std::size_t n,
                                      std::uint32_t* last)
{
    *last = 0;
    // i goes up with the store, so a nonzero load returns a count that includes its own pair: if
    // the second of three loads is nonzero the answer is 2.
    for (std::size_t i = 0; i < n;) {
        BusWrite(store, width, values[i++]);
        if ((*last = BusRead(load, width)) != 0)
            return i;
    }
    return n;
}

namespace {

void OutRun(BusAddr a, RunValues v, std::size_t n)
{
    if (n == 0)
        return;
    if (BusHandler* h = bus().find(a))
        return h->BusWriteRun(a, 2, v, n);
    for (std::size_t i = 0; i < n; ++i)
        bus().memWrite(a, 2, v[i]);
}

std::size_t CompareRun(BusAddr store, BusAddr load, RunValues v, std::size_t n, std::uint16_t* last)
{
    *last = 0;
    if (n == 0)
        return 0;
    Bus& b = bus();
    BusHandler* h = b.find(store);
    // The run goes to one handler only if it owns both addresses. Otherwise the pairs are made one
    // by one, and store and load are routed separately.
    if (h && b.find(load) == h) {
        std::uint32_t got = 0;
        const std::size_t done = h->BusCompareRun(store, load, 2, v, n, &got);
        *last = static_cast<std::uint16_t>(got);
        return done;
    }
    for (std::size_t i = 0; i < n;) {
        Out16(store, static_cast<std::uint16_t>(v[i++]));
        if ((*last = In16(load)) != 0)
            return i;
    }
    return n;
}

}  // namespace

namespace {

void InRun(BusAddr a, RunBuffer values, std::size_t n)
{
    if (n == 0)
        return;
    Bus& b = bus();
    if (BusHandler* h = b.find(a))
        return h->BusReadRun(a, 2, values, n);
    // Plain memory reads the same every time.
    const std::uint32_t v = b.memRead(a, 2);
    for (std::size_t i = 0; i < n; ++i)
        values.set(i, v);
}

}  // namespace

// RunBuffer::set and RunValues test bytes first, so exactly one pointer is given and the other is
// null.
void InRun16(BusAddr a, std::uint16_t* values, std::size_t n)
{
    InRun(a, RunBuffer{nullptr, values}, n);
}

void InRun16(BusAddr a, std::uint8_t* low_bytes, std::size_t n)
{
    InRun(a, RunBuffer{low_bytes, nullptr}, n);
}

void OutRun16(BusAddr a, const std::uint8_t* bytes, std::size_t n)
{
    OutRun(a, RunValues{bytes, nullptr}, n);
}

void OutRun16(BusAddr a, const std::uint16_t* words, std::size_t n)
{
    OutRun(a, RunValues{nullptr, words}, n);
}

std::size_t CompareRun16(BusAddr store, BusAddr load, const std::uint8_t* bytes, std::size_t n, std::uint16_t* last)
{
    return CompareRun(store, load, RunValues{bytes, nullptr}, n, last);
}

std::size_t CompareRun16(BusAddr store, BusAddr load, const std::uint16_t* words, std::size_t n, std::uint16_t* last)
{
    return CompareRun(store, load, RunValues{nullptr, words}, n, last);
}

std::uint32_t PollIn(BusAddr a, int width, std::uint32_t mask, std::uint32_t want, std::uint32_t max_reads)
{
    // Without this test the memory path below would answer the register's contents for a poll that
    // made no read.
    if (max_reads == 0)
        return 0;
    Bus& b = bus();
    if (BusHandler* h = b.find(a))
        return h->BusPoll(a, width, mask, want, max_reads);
    // Plain memory reads the same every time.
    return b.memRead(a, width);
}

void CopyToBus32(BusAddr dst, const std::uint32_t* src, std::size_t words)
{
    if (words == 0)
        return;
    // The count is 64-bit because 0x40000000 words are 2^32 bytes, which would wrap to 0; copies
    // that long take the loop below.
    const std::uint64_t bytes = 4 * std::uint64_t(words);
    if (bytes <= 0xFFFFFFFFu) {
        if (BusHandler* h = bus().findRange(dst, static_cast<std::uint32_t>(bytes))) {
            h->BusWriteBlock(dst, src, words);
            return;
        }
    }
    for (std::size_t i = 0; i < words; ++i)
        Out32(dst + 4 * static_cast<BusAddr>(i), src[i]);
}

void CopyFromBus32(std::uint32_t* dst, BusAddr src, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i)
        dst[i] = In32(src + 4 * static_cast<BusAddr>(i));
}

}  // namespace platform
