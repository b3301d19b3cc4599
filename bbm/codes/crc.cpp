#include "bbm/codes/crc.h"

#include "bbm/codes/byteorder.h"

namespace codes {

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
            table_[v] = r;
        }
    } else {
        const uint32_t lpoly = (params_.poly & mask_) << (32 - params_.width);
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t r = v << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ lpoly : r << 1;
            table_[v] = r;
        }
    }
}

uint32_t Crc::Start() const
{
    uint32_t init = params_.init & mask_;
    return params_.reflectIn ? ReverseBits(init, params_.width) : init << (32 - params_.width);
}

uint32_t Crc::Update(uint32_t reg, const uint8_t* data, size_t len) const
{
    if (params_.reflectIn) {
        for (size_t i = 0; i < len; ++i)
            reg = table_[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
    } else {
        for (size_t i = 0; i < len; ++i)
            reg = table_[(reg >> 24) ^ data[i]] ^ (reg << 8);
    }
    return reg;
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
