#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBM_REGISTER(227, "Skip_SG_BBT", BBMgr_SG_BBT)

namespace sgbbt {

const std::uint8_t kPattern[4] = {'B', 'B', 'T', 0x00};
const bbt::Descriptor kTable{bbt::Signature{kPattern, kPattern, 4, 0, -1}, bbt::Cells{}, 0x00, bbt::Search{}};

}  // namespace sgbbt

namespace {
const char kWorkSpaceText[] = "Work Space not large enough, check Database !!!";
}

BBMgr_SG_BBT::BBMgr_SG_BBT(const SchemeArgs& args, bool check_geometry)
    : SkipTableScheme(args), m_pWorkSpace(nullptr), m_dwHardwareECC(0), m_szText{}
{
    m_dwBlockBytes = m_dwPageBytes * m_pages_per_blk;
    if (!check_geometry)
        return;
    if (m_page_size != 2048)
        Raise(553, __LINE__, "Not supported NAND GEOMETRY ");
    m_bbmark_offset = 48;
}

BBMgr_SG_BBT::~BBMgr_SG_BBT()
{
    DtorNote("BBMgr_SG_BBT: dtor\n");
}

void BBMgr_SG_BBT::ReadHardwareEcc()
{
    SFValueGetPrivate("Hardware ECC", &m_dwHardwareECC, __LINE__, m_src_file);
    std::snprintf(m_szText, sizeof m_szText, "ECC config for BBT %d \n", int(m_dwHardwareECC));
    m_api_p->EvtLogPost(m_szText);
}

void BBMgr_SG_BBT::CheckBitmapFits()
{
    // Two bits a block in the main area of one page.
    if (m_dev_blocks / 4 > m_dwMainBytes)
        RaiseF(553, __LINE__, "Bad block table does not fit one page: %u blocks, %u main bytes", unsigned(m_dev_blocks),
               unsigned(m_dwMainBytes));
}

void BBMgr_SG_BBT::EnableTableBlocks()
{
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockEnableSet(1, m_dev_blocks - 2, 1);
    m_api_p->BlockEnableCommit();
}

void BBMgr_SG_BBT::TakeWorkSpace(const char* prefix)
{
    void* ws = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<u8*>(ws);
    // Sixteen page images; the fixed minimum covers 2048 + 64-byte pages.
    const u32 need = 16 * m_dwPageBytes > kMinWorkSpace ? 16 * m_dwPageBytes : kMinWorkSpace;
    if (size < need || !m_pWorkSpace) {
        char text[200];
        std::snprintf(text, sizeof text, "%s%s", prefix, kWorkSpaceText);
        Raise(545, __LINE__, text);
    }
}

void BBMgr_SG_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    ReadHardwareEcc();
    CheckBitmapFits();
    AllocMaps("No enough memory for m_dwBlockMap\n");
    // The logical blocks between the data area and the tables have no
    // block of their own: programmed at their own numbers they would land
    // on the tables (moved down by bad top blocks) and on the last data
    // blocks (moved up by bad data blocks).
    for (u32 l = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; l + 2 < m_dev_blocks; ++l)
        m_api_p->BlockEnableSet(1, l, 0);
    EnableTableBlocks();
    TakeWorkSpace(m_szText);
}

void BBMgr_SG_BBT::ResetImages(u32 zeros)
{
    if (!m_pWorkSpace)
        return;
    for (int s = 0; s < 4; ++s)
        for (int copy = 0; copy < 2; ++copy) {
            u8* p = TablePage(s, copy * 2);
            std::memset(p, 0x00, zeros);
            std::memset(p + zeros, 0xFF, 2 * m_dwPageBytes - zeros);
        }
}

void BBMgr_SG_BBT::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    ResetImages(31);
}

void BBMgr_SG_BBT::PutWordIntoWorkspace(u32 value, u32 offset)
{
    codes::Store32LE(m_pWorkSpace + offset, value);
}

