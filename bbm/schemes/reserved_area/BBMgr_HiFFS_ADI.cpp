// "ADI With HiFFS System": HiFFS map copies, boot area and map-page code.
#include "bbm/schemes/reserved_area/BBMgr_HiFFS_ADI.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/gbbm2/xsr_ecc.h"
#include "bbm/schemes/reserved_area/BBMgr_TD_HIFFS.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(163, "ADI With HiFFS System", BBMgr_ADI_HiFFS)

namespace {

constexpr std::uint32_t kSpareBytes = 16;  // spare bytes a map page defines
}  // namespace

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(const SchemeArgs& args) : BadBlockMgr(args)
{
    dbgprintf("BBMgr_ADI_HiFFS::ctor\n");
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS()
{
    for (int s = 0; s < 4; ++s) {
        for (u32** p : {&m_pdwMapEntry[s], &m_pdwBootBlkMap[s], &m_pdwMapBlk[s]}) {
            if (*p)
                m_api_p->MemFree(*p);
            *p = nullptr;
        }
        if (m_pMapPageBuf[s])
            m_api_p->MemFree(m_pMapPageBuf[s]);
        m_pMapPageBuf[s] = nullptr;
    }
    if (m_pFillPage)
        m_api_p->MemFree(m_pFillPage);
    m_pFillPage = nullptr;
    dbgprintf("BBMgr_ADI_HiFFS: dtor\n");
}

void* BBMgr_ADI_HiFFS::Take(u32 bytes)
{
    void* p = m_api_p->MemAlloc(bytes);
    if (!p)
        Raise(553, __LINE__, "No enough space for malloc map pages.");
    std::memset(p, 0xFF, bytes);
    return p;
}

BBMgr_ADI_HiFFS::u32 BBMgr_ADI_HiFFS::MapPagesPerCopy() const
{
    return (m_dwReservedBlks + hiffs::kEntries - 1) / hiffs::kEntries;
}

void BBMgr_ADI_HiFFS::Initialize()
{
    dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    TakeMapSettings(ReadMapSettings());
    for (auto& n : m_bad_blk_num)
        n = 0;
    AllocateBuffers();
    EnableBlocks();
}

BBMgr_ADI_HiFFS::MapSettings BBMgr_ADI_HiFFS::ReadMapSettings()
{
    MapSettings m;
    SFValueGetPrivate("HiFFS Version", &m.version, __LINE__, m_src_file);
    SFValueGetPrivate("BootCode SizeBlock", &m.boot_code_blocks, __LINE__, m_src_file);
    return m;
}

// The version is the number of map blocks (0 stands for 2); the boot area,
// the reserved area and at least one user block must fit the image's
// logical blocks.
void BBMgr_ADI_HiFFS::TakeMapSettings(const MapSettings& m)
{
    const u32 version = m.version == 0 ? 2 : m.version;
    if (m_dev_blocks < m_img_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (m.boot_code_blocks > m_dwBootAreaBlks)
        Raise(553, __LINE__, "BootCode SizeBlock exceeds the boot area of 8 blocks.");
    if (version >= m_img_blocks || m_blk_bad_max + version + m_dwBootAreaBlks >= m_img_blocks)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_mainarea_sz_bytes < 512 || m_spare_sz_bytes < kSpareBytes)
        Raise(553, __LINE__, "The HiFFS map page needs 512 main and 16 spare bytes a page.");
    MAP_TABLE_NUM_BLOCKS = version;
    m_dwBootCodeSizeBlock = m.boot_code_blocks;
    m_dwReservedBlks = m_blk_bad_max + MAP_TABLE_NUM_BLOCKS;
    if (MapPagesPerCopy() > m_pages_per_blk)
        Raise(553, __LINE__, "The HiFFS map does not fit in one block.");
    m_dwReservedStart = m_dev_blocks - m_dwReservedBlks;
    m_dwUserBlocks = m_img_blocks - m_dwReservedBlks;
}

// Each socket's map entries, boot block map, map blocks and map page, then
// the fill page.
void BBMgr_ADI_HiFFS::AllocateBuffers()
{
    for (int s = 0; s < 4; ++s) {
        if (!m_pdwMapEntry[s]) {
            m_pdwMapEntry[s] = static_cast<u32*>(Take(4 * m_dwReservedBlks));
            m_pdwBootBlkMap[s] = static_cast<u32*>(Take(4 * m_dwBootAreaBlks));
            m_pdwMapBlk[s] = static_cast<u32*>(Take(4 * MAP_TABLE_NUM_BLOCKS));
            m_pMapPageBuf[s] = static_cast<u8*>(Take(m_page_sz_bytes));
        }
    }
    if (!m_pFillPage)
        m_pFillPage = static_cast<u8*>(Take(m_page_sz_bytes));
}

// The boot area behind the boot code off; the map blocks behind the user
// blocks on.
void BBMgr_ADI_HiFFS::EnableBlocks()
{
    for (u32 b = m_dwBootCodeSizeBlock; b < m_dwBootAreaBlks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    for (u32 c = 0; c < MAP_TABLE_NUM_BLOCKS; ++c) {
        m_api_p->BlockEnableSet(1, m_dwUserBlocks + c, 1);
        m_api_p->BlockEnableSet(0, m_dwUserBlocks + c, 1);
        dbgprintf("%d block of Map Blocks sets enabled for program\n", int(m_dwUserBlocks + c));
    }
    m_api_p->BlockEnableCommit();
}

bool BBMgr_ADI_HiFFS::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

int BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0)
        return base;
    int result = 0;
    char line[160];
    for (int s = 0; s < 4; ++s) {
        const int dut = int(SocketNumChange(u32(s) + 1));
        const u32 n = m_bad_blk_num[s];
        u32 in_boot = 0;
        for (u32 i = 0; i < n; ++i)
            if (m_bad_blk_list[s][i].bad_block >= 1 && m_bad_blk_list[s][i].bad_block < m_dwBootAreaBlks)
                ++in_boot;
        if (n > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(n),
                          dut, int(m_blk_bad_max));
        } else if (in_boot > m_dwBootAreaBlks - m_dwBootCodeSizeBlock) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in boot partition on the device need:%d blocks of padding "
                          "on DUT%d \n",
                          int(m_dwBootAreaBlks - m_dwBootCodeSizeBlock), dut);
        } else {
            continue;
        }
        m_api_p->EvtLogPost(line);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, std::uint8_t(1u << s), 0, 1) == 0)
            result = 1;
    }
    if (result != 0)
        return result;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
    for (u32 i = 0; i < m_dwBootAreaBlks; ++i) {
        u32 phys[4];
        BlockNumTranslate_Skip(i, phys, 0);
        for (int s = 0; s < 4; ++s)
            m_pdwBootBlkMap[s][i] = phys[s];
    }
}

int BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    const u32 S = m_dwReservedStart, D = m_dev_blocks;
    for (int s = 0; s < 4; ++s) {
        u32* entry = m_pdwMapEntry[s];
        for (u32 i = 0; i < m_dwReservedBlks; ++i)
            entry[i] = hiffs::kFree;
        // Every bad block of the reserved area reads bad, whether or not a
        // search passes it, so that the file system never takes it as free.
        BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const u32 n = m_bad_blk_num[s];
        for (u32 i = 0; i < n; ++i) {
            list[i].repl_block = 0;
            if (list[i].bad_block >= S)
                entry[list[i].bad_block - S] = hiffs::kBad;
        }
        // The map copies: the lowest good blocks of the area.  The socket's
        // bad blocks number at most m_blk_bad_max, so the area holds them
        // and every replacement below without the two meeting.
        u32 block = S;
        for (u32 c = 0; c < MAP_TABLE_NUM_BLOCKS; ++c, ++block) {
            while (Listed(s, block))
                ++block;
            m_pdwMapBlk[s][c] = block;
            entry[block - S] = hiffs::kMapBlock;
        }
        // Replacements from the top down for the bad user blocks past the
        // boot area (the boot map skips those inside it).
        u32 repl = D;
        for (u32 i = 0; i < n; ++i) {
            const u32 bad = list[i].bad_block;
            if (bad < m_dwBootAreaBlks || bad >= S)
                continue;
            repl = hiffs::NextGoodBelow(list, n, repl);
            list[i].repl_block = repl;
            entry[repl - S] = bad;
        }
    }
    return 0;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < 4; ++s) {
        if (logical < m_dwBootAreaBlks) {
            phys[s] = m_pdwBootBlkMap[s][logical];
            continue;
        }
        if (logical >= m_dwUserBlocks && logical - m_dwUserBlocks < MAP_TABLE_NUM_BLOCKS) {
            phys[s] = m_pdwMapBlk[s][logical - m_dwUserBlocks];
            dbgprintf("map blk = %d, translated_block_nums = %d\n", int(logical), int(phys[s]));
            continue;
        }
        phys[s] = logical;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
            if (e.bad_block == logical && e.repl_block) {
                phys[s] = e.repl_block;
                dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", s, int(logical), int(phys[s]));
            }
        }
    }
}

BBMgr_ADI_HiFFS::u32 BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(u32 block, u32)
{
    return m_prog_spare || block >= m_dwUserBlocks ? m_page_size + m_spare_sz : m_page_size;
}

void BBMgr_ADI_HiFFS::MapPageSpare(const u8* main, u8* spare)
{
    std::memset(spare, 0xFF, kSpareBytes);
    AdiXsrEcc(main, spare + 8, true);
    // The code of spare bytes 2..7, which are always erased: its two
    // inverted parity bytes read FF FF and its count of zero bits is 0.
    spare[14] = 0x00;
}

void BBMgr_ADI_HiFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block < m_dwUserBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const u32 copy = block - m_dwUserBlocks;
    if (copy >= MAP_TABLE_NUM_BLOCKS)
        Raise(32, __LINE__, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    if (page * hiffs::kEntries >= m_dwReservedBlks) {
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pFillPage;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const u32 sequence = page + copy * MapPagesPerCopy();
    const u32 first = page * hiffs::kEntries;
    for (int s = 0; s < 4; ++s) {
        u8* p = m_pMapPageBuf[s];
        std::memset(p, 0xFF, m_page_sz_bytes);
        hiffs::BuildMapPage(p, sequence, page, m_pdwMapEntry[s] + first, m_dwReservedBlks - first);
        MapPageSpare(p, p + m_mainarea_sz_bytes);
        if (m_dev_word_size == 2 && m_api_p->ParamGet(8) == 0)
            codes::SwapPairs16(p, m_page_sz_bytes);
        data[s] = p;
    }
    dbgprintf("map blk = %d, dwSequence = %d\n", int(block), int(sequence));
}

BBMgr_ADI_HiFFS::u32 BBMgr_ADI_HiFFS::GetPreProgBlock(u32 index, u32 phys[4])
{
    const u32 logical = m_dwUserBlocks + index;
    BlockNumTranslate(logical, phys);
    return logical;
}
