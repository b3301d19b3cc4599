#include "bbm/schemes/partition_bbt/BBMgr_BBM_ZIMG.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(75, "BBM ZIMG", BBMgr_BBM_ZIMG)

// ---- spare code and head CRC ------------------------------------------------------

namespace zimg {

namespace {

using codes::ParityBit;
using namespace codes::layout;

// Byte 0 holds address bits 0-3 (bits 0-1 odd before even, bits 2-3 even
// before odd), byte 1 address bits 4-7, byte 2 address bit 8 and the
// column parities.
constexpr ParityBit kLayout512[24] = {
    L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};
constexpr ParityBit kLayout256[24] = {
    L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), Z,       Z,       C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};
constexpr ParityBit kLayout128[24] = {
    L(0, 1), L(0, 0), L(1, 1), L(1, 0), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), Z,       Z,       Z,       Z,       C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

// Most-significant-bit-first table of the CRC-32 polynomial.
const std::uint32_t* CrcTable()
{
    static std::uint32_t t[256];
    static bool built = false;
    if (!built) {
        for (std::uint32_t x = 0; x < 256; ++x) {
            std::uint32_t c = x << 24;
            for (int i = 0; i < 8; ++i)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[x] = c;
        }
        built = true;
    }
    return t;
}

}  // namespace

void stm_ecc_gen(const std::uint8_t* data, std::uint8_t* ecc, ecc_size size)
{
    const ParityBit* layout = size == ECC_512   ? kLayout512
                              : size == ECC_256 ? kLayout256
                              : size == ECC_128 ? kLayout128
                                                : nullptr;
    if (!layout) {
        ecc[0] = ecc[1] = ecc[2] = 0;
        return;
    }
    const std::uint32_t v = codes::PackParities(codes::ComputeLineColumnParity(data, size), layout, 24);
    ecc[0] = std::uint8_t(v);
    ecc[1] = std::uint8_t(v >> 8);
    ecc[2] = std::uint8_t(v >> 16);
}

std::uint8_t stm_afm_lp1617(const std::uint8_t* data)
{
    std::uint8_t x0 = 0, x1 = 0;
    for (int i = 0; i < 256; ++i) {
        x0 ^= data[i];
        x1 ^= data[256 + i];
    }
    return std::uint8_t(codes::ByteParity(x0) | codes::ByteParity(x1) << 1);
}

// The table built for the high end of the register is applied from its low
// end, and the last word goes in without further steps: the target's check
// does the same.
std::uint32_t CrcWords(const std::uint32_t* w, std::uint32_t count)
{
    if (count == 0)
        return 0;
    const std::uint32_t* t = CrcTable();
    std::uint32_t c = ~w[0];
    for (std::uint32_t k = 1; k < count; ++k) {
        for (int i = 0; i < 4; ++i)
            c = t[c & 0xFF] ^ (c >> 8);
        c ^= w[k];
    }
    return ~c;
}

std::uint32_t crc32word(const void* buffer, unsigned int length)
{
    if (length % 4)
        return 0xFFFFFFFFu;
    const auto* b = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint32_t> words(length / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = codes::Load32LE(b + 4 * i);
    return CrcWords(words.data(), static_cast<std::uint32_t>(words.size()));
}

}  // namespace zimg

// ---- scheme -----------------------------------------------------------------------

namespace {
constexpr std::uint32_t kTableBytes = 2048;
constexpr std::uint32_t kHeadBytes = 4 * zimg::kHeadWords;
}  // namespace

bbt::Descriptor BBMgr_BBM_ZIMG::Table() const
{
    return bbt::Descriptor{bbt::SpareSignature(m_mainarea_sz_bytes), bbt::Cells{2, 0, false, 0, kTableBytes}, 0x01,
                           bbt::Search{kTableArea}};
}

