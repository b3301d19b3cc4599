#include "bbm/schemes/partition/BBMgr_MBBS_MPF_BCH4.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/bch.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(249, "Multi bad block scheme multi partition style", BBMgr_MBBS_MPF_BCH4)

void BCH_4bits_m13(const std::uint8_t* data, std::uint8_t* ecc, int len, int ecclen)
{
    static const codes::GaloisField field(13, 0x2E91);
    static const codes::BchCode code(field, 4);
    static const codes::ParityLayout layout{true, codes::BitOrder::MsbFirst, false};

    if (ecclen > 0)
        std::memset(ecc, 0, size_t(ecclen));
    if (ecclen < 2)
        return;
    std::uint8_t parity[8];
    const size_t bytes = len > 0 ? size_t(len / 2 * 2) : 0;
    code.Encode(data, bytes, codes::BitOrder::MsbFirst, parity, sizeof parity, layout);
    size_t out = size_t(ecclen / 2 * 2);
    if (out > sizeof parity)
        out = sizeof parity;
    std::memcpy(ecc, parity, out);
}

namespace {
// The table: the signature behind the main area's four sectors and their
// codes (the version byte after it is the scheme's, counted up by each
// table written), the plain two-bit cells from byte 0 of the logical page.
// The table blocks from m_dwBBTLocation down are searched
// (BB_TableQueryPage).
constexpr bbt::Descriptor kTable{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, BBMgr_MBBS_MPF_BCH4::kSignatureAt, -1},
                                 bbt::Cells{}, 0x00, bbt::Search{}};
}  // namespace

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4()
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
    for (u32 s = 0; s < 4; ++s) {
        for (u8** page : {&m_pLogicPage[s], &m_pPhysPage[s]}) {
            if (*page) {
                m_api_p->MemFree(*page);
                *page = nullptr;
            }
        }
    }
    if (m_pbMustBeGood) {
        m_api_p->MemFree(m_pbMustBeGood);
        m_pbMustBeGood = nullptr;
    }
}

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Raise(553, __LINE__, "This BBM only support large page device.");
    if (m_dev_blocks > 4 * m_mainarea_sz_bytes)
        Raise(553, __LINE__, "BBTable format is wrong.");
    ReadPartitionSettings();
    ReadStrategyBound(0);
    m_api_p->BlockEnableCommit();
    ReadTableSettings();
    CheckLayout();
    ProgramDisablePass();
    ReadTableBlocks();
    AllocateMaps();
    AllocateBadBytes();
    AllocateTablePages();
    ReadGoodBlocks();
}

// The U-Boot partition's block groups, which its length must be a multiple
// of, and the version the first tables written start from.
void BBMgr_MBBS_MPF_BCH4::ReadTableSettings()
{
    m_api_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_dwUBootBlockGroup);
    if (m_dwUBootBlockGroup == 0)
        Raise(553, __LINE__, "MBBS BCH4: Blocks Group for U-Boot must not be 0.");
    if (m_dwPartLength[m_dwBBSPartition[0]] % m_dwUBootBlockGroup != 0)
        Raise(553, __LINE__, "U-Boot Size must be multiple of Blocks Group.");
    if (m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &m_dwBBTInitVersion) && m_dwBBTInitVersion != 0)
        m_bBBTResetVersion = 1;
}

