/*
 * Checks the byte-order and bit-order helpers against literal results, using distinct byte values
 * so that a swapped, repeated or dropped byte shows up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bbm/codes/byteorder.h"

using namespace codes;

TEST(ByteOrder, LoadStoreBothOrders)
{
    const uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(Load16BE(b), 0x1234);
    EXPECT_EQ(Load16LE(b), 0x3412);
    EXPECT_EQ(Load32BE(b), 0x12345678u);
    EXPECT_EQ(Load32LE(b), 0x78563412u);

    uint8_t out[4] = {};
    Store32BE(out, 0xA1B2C3D4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
    Store32LE(out, 0xA1B2C3D4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    // The buffer still holds D4 C3 B2 A1 from the store above; only the first two bytes are
    // compared from here on.
    Store16BE(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xBE);
    EXPECT_EQ(out[1], 0xEF);
    Store16LE(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
    EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(Swap16(0x1122), 0x2211);
}

TEST(ByteOrder, BufferSwapsLeavePartialGroupsAlone)
{
    // Seven bytes make three pairs, so the last byte must stay where it is.
    std::vector<uint8_t> b = {1, 2, 3, 4, 5, 6, 7};
    SwapPairs16(b.data(), b.size());
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7}));

    std::vector<uint8_t> c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ReverseGroups32(c.data(), c.size());
    EXPECT_EQ(c, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
}

TEST(ByteOrder, BitReversal)
{
    EXPECT_EQ(ReverseBits8(0x01), 0x80);
    EXPECT_EQ(ReverseBits8(0x3A), 0x5C);
    EXPECT_EQ(ReverseBits(0x04C11DB7u, 32), 0xEDB88320u);
    // The width sets where the result lands: reversed over 32 bits, 0x1021 would give 0x84080000
    // instead.
    EXPECT_EQ(ReverseBits(0x1021u, 16), 0x8408u);
}
