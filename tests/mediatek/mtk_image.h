// Building MediaTek test images: a full NAND image (main then spare per
// page) with a recognisable pattern, and writers for little-endian words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mtk_ref.h"
#include "scheme_bench.h"

namespace mtktest {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

struct Image {
    u32 ppb, main, spare;
    Bytes bytes;

    Image(u32 blocks, u32 pages_per_blk, u32 main_bytes = 2048, u32 spare_bytes = 128)
        : ppb(pages_per_blk), main(main_bytes), spare(spare_bytes),
          bytes(std::size_t(blocks) * pages_per_blk * (main_bytes + spare_bytes))
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = u8(i * 7 + (i >> 11));
    }
    u32 PageBytes() const { return main + spare; }
    std::size_t Offset(u32 block, u32 page) const { return (std::size_t(block) * ppb + page) * PageBytes(); }
    u8* Page(u32 block, u32 page) { return &bytes[Offset(block, page)]; }
    Bytes PageCopy(u32 block, u32 page) const
    {
        const std::size_t o = Offset(block, page);
        return Bytes(bytes.begin() + o, bytes.begin() + o + PageBytes());
    }
    void Word(std::size_t offset, u32 v) { mtkref::PutLE32(&bytes[offset], v); }
};

}  // namespace mtktest