void BBMgr_SG_BBT::PlaceTableBlocks()
{
    for (u32 l : {m_dev_blocks - 1, m_dev_blocks - 2})
        for (int s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = TopGoodBlock(s, l);
}

void BBMgr_SG_BBT::BuildTable(int s, u32 length)
{
    const u32 area = u32(s) * 4 * m_dwPageBytes;
    for (u32 copy = 0; copy < 2; ++copy) {
        const u32 hdr = area + copy * 2 * m_dwPageBytes;
        bbt::PutHeader(sgbbt::kTable, m_pWorkSpace + hdr, copy == 0);
        PutWordIntoWorkspace(0, hdr + 4);
        PutWordIntoWorkspace(copy, hdr + 8);
        PutWordIntoWorkspace(length, hdr + 12);
        PutWordIntoWorkspace(m_bad_blk_num[s], hdr + 16);
    }
    // The bitmap page of each copy.
    u8* bitmaps[2] = {m_pWorkSpace + area + m_dwPageBytes, m_pWorkSpace + area + 3 * m_dwPageBytes};
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
        const u32 b = m_bad_blk_list[s][i].bad_block;
        if (b < m_dev_blocks)
            for (u8* bitmap : bitmaps)
                bbt::MarkBad(sgbbt::kTable.cells, bitmap, b);
    }
}

void BBMgr_SG_BBT::AddSoftwareCodes()
{
    for (int s = 0; s < 4; ++s)
        for (int image = 0; image < 4; ++image) {
            u8* p = TablePage(s, image);
            for (u32 k = 0; k < 8 && 256 * (k + 1) <= m_dwMainBytes && 2 * k + 1 < m_dwSpareBytes; ++k) {
                u16 code = 0;
                NAND_m_Ecc1Calculate(p + 256 * k, &code, 256);
                codes::Store16LE(p + m_dwMainBytes + 2 * k, code);
            }
        }
}

int BBMgr_SG_BBT::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    ClearMaps();
    for (u32 l = 0; l + m_blk_bad_max < m_dev_blocks; ++l) {
        BBMgr_Skip::BlockNumTranslate(l, m_dwPhysBlk, 0);
        for (int s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = m_dwPhysBlk[s];
    }
    PlaceTableBlocks();
    for (int s = 0; s < 4; ++s)
        BuildTable(s, 0x200);
    if (m_dwHardwareECC == 0)
        AddSoftwareCodes();
    return 0;
}

void BBMgr_SG_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block + 2 >= m_dev_blocks && block < m_dev_blocks && page < 2 && m_pWorkSpace) {
        mode = DATA_MODE_PER_DUT;
        const int copy = block == m_dev_blocks - 1 ? 0 : 1;
        for (int s = 0; s < 4; ++s)
            data[s] = TablePage(s, copy * 2 + int(page));
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_SG_BBT::NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 bytes)
{
    for (u32 chunk = 0; chunk + 256 <= bytes; chunk += 256) {
        // Column parities over the bit positions, line parities over the
        // byte index.
        unsigned col = 0;  // XOR of all bytes
        unsigned line[8] = {};
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned v = data[chunk + i];
            col ^= v;
            unsigned par = v;
            par ^= par >> 4;
            par ^= par >> 2;
            par ^= par >> 1;
            if (par & 1)
                for (unsigned n = 0; n < 8; ++n)
                    if (i & (1u << n))
                        line[n] ^= 1;
        }
        auto parity = [](unsigned v) {
            v ^= v >> 4;
            v ^= v >> 2;
            v ^= v >> 1;
            return v & 1u;
        };
        unsigned c = 0;
        c |= parity(col & 0xAA) << 0;  // j odd
        c |= parity(col & 0xCC) << 1;  // bit 1 of j set
        c |= parity(col & 0xF0) << 2;  // bit 2 of j set
        for (unsigned n = 0; n < 8; ++n)
            c |= line[n] << (3 + n);
        c |= parity(col & 0x55) << 12;  // j even
        c |= parity(col & 0x33) << 13;  // bit 1 of j clear
        unsigned top = 0;
        for (unsigned b = 1; b <= 10; ++b)
            top ^= (c >> b) & 1u;
        top ^= (c >> 13) & 1u;
        c |= top << 15;
        code[chunk / 256] = static_cast<u16>(c);
    }
}
