#include "bbm/codes/crc.h"

#include "bbm/codes/byteorder.h"

namespace codes {

// Reflected specs keep the register reflected, right-aligned, and shift it
// right; the others keep it left-aligned in 32 bits and shift it left, so
// that every width uses the same byte step.
Crc::Crc(const CrcSpec& spec)
    : spec_(spec), mask_(spec.width >= 32 ? 0xFFFFFFFFu : ((1u << spec.width) - 1u)) {
  if (spec_.reflectIn) {
    const uint32_t rpoly = ReverseBits(spec_.poly & mask_, spec_.width);
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t r = v;
      for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ rpoly : r >> 1;
      table_[v] = r;
    }
  } else {
    const uint32_t lpoly = (spec_.poly & mask_) << (32 - spec_.width);
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t r = v << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ lpoly : r << 1;
      table_[v] = r;
    }
  }
}

uint32_t Crc::Start() const {
  uint32_t init = spec_.init & mask_;
  return spec_.reflectIn ? ReverseBits(init, spec_.width) : init << (32 - spec_.width);
}

uint32_t Crc::Update(uint32_t reg, const uint8_t* data, size_t len) const {
  if (spec_.reflectIn) {
    for (size_t i = 0; i < len; ++i) reg = table_[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
  } else {
    for (size_t i = 0; i < len; ++i) reg = table_[(reg >> 24) ^ data[i]] ^ (reg << 8);
  }
  return reg;
}

uint32_t Crc::Finish(uint32_t reg) const {
  // reg in its natural (unreflected) form, right-aligned
  uint32_t v = spec_.reflectIn ? ReverseBits(reg, spec_.width) : reg >> (32 - spec_.width);
  if (spec_.reflectOut) v = ReverseBits(v, spec_.width);
  return (v ^ spec_.xorOut) & mask_;
}

uint32_t Crc32Update(uint32_t seed, const uint8_t* data, size_t len) {
  static const Crc crc(kCrc32NoXor);
  return crc.Update(seed, data, len);
}

}  // namespace codes
