// Partition header and erase-counter header of the UBI partition schemes.
#include "bbm/schemes/partition/ubi_records.h"

#include <cstdio>
#include <cstring>

#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/gf.h"

namespace ubi {

// All 15 entries and flags are decoded, including those beyond num_partitions, and nothing is
// checked here. CheckHeader must accept the result before the count is used as a loop bound or an
// entry as a block number.
void DecodeHeader(const uint8_t count[4], const uint8_t entries[kEntriesBytes], const uint8_t flags[kMaxPartitions],
                  bool wide_bus, Header* out)
{
    uint8_t e[kEntriesBytes];
    std::memcpy(e, entries, sizeof e);
    // Only the entry bytes are swapped, in a local copy because the input is const; count and
    // flags are used as they arrive.
    if (wide_bus)
        codes::SwapPairs16(e, sizeof e);
    out->num_partitions = codes::Load32LE(count);
    for (uint32_t i = 0; i < kMaxPartitions; ++i) {
        const uint8_t* p = e + 16 * i;
        out->part[i] = {codes::Load32LE(p), codes::Load32LE(p + 4), codes::Load32LE(p + 8), codes::Load32LE(p + 12)};
        out->is_ubifs[i] = flags[i];
    }
}

// Walks the entries with two cursors: next_l is the exact logical start the next entry must have,
// next_p the lowest physical start it may have. The first fault ends the walk, and msg is written
// only on failure.
bool CheckHeader(const Header& h, uint32_t hdr_blocks, uint32_t img_blocks, uint32_t dev_blocks, char* msg,
                 size_t msg_len, uint32_t first_block)
{
    if (h.num_partitions == 0) {
        std::snprintf(msg, msg_len, "Image Error: Number of Partitions set to 0.");
        return false;
    }
    // Must come before the loop, which indexes part[] up to this count.
    if (h.num_partitions > kMaxPartitions) {
        std::snprintf(msg, msg_len, "Image Error: Number of Partitions set to %u, at most %u.", h.num_partitions,
                      kMaxPartitions);
        return false;
    }
    // The data of the entries follow each other from the first image block
    // after the header, and their physical ranges ascend without overlapping.
    uint64_t next_l = 0, next_p = first_block;
    for (uint32_t i = 0; i < h.num_partitions; ++i) {
        const PartInfo& p = h.part[i];
        if (p.LSize == 0) {
            // An empty last entry is ignored; an empty entry before others would
            // leave the rest of the header unread, and an empty first entry would
            // leave no partition at all.
            if (i == 0 || i + 1 < h.num_partitions) {
                std::snprintf(msg, msg_len, "Image Error: Partition %u LSize is 0.", i);
                return false;
            }
            // Only an empty last entry gets here, so its other three fields stay unchecked and the
            // header can still pass.
            continue;
        }
        // The sum is 64 bits wide so that it cannot wrap: one header block, LStart 0xFFFFFFFF and
        // LSize 2 would add up to 2 in 32 bits and pass.
        if (uint64_t(hdr_blocks) + p.LStart + p.LSize > img_blocks) {
            std::snprintf(msg, msg_len, "Image Error: Partition %u LStart %u + LSize %u exceed the image (%u blocks).",
                          i, p.LStart, p.LSize, img_blocks - hdr_blocks);
            return false;
        }
        if (p.LSize > p.PSize) {
            std::snprintf(msg, msg_len, "Image Error: Partition %u LSize %u exceeds PSize %u.", i, p.LSize, p.PSize);
            return false;
        }
        if (uint64_t(p.PStart) + p.PSize > dev_blocks) {
            std::snprintf(msg, msg_len, "Image Error: Partition %u PStart %u + PSize %u exceed the device (%u blocks).",
                          i, p.PStart, p.PSize, dev_blocks);
            return false;
        }
        // Gaps are refused as well as overlaps: if entry 0 has LStart 0 and LSize 10, entry 1 must
        // start at 10. Physical ranges, in contrast, may leave gaps.
        if (p.LStart != next_l) {
            std::snprintf(msg, msg_len, "Image Error: Partition %u LStart %u, expected %u.", i, p.LStart,
                          uint32_t(next_l));
            return false;
        }
        if (p.PStart < next_p && i == 0) {
            std::snprintf(msg, msg_len, "Image Error: Partition 0 PStart %u lies below block %u.", p.PStart,
                          first_block);
            return false;
        }
        if (p.PStart < next_p) {
            std::snprintf(msg, msg_len, "Image Error: Partition %u PStart %u overlaps the partition before it.", i,
                          p.PStart);
            return false;
        }
        next_l = uint64_t(p.LStart) + p.LSize;
        // Advances by PSize rather than LSize, so the spare blocks of a range also stay out of
        // reach of the next entry.
        next_p = uint64_t(p.PStart) + p.PSize;
    }
    return true;
}

void BuildEcHeader(uint32_t image_seq, uint8_t out[kEcHeaderBytes])
{
    // Clearing first gives the padding, the erase counter and the unwritten bytes before the
    // checksum their zeros.
    std::memset(out, 0, kEcHeaderBytes);
    std::memcpy(out, "UBI#", 4);
    out[4] = 1;                        // version; three padding bytes follow
    codes::Store32BE(out + 16, 2048);  // VID header offset (the erase counter stays 0)
    codes::Store32BE(out + 20, 4096);  // data offset
    codes::Store32BE(out + 24, image_seq);
    // Comes last because the checksum covers bytes 0..59, which include every field stored above.
    codes::Store32BE(out + 60, codes::Crc32Update(0xFFFFFFFFu, out, kEcHeaderCrcBytes));
}

// The field and code objects are built on the first call and shared by later ones. Correcting 4
// bits over GF(2^14) takes 4 * 14 = 56 parity bits, exactly the 7 code bytes.
void HumaxSectorCode(uint8_t code[kHumaxCodeBytes], const uint8_t* data, size_t length)
{
    static const codes::GaloisField gf(14, 0x5803);  // x^14 + x^12 + x^11 + x + 1
    static const codes::BchCode bch(gf, 4);
    bch.Encode(data, length, codes::BitOrder::MsbFirst, code, kHumaxCodeBytes, codes::ParityLayout{});
}

// Writes bytes 9..15 of each 16-byte chunk and leaves the others to the caller; sector 1 has its
// code at spare bytes 25..31. Whole sectors are read, so a main_bytes of 2100 counts as 5 sectors
// and needs 2560 readable bytes at page.
void HumaxSpare(const uint8_t* page, uint8_t* spare, uint32_t main_bytes)
{
    for (uint32_t k = 0; k < SectorsOf(main_bytes); ++k) {
        uint8_t work[521];
        std::memcpy(work, page + 512 * k, 512);
        // These nine bytes are constants, not read from the spare, so the code does not depend on
        // what the caller puts there.
        std::memset(work + 512, 0xFF, 9);
        HumaxSectorCode(spare + kHumaxChunkBytes * k + 9, work, sizeof work);
    }
}

void Ip8855eSectorCode(uint8_t code[kIpCodeBytes], const uint8_t* sector)
{
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode bch(gf, 8);
    codes::ParityLayout layout;
    // The parity order is set apart from the message order passed to Encode; both must be least
    // significant bit first.
    layout.bits = codes::BitOrder::LsbFirst;
    bch.Encode(sector, 512, codes::BitOrder::LsbFirst, code, kIpCodeBytes, layout);
}

void Ip8855eSpare(const uint8_t* page, uint8_t* spare, uint32_t main_bytes)
{
    // With a 2048-byte main area the four 13-byte codes fill spare bytes 12..63; bytes 0..11 are
    // not touched.
    for (uint32_t k = 0; k < SectorsOf(main_bytes); ++k)
        Ip8855eSectorCode(spare + kIpSpareOffset + kIpCodeBytes * k, page + 512 * k);
}

void BuildBootRecord(uint8_t out[kBootRecordBytes], uint32_t part1_start, uint32_t part1_bad_below,
                     uint32_t part2_start, uint32_t part2_bad_below)
{
    static const uint8_t kHead[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                                      0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
    std::memcpy(out, kHead, sizeof kHead);
    // Converts a block to its first page: start 10 with 2 bad blocks below it gives 12 * 64 = 768,
    // stored as 00 03 00 00.
    codes::Store32LE(out + 24, (part1_start + part1_bad_below) * 64);
    codes::Store32LE(out + 28, (part2_start + part2_bad_below) * 64);
    std::memset(out + 32, 0xFF, 16);
    const uint8_t kSize[4] = {0x00, 0x04, 0x00, 0x00};
    std::memcpy(out + 48, kSize, 4);
    std::memset(out + 52, 0xFF, 8);
}

}  // namespace ubi