BBMgr_BBM_ZIMG::~BBMgr_BBM_ZIMG()
{
    Debug("BBMgr_BBM_ZIMG: dtor\n");
    auto release = [this](auto*& p) {
        if (p)
            m_api_p->MemFree(p);
        p = nullptr;
    };
    for (u32 s = 0; s < 4; ++s) {
        release(m_pBBTableBuf[s]);
        release(m_pPageBuf[s]);
        release(m_pBlockHeadKFS0[s]);
        release(m_pBlockHeadKFS1[s]);
        release(m_pReadPageBuf[s]);
    }
    release(m_pBBInfo);
}

BBMgr_BBM_ZIMG::u32 BBMgr_BBM_ZIMG::HeadStart(int which) const
{
    const u32 n = m_BlockHeadStartPartition - 1 + u32(which);  // partition index
    return n < 16 ? m_dwPartStart[n] : mpf::kUnused;
}

void BBMgr_BBM_ZIMG::Initialize()
{
    Debug("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
    MpfSkeleton16::Initialize();
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockEnableSet(1, m_dev_blocks - 2, 1);
    TakeHeadSettings(ReadHeadSettings());
    EnableHeads();
    AllocateBuffers();
}

// A setting not given keeps the value before it.
BBMgr_BBM_ZIMG::HeadSettings BBMgr_BBM_ZIMG::ReadHeadSettings() const
{
    HeadSettings h{m_SwVersion, m_TotalBlocks, m_BlockHeadStartPartition};
    h.has_sw_version = m_api_p->SFValueGet("ZIMG: SwVersion", &h.sw_version) != 0;
    h.has_total_blocks = m_api_p->SFValueGet("ZIMG: TotalBlocks", &h.total_blocks) != 0;
    h.has_head_start = m_api_p->SFValueGet("ZIMG: BlockHeadStartPartition", &h.head_start) != 0;
    return h;
}

void BBMgr_BBM_ZIMG::TakeHeadSettings(const HeadSettings& h)
{
    m_SwVersion = h.sw_version;
    m_TotalBlocks = h.total_blocks;
    m_BlockHeadStartPartition = h.head_start;
    if (h.has_sw_version)
        Debug("ZIMG: SwVersion = 0x%X\n", m_SwVersion);
    if (h.has_total_blocks)
        Debug("ZIMG: TotalBlocks = 0x%X\n", m_TotalBlocks);
    if (h.has_head_start) {
        Debug("ZIMG: BlockHeadStartPartition = 0x%X\n", m_BlockHeadStartPartition);
        Debug("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n", HeadStart(0));
        Debug("BLOCKHEADTOTAL = 0x%X\n", 3u);
    }
}

// The head partitions are numbered from 1; each head lists the blocks after
// its own three, which must lie in the device and in the head.
void BBMgr_BBM_ZIMG::EnableHeads()
{
    if (m_BlockHeadStartPartition < 1 || m_BlockHeadStartPartition > 16)
        Raise(ERR_SETUP, __LINE__, "ZIMG: BlockHeadStartPartition names no partition (1..16).");
    for (int h = 0; h < 2; ++h) {
        const u32 p = HeadStart(h);
        if (p == mpf::kUnused)
            continue;
        if (m_TotalBlocks > zimg::kHeadWords - 2 || std::uint64_t(p) + 3 + m_TotalBlocks > m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "ZIMG: TotalBlocks exceeds the block head or the device.");
        for (u32 b = p; b < p + 3; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
    }
    m_api_p->BlockEnableCommit();
}

// Each socket's table, page, two heads and read-back page, then the
// blocks' bad-block bytes the scan fills.
void BBMgr_BBM_ZIMG::AllocateBuffers()
{
    auto take = [this](u32 bytes, int fill) {
        void* p = m_api_p->MemAlloc(bytes);
        if (!p)
            Raise(ERR_SETUP, __LINE__, "Malloc is not successful.");
        std::memset(p, fill, bytes);
        return p;
    };
    for (u32 s = 0; s < 4; ++s) {
        if (!m_pBBTableBuf[s])
            m_pBBTableBuf[s] = static_cast<u8*>(take(kTableBytes, 0xFF));
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(take(m_page_sz_bytes + 100, 0xFF));
        if (!m_pBlockHeadKFS0[s])
            m_pBlockHeadKFS0[s] = static_cast<u32*>(take(kHeadBytes, 0));
        if (!m_pBlockHeadKFS1[s])
            m_pBlockHeadKFS1[s] = static_cast<u32*>(take(kHeadBytes, 0));
        if (!m_pReadPageBuf[s])
            m_pReadPageBuf[s] = static_cast<u8*>(take(m_page_sz_bytes, 0xFF));
    }
    if (!m_pBBInfo)
        m_pBBInfo = static_cast<u8*>(take(m_dev_blocks, 0));
    m_scan.Use(m_pBBInfo, m_dev_blocks);
}

void BBMgr_BBM_ZIMG::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_scan.ForgetTables();
}

int BBMgr_BBM_ZIMG::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0)
        MapZimgBlocks();
    if (!mapBBT())
        Debug("BBMgr_BBM_ZIMG::mapBBT() failed!\n");
    if (!GenerateBlockHead())
        Debug("BBMgr_BBM_ZIMG::GenerateBlockHead() failed!\n");
    return result;
}

