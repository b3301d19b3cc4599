/*
 * Keeps a bad block table in the top blocks of each socket's device and builds its pages during
 * programming. Setup limits the device size, enables the blocks to be written and builds the mark
 * table; mapping then places the last partition's four table blocks below a run of bad top blocks.
 * BuildPage relies on the per-socket bad block lists being filled, and turns them into a header,
 * cells and ECC on page 0 of the two highest logical blocks. The remaining methods send read-back
 * diagnostics to the debug console.
 */
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX25_BBT.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

namespace {

constexpr std::uint32_t kTableBlocks = 4;
constexpr std::uint32_t kTemplateEntries = 64;

}  // namespace

void BBMgr_GMPF_NFC_IMX25_BBT::ReadSchemeSettings()
{
    m_dwBBTEnabled = 0;
    m_dwDbgLevel = 0;  // the diagnostics go to the debug console
}

// A table byte covers four blocks, so 2048 blocks fill 512 bytes and fit sector 0, while 4096
// blocks need 1024 bytes and both sectors. The page must hold as many whole sectors as the table
// uses, because BuildPage writes ECC behind each of them.
void BBMgr_GMPF_NFC_IMX25_BBT::CheckTableLayout()
{
    // Cells in the data of sectors 0 and 1: up to 4096 blocks.
    const u32 sectors = m_dev_blocks / 4 > 512 ? 2 : 1;
    if (m_dev_blocks / 4 > 2 * imxnfc::kSectorData || m_page_sz_bytes < sectors * imxnfc::kSectorBytes)
        Raise(ERR_SETUP, __LINE__, "The IMX25 bad block table describes devices of at most 4096 blocks.");
}

// Everything is disabled first, then the image blocks of all partitions but the last are enabled.
// The last partition holds the tables, so it gets its top blocks instead of its image length. The
// partition count must be at least 1, or L wraps.
void BBMgr_GMPF_NFC_IMX25_BBT::EnablePlan()
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        DisableProgram(b);
    const u32 L = m_dwPartCount - 1;
    for (u32 k = 0; k < L; ++k) {
        if (m_dwPartStart[k] == mpf::kUnused)
            continue;
        for (u32 n = 0; n < m_dwPartLength[k]; ++n)
            m_api_p->BlockEnableSet(1, m_dwPartStart[k] + n, 1);
    }
    // Counts down from the partition's end; with an end of 1023 this enables 1023 to 1020. The
    // second condition stops at block 0 when the partition ends below block 3.
    for (u32 n = 0; n < kTableBlocks && n <= m_dwPartEnd[L]; ++n)
        m_api_p->BlockEnableSet(1, m_dwPartEnd[L] - n, 1);
    m_api_p->BlockEnableCommit();
}

// The table has one entry per byte or word of the area tested for factory marks: ignored entries,
// up to two checked ones and an end code. An existing table is kept, so a second call changes
// nothing.
void BBMgr_GMPF_NFC_IMX25_BBT::BuildMarkTable()
{
    if (m_pSpecialBBmark)
        return;
    const u32 d = (m_page_size == 512 && m_dev_word_size == 1) ? 5 : 0;
    u32 v = d;
    m_api_p->SFValueGet("Bad Block Marker Offset", &v);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
    // The setting is a byte offset, while entries count device words: offset 6 is entry 6 on an
    // 8-bit device and entry 3 on a 16-bit one. Entry 63 is reserved for the end code, so 62 is
    // the highest usable entry.
    const u32 entry = m_dev_word_size == 1 ? v : v / 2;
    if (entry >= kTemplateEntries - 1) {
        char text[96];
        std::snprintf(text, sizeof text, "Bad Block Marker Offset %u is outside the mark table (63 entries).",
                      static_cast<unsigned>(v));
        Raise(ERR_SETUP, __LINE__, text);
    }
    u16* t = static_cast<u16*>(m_api_p->MemAlloc(2 * kTemplateEntries));
    if (!t)
        Raise(ERR_SETUP, __LINE__, "Malloc is not successful.");
    for (u32 k = 0; k < kTemplateEntries; ++k)
        t[k] = BBMARK_IGNORE;
    t[kTemplateEntries - 1] = BBMARK_END;
    const u16 code = m_dev_word_size == 1 ? BBMARK_LOW_GOOD : BBMARK_WORD_GOOD;
    // The default position stays checked even when the setting names another one; if both are the
    // same, the second store changes nothing.
    t[d] = code;
    t[entry] = code;
    m_pSpecialBBmark = t;
}

void BBMgr_GMPF_NFC_IMX25_BBT::ReportTableShort(u32 s, u32 j)
{
    const u32 bad = m_dwPartBadBlks[s][j];
    Log("Too many bad (%d) blocks in part %d on DUT%d", static_cast<int>(bad), static_cast<int>(j),
        static_cast<int>(SocketNumChange(s + 1)));
    // The socket is passed as a one-bit mask, so s = 2 gives 4.
    m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), bad, 0x4444);
}

