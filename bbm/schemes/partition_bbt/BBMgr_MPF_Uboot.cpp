#include "bbm/schemes/partition_bbt/BBMgr_MPF_Uboot.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"

namespace {

constexpr std::uint32_t kData = 2048;    // linear layout: data bytes
constexpr std::uint32_t kChunk = 16;     // spare bytes per 512-byte sector
constexpr std::uint32_t kLinear = 2112;  // data and the four spare chunks

// The table: "Bbt0"/"1tbB", version 1 and two erased bytes at the data end,
// plain two-bit cells from page byte 0 (the spare byte behind the header
// takes the sector's check bytes).
constexpr bbt::Descriptor kTable{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, kData, kData + 4, 2}, bbt::Cells{}, 0x01,
                                 bbt::Search{}};

// Check bytes of one sector into spare[7..15].
void calc_ecc(const std::uint8_t* sector, std::uint8_t* spare)
{
    imxnfc::SectorEcc(sector, spare + 7);
}

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(const SchemeArgs& args)
    : BBMgr_GenericMPF(args), m_P((m_page_size + m_spare_sz) * m_dev_width / 8), m_D(m_page_size * m_dev_width / 8),
      m_pBlankPage(nullptr), m_pTablePage{}, m_pCmpData(nullptr), m_pCmpMask(nullptr), m_pBBInfo(nullptr)
{
    m_pBlankPage = new (std::nothrow) u8[m_P];
    for (auto& p : m_pTablePage)
        p = new (std::nothrow) u8[m_P];
    m_pCmpData = new (std::nothrow) u16[m_P];
    m_pCmpMask = new (std::nothrow) u16[m_P];
    m_pBBInfo = new (std::nothrow) u8[m_dev_blocks]();
    if (!m_pCmpData || !m_pCmpMask || !m_pBBInfo || !m_pBlankPage || !m_pTablePage[0] || !m_pTablePage[1] ||
        !m_pTablePage[2] || !m_pTablePage[3])
        Raise(ERR_SETUP, __LINE__, "Not Enough Available memory.", nullptr);
    std::memset(m_pBlankPage, 0xFF, m_P);
    for (u32 i = 0; i < m_P; ++i) {
        m_pCmpData[i] = 0x00FF;
        m_pCmpMask[i] = (i == 512 || i == 517 || i == 2048) ? 0x0000 : 0x00FF;
    }
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot()
{
    delete[] m_pBlankPage;
    for (auto* p : m_pTablePage)
        delete[] p;
    delete[] m_pCmpData;
    delete[] m_pCmpMask;
    delete[] m_pBBInfo;
}

void BBMgr_MPF_Uboot::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    if (m_dev_blocks / 4 > m_D)
        Raise(ERR_SETUP, __LINE__, "Bad block manager does not support creating tables larger than 1 page.", nullptr);
    // The sector layout and the page check are those of 2048-byte pages
    // with at least 64 spare bytes.
    if (m_D != kData || m_P < kLinear + 1)
        Raise(ERR_SETUP, __LINE__, "Multiple Partition Uboot tables need pages of 2048 data bytes.");
    m_api_p->BlockEnableSet(1, m_dev_blocks - 2, 1);
    m_api_p->BlockEnableCommit();
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockEnableCommit();
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical < m_dev_blocks - 2) {
        BBMgr_GenericMPF::BlockNumTranslate(logical, phys);
        return;
    }
    for (u32 s = 0; s < 4; ++s)
        phys[s] = logical;
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block < m_dev_blocks - 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
    for (u32 s = 0; s < 4; ++s)
        InsertECCInPage(data[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8** data)
{
    mode = DATA_MODE_ALL_DUTS;
    data[0] = m_pBlankPage;
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8** data)
{
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < 4; ++s) {
        GenerateBBTable(type, m_pTablePage[s], m_bad_blk_list[s], static_cast<int>(m_bad_blk_num[s]));
        data[s] = m_pTablePage[s];
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, u8* page, BadBlkTable* list, int count)
{
    std::memset(page, 0xFF, m_P);
    if (type == 1 || type == 2)
        bbt::PutHeader(kTable, page, type == 1);
    bbt::MarkListed(kTable.cells, page, list, static_cast<u32>(count));
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page)
{
    for (int k = 0; k < static_cast<int>(m_D / 512); ++k) {
        u8 sub[imxnfc::kSectorBytes];
        u8 ecc[kChunk];
        PopulateSubPageBuffer(k, page, sub);
        calc_ecc(sub, ecc);
        CopyECCToPageBuffer(k, page, ecc);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int k, u8* page, u8* sub)
{
    std::memcpy(sub, page + 512 * k, 512);
    std::memcpy(sub + 512, page + m_D + kChunk * k, 7);
    std::memset(sub + 519, 0xFF, imxnfc::kSectorBytes - 519);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int k, u8* page, u8* ecc)
{
    std::memcpy(page + m_D + kChunk * k + 7, ecc + 7, 9);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page)
{
    // From the top down, so that no sector overwrites data not yet moved.
    u8 spare[4 * kChunk];
    std::memcpy(spare, page + kData, sizeof spare);
    for (int k = 3; k >= 0; --k) {
        std::memmove(page + imxnfc::kSectorBytes * k, page + 512 * k, 512);
        std::memcpy(page + imxnfc::kSectorBytes * k + 512, spare + kChunk * k, kChunk);
    }
}

int BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    const int result = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (u32 s = 0; s < 4; ++s) {
        for (u32 k = 0; k < m_bad_blk_num[s]; ++k) {
            const u32 b = m_bad_blk_list[s][k].bad_block;
            if (b < m_dev_blocks - 4)
                continue;
            Log("Device failed due to bad block in table area: skt:%d blkNum:%d", static_cast<int>(s),
                static_cast<int>(b));
            m_api_p->MisCompare(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<u8>(1u << s), 0, 0);
            break;
        }
    }
    return result;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark()
{
    std::memset(m_pBBInfo, 0, m_dev_blocks);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, u16* cmp_data, u16* cmp_mask)
{
    page = index;
    std::memcpy(cmp_data, m_pCmpData, 2 * m_P);
    std::memcpy(cmp_mask, m_pCmpMask, 2 * m_P);
    return 1;
}

BBMARK_RESULT BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    const u16 v = static_cast<u16>(result[512] & result[517] & result[2048]);
    if (v && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
        m_pBBInfo[block] = static_cast<u8>(v & 0xFF);
    return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (bb_bytes)
        std::memcpy(bb_bytes, m_pBBInfo, m_dev_blocks);
    return true;
}

BBM_REGISTER(184, "Multiple Partition Uboot", BBMgr_MPF_Uboot)
