#include "bbm/schemes/direct/BBMgr_PantechH9_Skip.h"

#include <algorithm>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/gf.h"
#include "bbm/codes/rs.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

const char* const BBMgr_PantechH9_Skip::m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
const char BBMgr_PantechH9_Skip::m_OKNFS_SYS_VER[] = "OKNFS_SYS_FAT_100S";
const char BBMgr_PantechH9_Skip::m_nand_nfs_id[8] = {'O', 'K', 'N', 'F', 'S', '1', 'S', '0'};

namespace {

constexpr std::uint32_t kParamBytes = 16384;
constexpr std::uint32_t kPadding = 0xFFFFFFFF;
constexpr std::uint32_t kRecordOffset[3] = {2560, 4608, 6656};
constexpr std::uint32_t kRecordEntries = 507;
constexpr std::uint32_t kProtected = 520;

// GF(2^10) over x^10 + x^3 + 1; the generator's roots a^0 .. a^5.
const codes::RsCode& PageCode()
{
    static const codes::GaloisField gf(10, 0x409);
    static const codes::RsCode rs(gf, 0, 6);
    return rs;
}

}  // namespace

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip()
{
    dbgprintf("BBMgr_PantechH9_Skip: dtor\n");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (void* p : {static_cast<void*>(m_dwBlockMap[s]), static_cast<void*>(m_pSysParam[s]),
                        static_cast<void*>(m_pSysImage[s])})
            if (p)
                m_api_p->MemFree(p);
    }
}

BBMgr_PantechH9_Skip::u32 BBMgr_PantechH9_Skip::ImagePageBytes() const
{
    // Four 528-byte sectors; a device page of more bytes gets 0xFF after them.
    return std::max(4 * kSector, m_page_sz_bytes);
}

void BBMgr_PantechH9_Skip::Initialize()
{
    m_api_p->SFValueGet(m_sBootDMSSSize, &m_dwBootDMSSSize);
    m_api_p->SFValueGet(m_sData1Size, &m_dwData1Size);
    m_api_p->SFValueGet(m_sData2Size, &m_dwData2Size);
    if (m_dwBootDMSSSize > 384)
        Raise(553, __LINE__, "Too many bytes in Boot and DMSS Code");
    if (m_dwData1Size > 640)
        Raise(553, __LINE__, "Data 1 Size too large");
    if (m_dwData2Size > 1023)
        Raise(553, __LINE__, "Data 2 Size too large");
    m_dwPart1Start = 384;
    m_dwPart2Start = 1024;
    m_dwPartEnd = 2047;
    // The partitions' data must lie on the device, and the system block
    // needs 8 pages of 2048 main bytes.
    if (m_dwBootDMSSSize > m_dev_blocks || (m_dwData1Size && m_dwPart1Start + m_dwData1Size > m_dev_blocks) ||
        (m_dwData2Size && m_dwPart2Start + m_dwData2Size > m_dev_blocks))
        Raise(553, __LINE__, "Pantech_Skip: partition sizes exceed the device");
    if (m_pages_per_blk < kSysPages || m_mainarea_sz_bytes != kParamPage)
        Raise(553, __LINE__, "Pantech_Skip: needs pages of 2048 main bytes");
    for (u32*& map : m_dwBlockMap) {
        if (!map)
            map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!map)
            Raise(553, __LINE__, "Unable to allocate the block maps");
        std::fill(map, map + m_dev_blocks, kPadding);
    }
    auto disable = [&](u32 from, u32 to) {
        for (u32 b = from; b < std::min(to, m_dev_blocks); ++b)
            m_api_p->BlockEnableSet(1, b, 0);
    };
    disable(m_dwBootDMSSSize, m_dwPart1Start);
    disable(m_dwPart1Start + m_dwData1Size, m_dwPart2Start);
    disable(m_dwPart2Start + m_dwData2Size, m_dwPartEnd);
    m_api_p->BlockEnableSet(1, 0, 1);
    m_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
    dbgprintf("Initialize Function Out\n");
}

BBMgr_PantechH9_Skip::u32 BBMgr_PantechH9_Skip::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - std::min(m_dev_blocks, m_blk_bad_max));
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : kPadding;
        if (phys[s] == kPadding)
            Raise(553, __LINE__, "A bad block (unused) padding sector is being translated.");
    }
}

int BBMgr_PantechH9_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify() != 0)
        return 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        init_system_block(s);
        fill_h9_system_parameters(s);
        MapBlocks(s);
        gen_nand_system_block_image(s);
    }
    return 0;
}

