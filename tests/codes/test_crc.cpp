#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"

using namespace codes;

namespace {

const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Bit-at-a-time CRC straight from the parameter model, for comparison.
uint32_t BitwiseCrc(const CrcParams& s, const uint8_t* d, size_t n)
{
    const uint32_t top = 1u << (s.width - 1);
    const uint32_t mask = s.width == 32 ? 0xFFFFFFFFu : (1u << s.width) - 1;
    uint32_t reg = s.init & mask;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = s.reflectIn ? ReverseBits8(d[i]) : d[i];
        for (int k = 7; k >= 0; --k) {
            unsigned fb = ((reg & top) ? 1u : 0u) ^ ((b >> k) & 1u);
            reg = (reg << 1) & mask;
            if (fb)
                reg ^= s.poly & mask;
        }
    }
    if (s.reflectOut)
        reg = ReverseBits(reg, s.width);
    return (reg ^ s.xorOut) & mask;
}

}  // namespace

TEST(Crc, StandardCheckValues)
{
    struct Case {
        const char* name;
        CrcParams params;
        uint32_t check;
    };
    const Case cases[] = {
        {"CRC-32", kCrc32, 0xCBF43926u},
        {"CRC-32 no xor", kCrc32NoXor, 0x340BC6D9u},
        {"CRC-32/BZIP2", kCrc32Bzip2, 0xFC891918u},
        {"CRC-16/ARC", kCrc16Arc, 0xBB3Du},
        {"CRC-16/UMTS", kCrc16Umts, 0xFEE8u},
        {"CRC-16/MCRF4XX", kCrc16Mcrf4xx, 0x6F91u},
        {"CRC-16/CCITT-FALSE", kCrc16CcittFalse, 0x29B1u},
        {"CRC-8", CrcParams{8, 0x07, 0, false, false, 0}, 0xF4u},
        {"CRC-5/USB", CrcParams{5, 0x05, 0x1F, true, true, 0x1F}, 0x19u},
        {"CRC-24/OPENPGP", CrcParams{24, 0x864CFB, 0xB704CE, false, false, 0}, 0x21CF02u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crc crc(c.params);
        EXPECT_EQ(crc.Compute(kCheck, sizeof kCheck), c.check);
        EXPECT_EQ(BitwiseCrc(c.params, kCheck, sizeof kCheck), c.check);
        // Piecewise equals whole.
        uint32_t reg = crc.Update(crc.Start(), kCheck, 4);
        reg = crc.Update(reg, kCheck + 4, 5);
        EXPECT_EQ(crc.Finish(reg), c.check);
    }
}

TEST(Crc, PresetRegisterAndSeededCrc32)
{
    // 0x8005 most significant bit first from a preset register of 0x4F4E.
    CrcParams params = kCrc16Umts;
    params.init = 0x4F4E;
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Crc(params).Compute(abc, 3), 0x6B11u);

    // Erase-counter header of a flash volume: the 60 bytes in their standard
    // order, seed 0xFFFFFFFF, no final complement.
    std::vector<uint8_t> h(60, 0);
    const uint8_t head[] = {0x55, 0x42, 0x49, 0x23, 0x01, 0x00, 0x00, 0x00};
    std::memcpy(h.data(), head, sizeof head);
    Store32BE(&h[16], 0x800);
    Store32BE(&h[20], 0x1000);
    const uint8_t seq[] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&h[24], seq, 4);
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, h.data(), h.size()), 0xF0EF3182u);
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, kCheck, 9), 0x340BC6D9u);
}

// The sliced engine and its four-stream pass against the bit-serial form:
// lengths around eight bytes and around the four-stride boundary, at every
// alignment, for reflected and unreflected codes of several widths, whole
// and in two pieces.
TEST(Crc, LongRunsMatchBitwise)
{
    std::mt19937 rng(5);
    const size_t group = 4 * Crc::kStride;
    std::vector<uint8_t> buf(3 * group + 64);
    for (auto& b : buf)
        b = uint8_t(rng());
    const CrcParams params[] = {
        kCrc32,
        kCrc32Bzip2,
        kCrc16Mcrf4xx,
        kCrc16CcittFalse,
        CrcParams{24, 0x864CFB, 0xB704CE, false, false, 0},
        CrcParams{5, 0x05, 0x1F, true, true, 0x1F},
        CrcParams{8, 0x07, 0, false, false, 0},
    };
    const size_t lengths[] = {0, 7, 8, 9, 65, group - 1, group, group + 1, 2 * group + 13, 3 * group + 5};
    for (const CrcParams& p : params) {
        const Crc crc(p);
        for (size_t n : lengths) {
            const uint8_t* d = buf.data() + rng() % 8;
            SCOPED_TRACE(testing::Message() << "width " << p.width << " length " << n);
            const uint32_t want = BitwiseCrc(p, d, n);
            EXPECT_EQ(crc.Compute(d, n), want);
            const size_t cut = n ? rng() % n : 0;
            EXPECT_EQ(crc.Finish(crc.Update(crc.Update(crc.Start(), d, cut), d + cut, n - cut)), want);
        }
    }
    // The image checksum: a seeded register, no final complement.
    const uint32_t seed = 0x1234ABCDu;
    const CrcParams seeded = {32, 0x04C11DB7u, ReverseBits(seed, 32), true, true, 0};
    for (size_t n : {size_t(0), size_t(100), group, 3 * group + 5})
        EXPECT_EQ(Crc32Update(seed, buf.data() + 3, n), BitwiseCrc(seeded, buf.data() + 3, n)) << n;
}