void BBMgr_BBM_ZIMG::MapZimgBlocks()
{
    MapBlocks();
    for (u32 s = 0; s < 4; ++s) {
        m_dwBlockMap[s][m_dev_blocks - 1] = GETBBTBLOCK(s, m_dev_blocks - 1);
        m_dwBlockMap[s][m_dev_blocks - 2] = GETBBTBLOCK(s, m_dev_blocks - 2);
    }
}

BBMgr_BBM_ZIMG::u32 BBMgr_BBM_ZIMG::GETBBTBLOCK(u32 s, u32 which)
{
    u32 copies[2];
    u32 c = m_dev_blocks - 1;
    for (int k = 0; k < 2; ++k) {
        for (u32 i = m_bad_blk_num[s]; i-- > 0;)
            if (m_bad_blk_list[s][i].bad_block == c)
                --c;
        copies[k] = c;
        if (c < m_dev_blocks - kTableArea) {
            Log("Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", static_cast<int>(s),
                static_cast<int>(c));
            // The socket whose table had to move is reported.
            m_api_p->MisCompare(AlgorithmTypes::PROGRAM, static_cast<u8>(1u << s), m_dev_blocks - 1,
                                static_cast<u16>(m_dev_blocks - 5));
        }
        --c;
    }
    if (which == m_dev_blocks - 1)
        return copies[0];
    if (which == m_dev_blocks - 2)
        return copies[1];
    Raise(ERR_SETUP, __LINE__, "Paremeter Out of range only could be 2 choices");
}

int BBMgr_BBM_ZIMG::mapBBT()
{
    for (u32 s = 0; s < 4; ++s) {
        u8* t = m_pBBTableBuf[s];
        std::memset(t, 0xFF, kTableBytes);
        bbt::MarkListed(Table().cells, t, m_bad_blk_list[s], m_bad_blk_num[s]);
    }
    return 1;
}

int BBMgr_BBM_ZIMG::GenerateBlockHead()
{
    Debug("m_TotalBlocks = %d\n", static_cast<int>(m_TotalBlocks));
    for (u32 s = 0; s < 4; ++s) {
        for (int h = 0; h < 2; ++h) {
            u32* head = h ? m_pBlockHeadKFS1[s] : m_pBlockHeadKFS0[s];
            std::memset(head, 0, kHeadBytes);
            const u32 p = HeadStart(h);
            std::vector<u32> words(zimg::kHeadWords, 0);
            words[0] = m_SwVersion;
            if (p != mpf::kUnused)
                for (u32 i = 0; i < m_TotalBlocks; ++i)
                    words[1 + i] = m_dwBlockMap[s][p + 3 + i] - m_dwBlockMap[s][p];
            void* tmp = m_api_p->MemAlloc(kHeadBytes);
            if (!tmp)
                Raise(ERR_SETUP, __LINE__, "Error while malloc for tmp_buff: no memory\n");
            std::memcpy(tmp, words.data(), kHeadBytes);
            const u32 crc = zimg::CrcWords(static_cast<const u32*>(tmp), zimg::kHeadWords - 1);
            Debug(h ? "KFS1 tmp_CRC = 0x%X\n" : "KFS0 tmp_CRC = 0x%X\n", crc);
            m_api_p->MemFree(tmp);
            words[zimg::kHeadWords - 1] = crc;
            // Stored least significant byte first.
            u8* bytes = reinterpret_cast<u8*>(head);
            for (u32 i = 0; i < zimg::kHeadWords; ++i)
                codes::Store32LE(bytes + 4 * i, words[i]);
        }
    }
    return 1;
}

