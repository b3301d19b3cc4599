#include "bbm/schemes/gbbm2/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/gbbm2/xsr_ecc.h"
#include "platform/dbgcon.h"

BBM_REGISTER(172, "XSR with ADI solution", BBMgr_ADI_XSR)

BBMgr_ADI_XSR::BBMgr_ADI_XSR(const SchemeArgs& args) : BBMgr_GBBM2_PIA_RFS121("BBMgr_ADI_XSR: dtor\n", args)
{
    m_layout.boot_blocks = BOOT_AREA_BLOCKS;
    m_trace_511 = true;
}

void BBMgr_ADI_XSR::InitializePartInfo()
{
    m_parts.Read(*this, XsrPartitions::COUNT_DEFINED, false);
}

void BBMgr_ADI_XSR::Initialize()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    InitializePartInfo();
    std::uint32_t unlocked = 0;
    ReadUnlockedAndBaseInit(unlocked);
    AllocatePages(true, true);
    TakeAreaSettings(ReadAreaSettings());
    m_UnlockedAreaStartBlk = unlocked;
    char line[120];
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(line);
    CheckXsrAreas();
    m_dwUserBlocks = m_img_blocks - m_usRBABlkAmount;
    CheckImageReachesSpecials();
    EnableXsrBlocks();
}

BBMgr_ADI_XSR::AreaSettings BBMgr_ADI_XSR::ReadAreaSettings()
{
    AreaSettings a;
    a.rba_start = Setting(m_spec_func_RBA_start, __LINE__);
    a.rba_blocks = Setting(m_spec_func_RBA_size, __LINE__);
    a.boot_code_blocks = Setting("BootCode SizeBlock", __LINE__);
    return a;
}

void BBMgr_ADI_XSR::TakeAreaSettings(const AreaSettings& a)
{
    m_usRBAStartNo = a.rba_start;
    m_usRBABlkAmount = a.rba_blocks;
    m_dwBootLoaderBlks = a.boot_code_blocks;
    char line[120];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u m_dwBootLoaderBlks = %u",
                  static_cast<unsigned>(m_usRBAStartNo), static_cast<unsigned>(m_usRBABlkAmount),
                  static_cast<unsigned>(m_dwBootLoaderBlks));
    m_api_p->EvtLogPost(line);
}

void BBMgr_ADI_XSR::CheckXsrAreas()
{
    const std::uint64_t rba_end = std::uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (rba_end > m_dev_blocks)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_UnlockedAreaStartBlk < BOOT_AREA_BLOCKS)
        Raise(553, __LINE__, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        Raise(553, __LINE__, "Start of second partition overlaps with RBA area");
    if (m_dwBootLoaderBlks >= BOOT_AREA_BLOCKS)
        Raise(553, __LINE__, "bootloader block size overlaps with XSR area");
    // The special blocks are addressed from the RBA start by the
    // translation and after the image blocks by the page supply: the two
    // agree only when the RBA ends the image.
    if (rba_end != m_img_blocks)
        Raise(553, __LINE__, "RBA area is not at the end of the image");
}