// Where the tables are searched from and the blocks kept for them; the two
// top blocks, which take the tables, are programmed whatever the partitions
// say.
void BBMgr_MBBS_MPF_BCH4::ReadTableBlocks()
{
    m_api_p->SFValueGet("BB-Table location", &m_dwBBTLocation);
    m_api_p->SFValueGet("BB-Table reserved block number", &m_dwBBTReservedBlocks);
    if (m_dwBBTLocation >= m_dev_blocks || m_dwBBTReservedBlocks < 2 || m_dwBBTReservedBlocks - 1 > m_dwBBTLocation)
        Raise(553, __LINE__, "BB-Table location or reserved block number error.");

    char text[120];
    for (u32 j = 0; j < 2; ++j) {
        const u32 block = m_dev_blocks - 1 - j;
        if (m_api_p->BlockEnableGet(1, block)) {
            std::snprintf(text, sizeof text, "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                          int(block));
            m_api_p->EvtLogPost(text);
        }
        m_api_p->BlockEnableSet(1, block, 1);
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_MBBS_MPF_BCH4::AllocateTablePages()
{
    for (u32 s = 0; s < 4; ++s) {
        for (u8** page : {&m_pLogicPage[s], &m_pPhysPage[s]}) {
            if (*page)
                continue;
            *page = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
            if (!*page)
                Raise(545, __LINE__, "Not enough host memory for the bad block table pages.");
            std::memset(*page, 0xFF, m_page_sz_bytes);
        }
    }
}

// "Good Block <i> number", from 0 up to the first one missing: blocks that
// must be good; the first 20 are posted.
void BBMgr_MBBS_MPF_BCH4::ReadGoodBlocks()
{
    if (m_pbMustBeGood)
        m_api_p->MemFree(m_pbMustBeGood);
    m_pbMustBeGood = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
    if (!m_pbMustBeGood)
        Raise(545, __LINE__, "Not enough host memory for the good block list.");
    std::memset(m_pbMustBeGood, 0, m_dev_blocks);
    m_api_p->EvtLogPost("Good block information start");
    char name[48];
    char text[120];
    for (u32 i = 0; i < m_dev_blocks; ++i) {
        u32 v = 0;
        std::snprintf(name, sizeof name, "Good Block %u number", unsigned(i));
        if (!m_api_p->SFValueGet(name, &v))
            break;
        if (v >= m_dev_blocks)
            continue;
        m_pbMustBeGood[v] = 1;
        if (i < 20) {
            std::snprintf(text, sizeof text, "%d. block %d must be good", int(i), int(v));
            m_api_p->EvtLogPost(text);
        } else if (i == 20) {
            m_api_p->EvtLogPost("Only 20 items listed");
        }
    }
    m_api_p->EvtLogPost("Good block information end");
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    m_BBTExist = 0xF0;
    for (u32 s = 0; s < 4; ++s) {
        if (m_api_p->SocketStateGet(int(4 - s)) != 1)
            m_BBTExist |= u8(1u << s);
        for (u8* page : {m_pLogicPage[s], m_pPhysPage[s]}) {
            if (page)
                std::memset(page, 0xFF, m_page_sz_bytes);
        }
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page)
{
    block = int(m_dwBBTLocation) - index;
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int /*index*/, u16* cells[4])
{
    for (u32 s = 0; s < 4; ++s) {
        if ((m_BBTExist & (1u << s)) || !cells[s] || !m_pPhysPage[s] || !m_pLogicPage[s])
            continue;
        BBTable_Flexmemcpy(m_pPhysPage[s], reinterpret_cast<u8*>(cells[s]), 0, 0);
        ConvertPhysicalPageToLogicPage(m_pLogicPage[s], m_pPhysPage[s]);
        BBMgr_SwapEndian(m_pLogicPage[s], 0, nullptr, 0);
        if (bbt::HasEitherPattern(kTable, m_pLogicPage[s]))
            m_BBTExist |= u8(1u << s);
    }
    return (m_BBTExist & 0x0F) != 0x0F;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if ((m_BBTExist & 0x0F) != 0x0F)
        return false;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        bb_bytes[b] = 0;
    for (u32 s = 0; s < 4; ++s) {
        if (m_api_p->SocketStateGet(int(4 - s)) != 1)
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            if (bbt::IsBad(kTable.cells, m_pLogicPage[s], b))
                bb_bytes[b] |= u8(1u << s);
        }
    }
    return true;
}

int BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    u8 mask = 0;
    char text[80];
    for (u32 s = 0; s < 4; ++s) {
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_pbBadBlock[s][b] = 0;
        for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
            const u32 b = m_bad_blk_list[s][j].bad_block;
            if (b >= m_dev_blocks)
                continue;
            m_pbBadBlock[s][b] = 1;
            if (m_pbMustBeGood[b]) {
                std::snprintf(text, sizeof text, "Dut %d found bad block at %d", int(s), int(b));
                m_api_p->EvtLogPost(text);
                mask |= u8(1u << s);
                break;
            }
        }
    }
    if (mask && m_api_p->MisCompare(AlgorithmTypes::READ, mask, 0, 0xFF) == 0)
        return 1;
    MapBlocks();
    CreateBBT();
    return 0;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks()
{
    for (u32 s = 0; s < 4; ++s) {
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = mpf::kUnmapped;
        FillBadBytes(s);
        MapBlocks_Branch1(s, 0, m_dwBBSPartition[0]);
        MapSkip(s, m_dwBBSPartition[0] + 1);
        MapBlocks_BBT(s, m_dwBBTReservedBlocks);
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(u32 s, u32 first, u32 last)
{
    u32* map = m_dwBlockMap[s];
    const u32 G = m_dwUBootBlockGroup;
    for (u32 p = first; p <= last && p < 16; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 end = m_dwPartEnd[p];
        for (u32 g = m_dwPartStart[p]; g <= end && g < m_dev_blocks; g += G) {
            bool any = false;
            // The last group may reach past the partition's end, not past
            // the device's.
            for (u32 b = g; G && b < g + G && b < m_dev_blocks; ++b) {
                if (IsGood(s, b)) {
                    map[b] = b;
                    any = true;
                }
            }
            if (!any) {
                ReportOverflow(p, s);
                return;
            }
        }
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(u32 s, u32 count)
{
    u32 found = 0;
    for (u32 i = 0; i < count && found < 2 && i <= m_dwBBTLocation; ++i) {
        const u32 b = m_dwBBTLocation - i;
        if (IsGood(s, b)) {
            m_dwBlockMap[s][m_dev_blocks - 1 - found] = b;
            ++found;
        }
    }
    if (found == 0) {
        Log("Not enough blocks to store BBTable on SKT %d \n", int(SocketNumChange(s + 1)));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT()
{
    for (u32 s = 0; s < 4; ++s) {
        u8* logic = m_pLogicPage[s];
        logic[kVersionAt] = u8(logic[kVersionAt] + 1);
        if (!(m_BBTExist & (1u << s))) {
            std::memset(logic, 0xFF, m_page_sz_bytes);
            for (u32 b = 0; b < m_dev_blocks; ++b) {
                if (m_pbBadBlock[s][b])
                    bbt::MarkBad(kTable.cells, logic, b);
            }
        }
        if (m_bBBTResetVersion)
            logic[kVersionAt] = u8(m_dwBBTInitVersion);
    }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(u8* phys, const u8* logic)
{
    if (!phys || !logic)
        Raise(553, __LINE__, "ConvertLogicPageToPhysicalPage() Parameter error");
    for (u32 k = 0; k < 4; ++k) {
        std::memcpy(phys + 520 * k, logic + 512 * k, 512);
        std::memcpy(phys + 520 * k + 512, logic + 2048 + 8 * k, 8);
    }
    std::memcpy(phys + 2080, logic + 2048 + 32, m_spare_sz_bytes - 32);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(u8* logic, const u8* phys)
{
    if (!phys || !logic)
        Raise(553, __LINE__, "ConvertPhysicalPageToLogicPage() Parameter error");
    for (u32 k = 0; k < 4; ++k) {
        std::memcpy(logic + 512 * k, phys + 520 * k, 512);
        std::memcpy(logic + 2048 + 8 * k, phys + 520 * k + 512, 8);
    }
    std::memcpy(logic + 2048 + 32, phys + 2080, m_spare_sz_bytes - 32);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(logical, page, mode, data, window);
    // A socket out of the job (failed at power-up) takes no page: it keeps
    // the page of all sockets, so that the others can stream it.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        const u32 mapped = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : mpf::kUnmapped;
        const bool table = logical + 2 >= m_dev_blocks && logical < m_dev_blocks;
        if ((mapped == mpf::kUnmapped && (active & (1u << s))) || (table && page != 0)) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
            continue;
        }
        if (!table)
            continue;
        const u32 j = m_dev_blocks - 1 - logical;
        u8* logic = m_pLogicPage[s];
        bbt::PutHeader(kTable, logic, j == 0);
        for (u32 k = 0; k < 4; ++k)
            BCH_4bits_m13(logic + 512 * k, logic + 2048 + 8 * k, 512, 8);
        ConvertLogicPageToPhysicalPage(m_pPhysPage[s], logic);
        BBMgr_SwapEndian(m_pPhysPage[s], 0, nullptr, 0);
        data[s] = m_pPhysPage[s];
        mode = DATA_MODE_PER_DUT;
    }
}
