// Records of the UBI partition schemes, built apart from any device I/O:
// the image's partition header (decoded and checked before anything is
// indexed with it) and the UBI erase-counter header written into the free
// blocks of UBI partitions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ubi {

// The partition header sits in the first page of image block 0.  All its
// numbers are little-endian.
constexpr uint32_t kMaxPartitions = 15;
constexpr uint32_t kCountOffset = 4;      // u32 number of entries in use
constexpr uint32_t kEntriesOffset = 512;  // 15 entries of four u32
constexpr uint32_t kEntriesBytes = kMaxPartitions * 16;
constexpr uint32_t kFlagsOffset = 752;  // one byte per entry, 1 = UBI partition

struct PartInfo {
    uint32_t LStart;  // first data block, counted in image blocks after the header
    uint32_t LSize;   // data blocks
    uint32_t PStart;  // first physical block
    uint32_t PSize;   // physical blocks of the partition
};

struct Header {
    uint32_t num_partitions = 0;
    PartInfo part[kMaxPartitions] = {};
    uint8_t is_ubifs[kMaxPartitions] = {};
};

// Decodes the three raw pieces of the header.  On a 16-bit device the entry
// bytes are stored with the two bytes of every 16-bit word exchanged.
void DecodeHeader(const uint8_t count[4], const uint8_t entries[kEntriesBytes], const uint8_t flags[kMaxPartitions],
                  bool wide_bus, Header* out);

// Checks a decoded header against its 15 entries, the logical space of the
// image (img_blocks, of which hdr_blocks hold the header) and the device,
// whose blocks below first_block the scheme keeps for itself.  Returns true
// when the header can be used; otherwise writes a text naming the field at
// fault into msg.
bool CheckHeader(const Header& h, uint32_t hdr_blocks, uint32_t img_blocks, uint32_t dev_blocks, char* msg,
                 size_t msg_len, uint32_t first_block = 0);

// UBI erase-counter header, 64 bytes, in UBI's own big-endian layout: magic
// "UBI#", version 1, erase counter 0, VID header at 2,048, data at 4,096,
// the image sequence number, and the CRC-32 of bytes 0..59 at 60..63.
constexpr uint32_t kEcHeaderBytes = 64;
constexpr uint32_t kEcHeaderCrcBytes = 60;
void BuildEcHeader(uint32_t image_seq, uint8_t out[kEcHeaderBytes]);

// Spare-area code of the HUMAX template pages: per 512-byte sector a 7-byte
// BCH code over GF(2^14) (x^14 + x^12 + x^11 + x + 1, 4 bits corrected) of
// the sector followed by nine 0xFF bytes, at bytes 9..15 of the sector's
// 16-byte spare chunk (521 bytes of message in all).
constexpr uint32_t kHumaxCodeBytes = 7;
constexpr uint32_t kHumaxChunkBytes = 16;
void HumaxSectorCode(uint8_t code[kHumaxCodeBytes], const uint8_t* data, size_t length);
// Sectors of a main area: main_bytes / 512, one more for a part sector.
inline uint32_t SectorsOf(uint32_t main_bytes)
{
    return (main_bytes + 511) / 512;
}
void HumaxSpare(const uint8_t* page, uint8_t* spare, uint32_t main_bytes);

// Spare-area code of the IP8855E pages: per 512-byte sector a 13-byte BCH
// code over GF(2^13) (x^13 + x^4 + x^3 + x + 1, 8 bits corrected), message
// bits and code bits least significant bit of each byte first, at spare
// bytes 12 + 13 k.
constexpr uint32_t kIpCodeBytes = 13;
constexpr uint32_t kIpSpareOffset = 12;
void Ip8855eSectorCode(uint8_t code[kIpCodeBytes], const uint8_t* sector);
void Ip8855eSpare(const uint8_t* page, uint8_t* spare, uint32_t main_bytes);

// Boot record at the start of the IP8855E zero-block page: a fixed record
// and the first pages (64 a block) of two partitions, each start moved up
// by the socket's bad blocks below it.
constexpr uint32_t kBootRecordBytes = 60;
void BuildBootRecord(uint8_t out[kBootRecordBytes], uint32_t part1_start, uint32_t part1_bad_below,
                     uint32_t part2_start, uint32_t part2_bad_below);

}  // namespace ubi