// Boot blocks behind the boot code and the RBA beyond the special blocks
// are not programmed.
void BBMgr_ADI_XSR::EnableXsrBlocks()
{
    for (std::uint32_t b = m_dwBootLoaderBlks; b < BOOT_AREA_BLOCKS; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (std::uint32_t b = m_usRBAStartNo; b < m_usRBAStartNo + 6; ++b)
        m_api_p->BlockEnableSet(1, b, 1);
    for (std::uint32_t b = m_usRBAStartNo + 6; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

int BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    for (int s = 0; s < 4; ++s) {
        std::uint32_t bad = 0;
        for (std::uint32_t i = 0; m_bad_blk_list[s] && i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block < BOOT_AREA_BLOCKS)
                ++bad;
        if (bad <= BOOT_AREA_BLOCKS - m_dwBootLoaderBlks)
            continue;
        // Good boot blocks missing for the boot code.
        const std::uint32_t short_by = bad - (BOOT_AREA_BLOCKS - m_dwBootLoaderBlks);
        char line[160];
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in BootLoader Area on the device need:%u "
                      "blocks of padding on DUT%d \n",
                      static_cast<unsigned>(short_by), s + 1);
        m_api_p->EvtLogPost(line);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
            r = 1;
    }
    if (r)
        return r;
    return PCBBufferGenerate();
}

void BBMgr_ADI_XSR::BlockNumTranslate(std::uint32_t log, std::uint32_t phys[4])
{
    if (log > NumBlocksProgGet())
        return Raise(40, __LINE__, nullptr);
    if (log < BOOT_AREA_BLOCKS) {
        // Boot code on the good blocks counted from block 0.
        for (int s = 0; s < 4; ++s) {
            const BB_LIST_ENTRY* list = m_bad_blk_list[s];
            std::uint32_t p = log;
            std::uint32_t lo = 0;
            for (;;) {
                std::uint32_t n = 0;
                for (std::uint32_t i = 0; list && i < m_bad_blk_num[s]; ++i) {
                    const std::uint32_t b = list[i].bad_block;
                    if (b >= lo && b <= p && b != 0)
                        ++n;
                }
                if (n == 0)
                    break;
                lo = p + 1;
                p += n;
            }
            phys[s] = p;
        }
        return;
    }
    if (log >= m_usRBAStartNo && log <= m_dev_blocks) {
        const std::uint32_t k = log - m_usRBAStartNo;
        if (k > 5)
            return Raise(40, __LINE__, nullptr);
        for (int s = 0; s < 4; ++s)
            phys[s] = m_layout.logical[k][s];
        return;
    }
    for (int s = 0; s < 4; ++s) {
        if (log >= m_dev_blocks)
            return Raise(553, __LINE__, "effective block number exceeds device size");
        phys[s] = Replacement(s, log);
    }
}

int BBMgr_ADI_XSR::GetECC(const std::uint8_t* data, std::uint8_t* ecc)
{
    AdiXsrEcc(data, ecc, m_dev_word_size == 1);
    return 0;
}

void BBMgr_ADI_XSR::LargeSpare(std::uint8_t* page, std::uint8_t* spare)
{
    std::memset(spare, 0xFF, 16);
    spare[5] = 0xFE;
    GetECC(page, spare + 8);
}

void BBMgr_ADI_XSR::BuildSocketPages(int s)
{
    static const char kSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
    const bool swap = SwapNeeded();
    auto finish = [&](std::uint8_t* page, std::uint8_t kind) {
        SetSpare(page, kind);
        if (swap)
            SwapPage(page);
    };
    BuildControlPage(m_pUPCBPage[s], "ULOCKPCH", m_second_UPCB_blk[s]);
    finish(m_pUPCBPage[s], KIND_UPCB);
    m_parts.WritePage(m_pPartPage[s], m_mainarea_sz_bytes, kSignature, 0x00010000, 0xFF, m_pPartEntry);
    finish(m_pPartPage[s], KIND_PART);
    BuildControlPage(m_pLPCBPage[s], "LOCKPCHD", m_second_LPCB_blk[s]);
    finish(m_pLPCBPage[s], KIND_LPCB);
    BuildMapPage(m_pUBMPPage[s], s, m_UnlockedAreaStartBlk, m_usRBAStartNo, 1);
    finish(m_pUBMPPage[s], KIND_UBMP);
    // Boot-area bad blocks are in no map.
    BuildMapPage(m_pLBMPPage[s], s, BOOT_AREA_BLOCKS, m_UnlockedAreaStartBlk, 1);
    finish(m_pLBMPPage[s], KIND_LBMP);
    // The shared header page, rewritten for each socket.
    static const std::uint8_t kHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    std::memcpy(m_pMapHeadPage, kHeader, sizeof kHeader);
    finish(m_pMapHeadPage, KIND_MAPHEAD);
}

std::uint8_t* BBMgr_ADI_XSR::MapSectorPage(int s, const std::uint8_t* map)
{
    const std::uint8_t* head = m_pMapHeadPage;
    const std::uint8_t* const sectors[4] = {map, map, head, head};
    const std::uint8_t* const chunks[4] = {map + 0x800, map + 0x800, head + 0x800, head + 0x800};
    return Assemble(s, sectors, chunks);
}