void BBMgr_PantechH9_Skip::init_system_block(int s)
{
    if (!m_pSysParam[s])
        m_pSysParam[s] = static_cast<u8*>(m_api_p->MemAlloc(kParamBytes));
    if (!m_pSysImage[s])
        m_pSysImage[s] = static_cast<u8*>(m_api_p->MemAlloc(kSysPages * ImagePageBytes()));
    if (!m_pSysParam[s] || !m_pSysImage[s])
        Raise(553, __LINE__, "Unable to allocate the system block");
    std::memset(m_pSysParam[s], 0xFF, kParamBytes);
    std::memset(m_pSysImage[s], 0xFF, kSysPages * ImagePageBytes());
    m_pCurSysParam = m_pSysParam[s];
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int s)
{
    u8* p = m_pSysParam[s];
    m_pCurSysParam = p;
    std::memcpy(p, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
    codes::Store32LE(p + 512, 3);
    codes::Store32LE(p + 516, 13);
    codes::Store32LE(p + 520, 11);
    // Starts and lengths in sixteenths of a block.
    static const u32 kParts[3][4] = {
        {528, 0x00010001, 16, 6128}, {692, 0x00010001, 6144, 10240}, {856, 0x00010001, 16384, 16384}};
    for (const auto& part : kParts)
        for (u32 i = 0; i < 3; ++i)
            codes::Store32LE(p + part[0] + 4 * i, part[1 + i]);
    for (u32 off : kRecordOffset) {
        std::memcpy(p + off, m_nand_nfs_id, sizeof m_nand_nfs_id);
        codes::Store32LE(p + off + 8, 0);
        std::memcpy(p + off + 2040, m_nand_nfs_id, sizeof m_nand_nfs_id);
    }
    std::memcpy(p + 15872, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
}

BBMgr_PantechH9_Skip::u32 BBMgr_PantechH9_Skip::getLogicalPartion(u32 block) const
{
    return block >= m_dwPart2Start ? 2 : block >= m_dwPart1Start ? 1 : 0;
}

void BBMgr_PantechH9_Skip::add_bad_block(u32 partition, u32 block)
{
    dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(partition), static_cast<int>(block));
    u8* record = m_pCurSysParam + kRecordOffset[partition];
    const u32 n = codes::Load32LE(record + 8);
    if (n >= kRecordEntries)
        Raise(553, __LINE__, "Too many bad blocks for the partition's bad block record");
    codes::Store32LE(record + 12 + 4 * n, block * 16);
    codes::Store32LE(record + 8, n + 1);
}

void BBMgr_PantechH9_Skip::MapBlocks(int s)
{
    dbgprintf("MapBlocks Function In Socket Count = %d\n", s);
    m_pCurSysParam = m_pSysParam[s];
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + m_dev_blocks, kPadding);
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 count = m_bad_blk_num[s];
    u32 j = 0;
    // One partition: logical blocks [first, end) onto the good blocks from
    // `first`; listed blocks below the partition start are passed over.
    auto map_part = [&](u32 first, u32 end) -> u32 {
        u32 p = first;
        while (j < count && list[j].bad_block < p)
            ++j;
        for (u32 l = first; l < end; ++l) {
            while (j < count && list[j].bad_block == p) {
                add_bad_block(getLogicalPartion(p), p);
                ++p;
                ++j;
            }
            if (p >= m_dev_blocks)
                Raise(553, __LINE__, "Device Block in block map exceeds device size.");
            map[l] = p++;
        }
        return p;
    };
    if (map_part(0, m_dwBootDMSSSize) > m_dwPart1Start)
        Raise(553, __LINE__, "Device Block in block map exceeds device FS start.");
    if (m_dwPart1Start < m_dev_blocks && map_part(m_dwPart1Start, m_dwPart1Start + m_dwData1Size) > m_dwPart2Start)
        Raise(553, __LINE__, "Device Block in block map exceeds device FS start.");
    if (m_dwPart2Start < NumBlocksProgGet())
        map_part(m_dwPart2Start, NumBlocksProgGet());
}

void BBMgr_PantechH9_Skip::shm_gen_ecc520(const u8* unit, u8* out)
{
    for (u32 g = 0; g < kProtected; g += 4)
        for (u32 i = 0; i < 4; ++i)
            out[g + i] = unit[g + 3 - i];
    // One 10-bit symbol per stored byte: its bits reversed in bits 9..2.
    u16 symbols[kProtected];
    for (u32 i = 0; i < kProtected; ++i)
        symbols[i] = static_cast<u16>(codes::ReverseBits8(out[i]) << 2);
    u16 parity[6];
    PageCode().Encode(symbols, kProtected, parity);
    // Four zero bits, then r5 .. r0, each from its bit 0 to bit 9.
    std::uint64_t bits = 0;
    for (int r = 5; r >= 0; --r)
        for (int b = 0; b < 10; ++b)
            bits = (bits << 1) | ((parity[r] >> b) & 1u);
    for (int k = 0; k < 8; ++k)
        out[kProtected + k] = static_cast<u8>(bits >> (56 - 8 * k));
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int s)
{
    const u32 pb = ImagePageBytes();
    for (u32 page = 0; page < kSysPages; ++page) {
        const u8* param = m_pSysParam[s] + kParamPage * page;
        u8* dst = m_pSysImage[s] + pb * page;
        for (u32 k = 0; k < 4; ++k) {
            u8 unit[kProtected];
            std::memcpy(unit, param + 512 * k, 512);
            std::memset(unit + 512, 0xFF, 8);
            if (page < 2) {
                // Bytes 2000-2003 would lie on the factory bad-block mark
                // (page bytes 2048-2051): they go behind sector 0's data.
                if (k == 0)
                    std::memcpy(unit + 512, param + 2000, 4);
                if (k == 3)
                    std::memset(unit + (2000 - 1536), 0xFF, 4);
            }
            shm_gen_ecc520(unit, dst + kSector * k);
        }
    }
}

void BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    if (std::uint64_t(block) * m_pages_per_blk + page >= std::uint64_t(m_img_blocks) * m_pages_per_blk ||
        block > NumBlocksProgGet() || page > m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
              static_cast<int>(page));
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0 || page >= kSysPages)
        return;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // No system block without a passed bad-block check.
        if (!m_pSysImage[s]) {
            data[s] = nullptr;
            continue;
        }
        data[s] = m_pSysImage[s] + ImagePageBytes() * page;
        dbgprintf("\n\n\n SKT num = %d\n\n", s);
        for (u32 i = 0; i < ImagePageBytes(); ++i) {
            if (i % 16 == 0)
                dbgprintf("\n%08X :", static_cast<unsigned>(i));
            dbgprintf("%02X ", data[s][i]);
        }
        dbgprintf("\n");
    }
}

BBM_REGISTER(118, "Pantech Bad Block Management", BBMgr_PantechH9_Skip)
