#include "bbm/schemes/mediatek/mtk_spare.h"

#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"

namespace mtk {

namespace {

using codes::ParityBit;

using namespace codes::layout;

// Column parities CP0..CP5 are C(0,0), C(0,1), C(1,0), C(1,1), C(2,0), C(2,1).

// Version 1, bytes 0-1 (selector 0) and 2-3 (selector 1) share one shape.
constexpr ParityBit kV1Half[2][16] = {
    {C(0, 0), C(1, 0), C(2, 0), L(0, 0), L(1, 0), L(2, 0), L(3, 0), L(4, 0), L(5, 0), L(6, 0), L(7, 0), L(8, 0), Z, Z,
     Z, Z},
    {C(0, 1), C(1, 1), C(2, 1), L(0, 1), L(1, 1), L(2, 1), L(3, 1), L(4, 1), L(5, 1), L(6, 1), L(7, 1), L(8, 1), Z, Z,
     Z, Z},
};

// Version 2 over 256 bytes; bit 7 of byte 0 and bit 3 of byte 1 are zero
// after the inversion, so they are listed as "one" here.
constexpr ParityBit kOne = {ParityBit::kOne, 0, 0};
constexpr ParityBit kV2Sector[24] = {
    L(1, 0), L(2, 0), L(3, 0), L(4, 0), L(5, 0), L(6, 0), L(7, 0), kOne,    L(5, 1), L(6, 1), L(7, 1), kOne,
    C(0, 0), C(1, 0), C(2, 0), L(0, 0), C(0, 1), C(1, 1), C(2, 1), L(0, 1), L(1, 1), L(2, 1), L(3, 1), L(4, 1),
};

// Version 2 over 8 spare bytes; bit 6 of byte 1 stands for the absent bytes
// 8-15 and is 1 after the inversion, bit 7 of both bytes 0.
constexpr ParityBit kV2Spare[16] = {
    C(0, 0), C(1, 0), C(2, 0), L(0, 0), L(1, 0), L(2, 0), T, kOne,
    C(0, 1), C(1, 1), C(2, 1), L(0, 1), L(1, 1), L(2, 1), Z, kOne,
};

}  // namespace

void GetECCVal(const std::uint8_t* data, std::uint8_t* ecc)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    for (int half = 0; half < 2; ++half) {
        const std::uint32_t v = codes::PackParities(p, kV1Half[half], 16);
        ecc[2 * half] = std::uint8_t(v);
        ecc[2 * half + 1] = std::uint8_t(v >> 8);
    }
}

void make_ecc_256_ECC2(std::uint8_t* ecc, const std::uint8_t* data)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 256);
    const std::uint32_t v = ~codes::PackParities(p, kV2Sector, 24);
    ecc[0] = std::uint8_t(v);
    ecc[1] = std::uint8_t(v >> 8);
    ecc[2] = std::uint8_t(v >> 16);
}

void make_ecc_8_ECC2(std::uint8_t* ecc, const std::uint8_t* data)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 8);
    const std::uint32_t v = ~codes::PackParities(p, kV2Spare, 16);
    ecc[0] = std::uint8_t(v);
    ecc[1] = std::uint8_t(v >> 8);
}

namespace {

int SectorsCoded(const SpareLayout& l, bool table)
{
    if (!l.large)
        return 1;
    return table ? l.table_sectors : 4;
}

}  // namespace

void SetSpareAreaValues(const SpareLayout& l, const std::uint8_t* main, std::uint8_t* spare, bool table,
                        std::uint32_t value)
{
    const int sectors = SectorsCoded(l, table);
    for (int i = 0; i < sectors; ++i) {
        std::uint8_t* dst;
        if (table)
            dst = l.large ? spare + 8 + 16 * i : spare;
        else
            dst = l.large ? spare + 44 + 4 * i : spare + 8;
        GetECCVal(main + 512 * i, dst);
    }
    if (!table) {
        // Sum of the little-endian words in front of the last one.
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i + 3 < l.spare_bytes; i += 2)
            sum += codes::Load16LE(spare + i);
        if (l.spare_words >= 2) {
            spare[l.spare_words - 2] = std::uint8_t(sum);
            spare[l.spare_words - 1] = std::uint8_t(sum >> 8);
        }
    } else if (l.table_value) {
        codes::Store32LE(spare + (l.large ? 4 : 12), value);
    }
}

void SetSpareAreaValues_Ver2(const SpareLayout& l, const std::uint8_t* main, std::uint8_t* spare, bool table)
{
    const int sectors = SectorsCoded(l, table);
    for (int i = 0; i < sectors; ++i) {
        std::uint8_t* dst = l.large ? spare + 8 + 16 * i : spare + 8;
        make_ecc_256_ECC2(dst, main + 512 * i);
        make_ecc_256_ECC2(dst + 3, main + 512 * i + 256);
        if (table)
            make_ecc_8_ECC2(dst + 6, dst - 8);
    }
}

}  // namespace mtk
