// Table-driven CRC of any width from 1 to 32 bits in the usual parameter
// model: polynomial (without its top term, not reflected), initial register
// value, whether input bytes and the final register are bit-reflected, and
// the value XOR-ed into the result.
//
// Eight bytes go through eight tables at a time (slicing by eight), and long
// runs as four streams at once whose registers are joined at the end of each
// stride, so that a whole image is checked at several GB/s.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codes {

struct CrcParams {
    int width;
    uint32_t poly;
    uint32_t init;
    bool reflectIn;
    bool reflectOut;
    uint32_t xorOut;
};

// CRC-32 of IEEE 802.3 (zip, Ethernet): check value 0xCBF43926.
constexpr CrcParams kCrc32 = {32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu};
// The same register without the final complement, as UBI and JFFS2 store it:
// check value 0x340BC6D9.
constexpr CrcParams kCrc32NoXor = {32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0};
// CRC-32 most significant bit first (bzip2): check value 0xFC891918.
constexpr CrcParams kCrc32Bzip2 = {32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu};
// CRC-16 on 0x8005, reflected (ARC): check value 0xBB3D.
constexpr CrcParams kCrc16Arc = {16, 0x8005u, 0, true, true, 0};
// CRC-16 on 0x8005, most significant bit first, register from 0 (UMTS,
// BUYPASS): check value 0xFEE8.  Schemes that preset the register use this
// code with their own init.
constexpr CrcParams kCrc16Umts = {16, 0x8005u, 0, false, false, 0};
// CRC-16 on 0x1021 reflected from 0xFFFF without complement (MCRF4XX):
// check value 0x6F91.
constexpr CrcParams kCrc16Mcrf4xx = {16, 0x1021u, 0xFFFFu, true, true, 0};
// CRC-16 on 0x1021 most significant bit first from 0xFFFF (CCITT-FALSE):
// check value 0x29B1.
constexpr CrcParams kCrc16CcittFalse = {16, 0x1021u, 0xFFFFu, false, false, 0};

// A Crc holds its tables (12 KB) and builds them once: keep one per code.
class Crc {
public:
    explicit Crc(const CrcParams& params);

    const CrcParams& Params() const { return params_; }

    // Whole CRC of len bytes.
    uint32_t Compute(const uint8_t* data, size_t len) const { return Finish(Update(Start(), data, len)); }

    // Piecewise: Start, Update for each piece, Finish.  The register value
    // between the calls is the internal one (reflected for reflected specs).
    uint32_t Start() const;
    uint32_t Update(uint32_t reg, const uint8_t* data, size_t len) const;
    uint32_t Finish(uint32_t reg) const;

    // Bytes per stream of the four-stream pass over long runs.
    static constexpr size_t kStride = 512;

private:
    template <bool kReflected>
    uint32_t Run(uint32_t reg, const uint8_t* data, size_t len) const;
    uint32_t ZeroByte(uint32_t reg) const;
    uint32_t Advance(uint32_t reg) const;

    CrcParams params_;
    uint32_t mask_;
    // slice_[k][v]: the register after byte v and then k zero bytes, from 0.
    uint32_t slice_[8][256];
    // advance_[k][v]: the register v << 8k after kStride zero bytes.
    uint32_t advance_[4][256];
};

// The reflected CRC-32 register update of IEEE 802.3 with the seed passed in
// and no final complement: crc32(0xFFFFFFFF, ...) is the kCrc32NoXor value.
uint32_t Crc32Update(uint32_t seed, const uint8_t* data, size_t len);

}  // namespace codes
