#include "bbm/codes/crc.h"

#include "bbm/codes/byteorder.h"

namespace codes {

namespace {

// Eight bytes as a word whose byte lane k (bits 8k..8k+7) holds p[k].
inline uint64_t Load64LE(const uint8_t* p)
{
    return uint64_t(Load32LE(p)) | (uint64_t(Load32LE(p + 4)) << 32);
}

}  // namespace

// Reflected specs keep the register reflected, right-aligned, and shift it
// right; the others keep it left-aligned in 32 bits and shift it left, so
// that every width uses the same byte step.
Crc::Crc(const CrcParams& params)
    : params_(params), mask_(params.width >= 32 ? 0xFFFFFFFFu : ((1u << params.width) - 1u))
{
    if (params_.reflectIn) {
        const uint32_t rpoly = ReverseBits(params_.poly & mask_, params_.width);
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t r = v;
            for (int k = 0; k < 8; ++k)
                r = (r & 1u) ? (r >> 1) ^ rpoly : r >> 1;
            slice_[0][v] = r;
        }
    } else {
        const uint32_t lpoly = (params_.poly & mask_) << (32 - params_.width);
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t r = v << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ lpoly : r << 1;
            slice_[0][v] = r;
        }
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t v = 0; v < 256; ++v)
            slice_[k][v] = ZeroByte(slice_[k - 1][v]);
    // The register is linear in its bits: the images of the 32 single bits
    // after a stride of zeros give every entry.
    uint32_t image[32];
    for (int j = 0; j < 32; ++j) {
        uint32_t r = 1u << j;
        for (size_t n = 0; n < kStride; ++n)
            r = ZeroByte(r);
        image[j] = r;
    }
    for (int k = 0; k < 4; ++k) {
        advance_[k][0] = 0;
        for (uint32_t v = 1; v < 256; ++v) {
            int low = 0;
            while (!((v >> low) & 1u))
                ++low;
            advance_[k][v] = advance_[k][v & (v - 1)] ^ image[8 * k + low];
        }
    }
}

uint32_t Crc::ZeroByte(uint32_t reg) const
{
    return params_.reflectIn ? slice_[0][reg & 0xFFu] ^ (reg >> 8) : slice_[0][reg >> 24] ^ (reg << 8);
}

uint32_t Crc::Advance(uint32_t reg) const
{
    return advance_[0][reg & 0xFFu] ^ advance_[1][reg >> 8 & 0xFFu] ^ advance_[2][reg >> 16 & 0xFFu] ^
           advance_[3][reg >> 24];
}

uint32_t Crc::Start() const
{
    uint32_t init = params_.init & mask_;
    return params_.reflectIn ? ReverseBits(init, params_.width) : init << (32 - params_.width);
}

// Eight bytes at a time: the register meets the first four bytes (its low
// byte the first byte when reflected, its high byte otherwise), and byte k
// of the eight goes through slice 7 - k.
template <bool kReflected>
uint32_t Crc::Run(uint32_t reg, const uint8_t* data, size_t len) const
{
    auto step = [this](uint32_t r, const uint8_t* p) {
        const uint64_t a = Load64LE(p) ^ (kReflected ? r : Swap32(r));
        return slice_[7][a & 0xFF] ^ slice_[6][a >> 8 & 0xFF] ^ slice_[5][a >> 16 & 0xFF] ^
               slice_[4][a >> 24 & 0xFF] ^ slice_[3][a >> 32 & 0xFF] ^ slice_[2][a >> 40 & 0xFF] ^
               slice_[1][a >> 48 & 0xFF] ^ slice_[0][a >> 56];
    };
    size_t i = 0;
    // Four consecutive strides at once: the later three start from an empty
    // register and are joined by advancing the earlier ones over them.
    for (; i + 4 * kStride <= len; i += 4 * kStride) {
        const uint8_t* p = data + i;
        uint32_t r0 = reg, r1 = 0, r2 = 0, r3 = 0;
        for (size_t k = 0; k < kStride; k += 8) {
            r0 = step(r0, p + k);
            r1 = step(r1, p + kStride + k);
            r2 = step(r2, p + 2 * kStride + k);
            r3 = step(r3, p + 3 * kStride + k);
        }
        reg = Advance(Advance(Advance(r0) ^ r1) ^ r2) ^ r3;
    }
    for (; i + 8 <= len; i += 8)
        reg = step(reg, data + i);
    for (; i < len; ++i) {
        if (kReflected)
            reg = slice_[0][(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
        else
            reg = slice_[0][(reg >> 24) ^ data[i]] ^ (reg << 8);
    }
    return reg;
}

uint32_t Crc::Update(uint32_t reg, const uint8_t* data, size_t len) const
{
    return params_.reflectIn ? Run<true>(reg, data, len) : Run<false>(reg, data, len);
}

uint32_t Crc::Finish(uint32_t reg) const
{
    // reg in its natural (unreflected) form, right-aligned
    uint32_t v = params_.reflectIn ? ReverseBits(reg, params_.width) : reg >> (32 - params_.width);
    if (params_.reflectOut)
        v = ReverseBits(v, params_.width);
    return (v ^ params_.xorOut) & mask_;
}

uint32_t Crc32Update(uint32_t seed, const uint8_t* data, size_t len)
{
    static const Crc crc(kCrc32NoXor);
    return crc.Update(seed, data, len);
}

}  // namespace codes