void BBMgr_GMPF_NFC_IMX25_BBT::MapTablePartition(u32 s, u32 j)
{
    // The four table blocks from the device end down, each on the next
    // block not in the socket's run of bad top blocks.
    u32 b = m_dev_blocks - 1;
    u32 c = b;
    u32 top = m_bad_blk_num[s];
    u32 mapped = 0;
    if (b >= m_dwPartStart[j]) {
        for (; mapped < kTableBlocks;) {
            c = StepBelowBadRun(s, c, top);
            m_dwBlockMap[s][b] = c;
            if (c != b)
                dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", static_cast<int>(4 - s),
                          static_cast<int>(b), static_cast<int>(c));
            // Both numbers go down by one per pass, so b - c is the count of bad blocks stepped
            // over so far.
            if (b - c > kTableBlocks)
                ReportTableShort(s, j);
            ++mapped;
            // Leaves before either number can wrap below 0 or b can drop out of the partition; the
            // check after the loop then reports a partition too small for four blocks.
            if (b == 0 || c == 0 || b - 1 < m_dwPartStart[j])
                break;
            --b;
            --c;
        }
    }
    if (mapped < kTableBlocks)
        ReportTableShort(s, j);
}

void BBMgr_GMPF_NFC_IMX25_BBT::ComputeNFC_ECC_IMX25(const u8* page, u8* ecc, u32 offset)
{
    imxnfc::SectorEcc(page + offset, ecc);
    dbgprintf("ECC : ");
    for (u32 k = 0; k < imxnfc::kEccBytes; ++k)
        dbgprintf("%2X ", ecc[k]);
    dbgprintf("\n");
}

// Blocks other than the top two take the base class's page, the same for all sockets. In the table
// blocks, pages after 0 are sent as FillPageBufs leaves them, and page 0 differs per socket
// because each device has its own bad blocks.
void BBMgr_GMPF_NFC_IMX25_BBT::BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_ALL_DUTS;
        return;
    }
    FillPageBufs();
    for (u32 d = 0; d < 4; ++d)
        data[d] = m_pPageBuf[d];
    if (page != 0) {
        mode = DATA_MODE_ALL_DUTS;
        return;
    }
    dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
              static_cast<int>(m_page_sz_bytes));
    mode = DATA_MODE_PER_DUT;
    const bool main = block == m_dev_blocks - 1;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if (!(active & (1u << d)))
            continue;
        u8* p = m_pPageBuf[d];
        bbt::PutHeader(Table(), p, main);
        u8 ecc[imxnfc::kEccBytes];
        ComputeNFC_ECC_IMX25(p, ecc, 0);
        // With just the header in the page, the sector's ECC is a known constant, which tests the
        // encoder before it is used. This has to precede MarkListed, as any bad block cell in the
        // sector would change the result.
        const u8* known = main ? bbt::kMainSigEcc : bbt::kMirrorSigEcc;
        for (u32 k = 0; k < imxnfc::kEccBytes; ++k) {
            if (ecc[k] != known[k]) {
                Log("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k), known[k], ecc[k]);
                Raise(ERR_OPERATION, __LINE__, "Bbt0 Signature has wrong ECC value.");
            }
        }
        bbt::MarkListed(Table().cells, p, m_bad_blk_list[d], m_bad_blk_num[d], [&](u32 b, u32 at) {
            dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", static_cast<unsigned>(4 - d),
                      main ? 1u : 2u, static_cast<int>(b), static_cast<unsigned>(at), p[at],
                      static_cast<unsigned>(b % 4));
        });
        // The swap comes before the final ECC, so the code covers the bytes in the order they are
        // programmed.
        if (m_dev_word_size == 2)
            SwapEndianBuff(p, m_page_sz_bytes);
        ComputeNFC_ECC_IMX25(p, p + imxnfc::kEccOffset, 0);
        // Sector 1 carries cells only above 2048 blocks; on smaller devices its ECC area is left
        // alone.
        if (m_dev_blocks / 4 > 512)
            ComputeNFC_ECC_IMX25(p, p + imxnfc::kSectorBytes + imxnfc::kEccOffset, imxnfc::kSectorBytes);
    }
    dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), static_cast<int>(page),
              data[0][512], data[0][513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::OwnBlockMarked(u32 d, int block, int index, u32)
{
    // Socket numbers in the messages run opposite to the index: d = 0 is printed as 4.
    dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", static_cast<int>(4 - d),
              block, index);
    SetTableBlockEnable(static_cast<u32>(block), 1);
}

void BBMgr_GMPF_NFC_IMX25_BBT::NotePage(u32 d, int block, int index, u16 active)
{
    const u8* p = m_pPageBuf[d];
    dbgprintf("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n", static_cast<int>(d),
              block, index, static_cast<unsigned>(m_page_size), active, static_cast<unsigned>(d), p[512], p[513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::NoteFound(u32 d, int block, int index)
{
    dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", static_cast<int>(4 - d), block, index);
}

BBM_REGISTER(252, "Generic MPF NFC IMX25 BBT", BBMgr_GMPF_NFC_IMX25_BBT)