void BBMgr_BBM_ZIMG::SetSpareECC(u8* page)
{
    u8* sector = static_cast<u8*>(m_api_p->MemAlloc(512));
    if (!sector)
        Raise(ERR_SETUP, __LINE__, "No memory while Malloc");
    const u32 m = m_mainarea_sz_bytes;
    const u32 sectors = m / 512;
    for (u32 i = 0; i < sectors; ++i) {
        u8* chunk = page + m + i * (m_spare_sz_bytes / sectors);
        std::memcpy(sector, page + 512 * i, 512);
        codes::ReverseGroups32(sector, 512);
        zimg::stm_ecc_gen(sector, chunk, zimg::ECC_512);
        std::memcpy(chunk + 3, "AFM", 3);
        chunk[6] = zimg::stm_afm_lp1617(sector);
    }
    m_api_p->MemFree(sector);
}

void BBMgr_BBM_ZIMG::SetSpareBBTSignature(u8* page, u32 block)
{
    if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2)
        Raise(ERR_SETUP, __LINE__, "Paremeter Out of range int SetSpareBBTSignature :only could be 2 choices");
    bbt::PutHeader(Table(), page, block == m_dev_blocks - 1);
}

void BBMgr_BBM_ZIMG::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    // The table and head pages are the scheme's own: they need no image
    // behind them.
    const bool own = ((block == m_dev_blocks - 1 || block == m_dev_blocks - 2) && page == 0) ||
                     (HeadStart(0) != mpf::kUnused && block >= HeadStart(0) && block < HeadStart(0) + 3) ||
                     (HeadStart(1) != mpf::kUnused && block >= HeadStart(1) && block < HeadStart(1) + 3);
    if (!own)
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    const u32 m = m_mainarea_sz_bytes;
    const u32 table = std::min(kTableBytes, m);
    if ((block == m_dev_blocks - 1 || block == m_dev_blocks - 2) && page == 0) {
        mode = DATA_MODE_PER_DUT;
        const u16 active = ActiveDUTMaskGet();
        Debug("%d ActiveDUTMaskGet = 0x%X\n", static_cast<int>(block), active);
        for (u32 s = 0; s < 4; ++s) {
            if (!(active & (1u << s))) {
                data[s] = nullptr;
                continue;
            }
            u8* buf = m_pPageBuf[s];
            std::memset(buf, 0xFF, m_page_sz_bytes);
            // The code covers the table as written; the buffer holds it with
            // every 32-bit group reversed while the code is taken.
            std::memcpy(buf, m_pBBTableBuf[s], table);
            codes::ReverseGroups32(buf, m);
            SetSpareECC(buf);
            codes::ReverseGroups32(buf, m);
            SetSpareBBTSignature(buf, block);
            data[s] = buf;
        }
        return;
    }
    for (int h = 0; h < 2; ++h) {
        const u32 p = HeadStart(h);
        if (p == mpf::kUnused || block < p || block >= p + 3)
            continue;
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < 4; ++s) {
            u8* buf = m_pPageBuf[s];
            std::memset(buf, 0xFF, m_page_sz_bytes);
            const std::uint64_t from = std::uint64_t(page) * m;
            if (from < kHeadBytes) {
                const u8* head = reinterpret_cast<const u8*>(h ? m_pBlockHeadKFS1[s] : m_pBlockHeadKFS0[s]);
                std::memcpy(buf, head + from, std::min<std::uint64_t>(m, kHeadBytes - from));
            }
            SetSpareECC(buf);
            data[s] = buf;
        }
        return;
    }
}

BBMgr_BBM_ZIMG::u32 BBMgr_BBM_ZIMG::GetPreProgBlock(u32 index, u32 phys[4])
{
    if (index > 1)
        Raise(ERR_SETUP, __LINE__, "GetPreProgBlock =>Paremeter Out of range");
    const u32 logical = TopTablePreProgBlock(index, phys);
    Log("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", static_cast<int>(logical));
    return logical;
}

// ---- table read-back --------------------------------------------------------------

int BBMgr_BBM_ZIMG::BB_InitialHandleBBMark()
{
    m_scan.Restart();
    return 1;
}

int BBMgr_BBM_ZIMG::BB_TableQueryPage(int index, int& block, int& page)
{
    // Page 0 of the four top blocks.
    return bbt::SearchedPage(Table(), m_dev_blocks, index, block, page) ? 1 : 0;
}

void BBMgr_BBM_ZIMG::Flexmemcpy(u8* dst, const std::uint16_t* src, u32 words)
{
    if (m_dev_width == 16) {
        std::memcpy(dst, src, 2 * words);
    } else if (m_dev_width == 8) {
        for (u32 i = 0; i < words; ++i)
            dst[i] = static_cast<u8>(src[i]);
    } else {
        Raise(ERR_SETUP, __LINE__, "Flexmemcpy Error\n");
    }
}

int BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int index, std::uint16_t* cells[4])
{
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDbgLevel);
    const bbt::Descriptor table = Table();
    int found_in = 0, page = 0;
    if (!bbt::SearchedPage(table, m_dev_blocks, index, found_in, page))
        return 0;
    const u32 block = static_cast<u32>(found_in);
    // A table read back is read over the whole main area.
    bbt::Cells read = table.cells;
    read.bytes = m_mainarea_sz_bytes;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !cells[s])
            continue;
        u8* b = m_pReadPageBuf[s];
        Flexmemcpy(b, cells[s], m_page_size + m_spare_sz);
        BBMgr_SwapEndian(b, 0, nullptr, 0);
        const bool primary = bbt::HasHeader(table, b, true);
        const bool mirror = bbt::HasHeader(table, b, false) && !m_scan.Has(s);
        if (!primary && !mirror)
            continue;
        if (m_dwDbgLevel > 1)
            Log("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - s),
                static_cast<int>(block), index);
        m_scan.Take(read, b, m_page_sz_bytes, m_dev_blocks, s, block, index, [&](u32 bb) {
            if (m_dwDbgLevel == 1) {
                Log("BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                    static_cast<int>(4 - s), static_cast<int>(bb), index);
                m_api_p->BlockEnableSet(0, bb, 0);
                m_api_p->BlockEnableSet(1, bb, 0);
                m_api_p->BlockEnableCommit();
            } else if (m_dwDbgLevel > 1) {
                Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                    static_cast<int>(4 - s), static_cast<int>(bb), index);
                m_api_p->BlockEnableSet(0, bb, 1);
                m_api_p->BlockEnableSet(1, bb, 1);
                m_api_p->BlockEnableCommit();
            }
        });
    }
    return m_scan.Missing(active) ? 1 : 0;
}

bool BBMgr_BBM_ZIMG::BB_GetBadBlockInfo(std::uint8_t* out)
{
    if (!out || !m_scan.AnyFound())
        return false;
    m_scan.ForEachMissing(ActiveDUTMaskGet(), [&](u32 s) {
        Log("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_scan.Index()));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0x4242, 1);
    });
    std::memcpy(out, m_pBBInfo, m_dev_blocks);
    return true;
}
