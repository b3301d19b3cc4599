/*
 * Programs boot pages and bad-block lists that differ per socket and reads such lists back.
 * PageDataGet takes the image page from the base class and patches logical blocks 0 and 1 with the
 * physical places of other blocks, and page 0 of blocks 2 and 3 with the list. For reading, block
 * 0 is analysed first to learn where each socket's list lies, then the four list blocks follow,
 * and BB_GetBadBlockInfo judges the combined result.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_BBT_with_7ByteECC.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(305, "Skip BBT With 7ByteECC", BBMgr_SkipWithBBT7ByteECC)

namespace {
// Byte offset of list entry i: 256 entries from byte 0, the rest from 528.
std::uint32_t EntryPos(std::uint32_t i)
{
    // Entry 255 ends at byte 511 and entry 256 starts at 528, which leaves out the bytes holding
    // the marker, the partner block's number and the first code. Entry 511 ends at byte 1039.
    return i < 256 ? 2 * i : 528 + 2 * (i - 256);
}
}  // namespace

BBMgr_SkipWithBBT7ByteECC::BBMgr_SkipWithBBT7ByteECC(const SchemeArgs& args) : SkipTableScheme(args)
{
    Debug("BBMgr_SkipWithBBT7ByteECC: Ctor\n");
}

BBMgr_SkipWithBBT7ByteECC::~BBMgr_SkipWithBBT7ByteECC()
{
    DtorNote("BBMgr_SkipWithBBT7ByteECC: dtor\n");
    for (int s = 0; s < 4; ++s) {
        if (m_pPageBuf[s])
            m_api_p->MemFree(m_pPageBuf[s]);
        if (m_pReadBuf[s])
            m_api_p->MemFree(m_pReadBuf[s]);
        m_pPageBuf[s] = nullptr;
        m_pReadBuf[s] = nullptr;
    }
    if (m_pBBInfo)
        m_api_p->MemFree(m_pBBInfo);
    m_pBBInfo = nullptr;
}

// Four correctable bits of 13 parity bits each make 52 bits, which fit in 7 bytes. Data above 520
// bytes is refused with -1 and the code is left unwritten.
int BBMgr_SkipWithBBT7ByteECC::ecc_caculator(const u8* data, u32 length, u8 code[kCodeBytes])
{
    if (length > 520)
        return -1;
    // t = 4 over GF(2^13), x^13 + x^4 + x^3 + x + 1.
    static const codes::BchCode bch(codes::BchCode::GeneratorFromMask(0x14523043AB86ABull));
    bch.Encode(data, length, codes::BitOrder::MsbFirst, code, kCodeBytes, codes::ParityLayout{});
    return 0;
}

void BBMgr_SkipWithBBT7ByteECC::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1)
        Raise(553, __LINE__, "Current only support 8 bit device.");
    if (m_page_size != 2048 || m_spare_sz != 64)
        Raise(553, __LINE__, "Current only support 2048+64 8bit.");
    // The boot pages hold row addresses of 64-page blocks; list entries
    // are 16-bit block numbers below the end mark 0xFFFF, 512 at most.
    if (m_pages_per_blk != 64 || m_dev_blocks >= 0xFFFF || m_blk_bad_max > kListEntries)
        Raise(553, __LINE__,
              "Skip BBT With 7ByteECC needs 64 pages a block, fewer than 65535 blocks and at most "
              "512 bad blocks.");
    if (!m_pBBInfo) {
        m_pBBInfo = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_pBBInfo)
            Raise(553, __LINE__, "Malloc is not successful.");
    }
    std::memset(m_pBBInfo, 0, m_dev_blocks);
    for (int s = 0; s < 4; ++s) {
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
        // Read buffers hold one 16-bit cell per page byte, hence twice the size.
        if (!m_pReadBuf[s])
            m_pReadBuf[s] = static_cast<u16*>(m_api_p->MemAlloc(2 * m_dev_page_sz_bytes));
        if (!m_pPageBuf[s] || !m_pReadBuf[s])
            Raise(553, __LINE__, "Malloc is not successful.\n");
        std::memset(m_pPageBuf[s], 0xFF, m_dev_page_sz_bytes);
        std::memset(m_pReadBuf[s], 0xFF, 2 * m_dev_page_sz_bytes);
    }
}

// The base call must come first because the patching starts from the image page it leaves in
// data[0]. Its mode is replaced: common data unless a page was made per socket.
void BBMgr_SkipWithBBT7ByteECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    bool per_dut = false;
    if (block <= 1)
        per_dut = CreateBootPage(block, page, data);
    else if (block <= 3 && page == 0)
        per_dut = CreateBBTablePage(block, data);
    if (per_dut)
        mode = DATA_MODE_PER_DUT;
}

bool BBMgr_SkipWithBBT7ByteECC::CreateBootPage(u32, u32 page, u8* data[4])
{
    u32 at1[4], at2[4], at3[4];
    BlockNumTranslate(1, at1);
    BlockNumTranslate(2, at2);
    BlockNumTranslate(3, at3);
    // Saved before the loop, since the first pass may overwrite data[0] with socket 0's own
    // buffer.
    u8* const image = data[0];
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_pPageBuf[s];
        std::memcpy(buf, image, m_dev_page_sz_bytes);
        if (page < 8) {
            // The first page address of the physical block behind logical block 1, stored low byte
            // first. Block 5 gives 320, or 0x140, so the bytes are 0x40, 0x01 and 0x00.
            const u32 row = at1[s] * 64;
            buf[514] = u8(row);
            buf[515] = u8(row >> 8);
            buf[516] = u8(row >> 16);
        }
        buf[517] = u8(at2[s]);
        // If the five address bytes already match, the image page is used with the code it
        // carries; otherwise bytes 0 to 519 are coded anew.
        buf[518] = u8(at3[s]);
        // Each page its own code: a block-1 page may differ from the
        // block-0 page of the same number.
        if (std::memcmp(buf + 514, image + 514, 5) != 0) {
            ecc_caculator(buf, 520, buf + 520);
            data[s] = buf;
        } else {
            data[s] = image;
        }
    }
    return true;
}

// Each list block names the physical place of the other one in bytes 514 and 515, so either leads
// to its partner. The end mark behind the last entry is not written here and comes from the
// image's own bytes.
bool BBMgr_SkipWithBBT7ByteECC::CreateBBTablePage(u32 block, u8* data[4])
{
    u32 other[4];
    BlockNumTranslate(block == 2 ? 3 : 2, other);
    u8* const image = data[0];
    std::vector<u32> list;
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_pPageBuf[s];
        std::memcpy(buf, image, m_dev_page_sz_bytes);
        codes::Store16LE(buf + 514, u16(other[s]));
        list.clear();
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            // Block 0 is left out of the list.
            if (b >= 1 && b < m_dev_blocks)
                list.push_back(b);
        }
        std::sort(list.begin(), list.end());
        for (u32 i = 0; i < list.size() && i < kListEntries; ++i)
            codes::Store16LE(buf + EntryPos(i), u16(list[i]));
        const bool changed = !list.empty() || std::memcmp(buf + 514, image + 514, 2) != 0;
        if (changed)
            ecc_caculator(buf, 520, buf + 520);
        // Entry 257 is the first to land behind byte 528, so the second code, over bytes 528 to
        // 1039, is needed only from there on.
        if (list.size() > 256)
            ecc_caculator(buf + 528, 512, buf + 1041);
        data[s] = changed ? buf : image;
    }
    return true;
}

// Query 0 reads block 0, and queries 1 to 4 read the list block of sockets 0 to 3. These depend on
// m_wBBTBlock, so query 0 must be analysed before query 1 is asked.
int BBMgr_SkipWithBBT7ByteECC::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index > 4)
        return 0;
    block = index == 0 ? 0 : m_wBBTBlock[index - 1];
    page = 0;
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    if (index < 0 || index > 4)
        return 0;
    if (index == 0) {
        // Block 0 names the list block in byte 517 when byte 512 reads 0xC9.
        for (int s = 0; s < 4; ++s) {
            // Block 2 is the default if block 0 has no marker or names a block outside the device.
            m_wBBTBlock[s] = 2;
            const u32 named = cells[s][517] & 0xFF;
            if ((cells[s][512] & 0xFF) == 0xC9 && named < m_dev_blocks)
                m_wBBTBlock[s] = u16(named);
        }
        return 1;
    }
    // Page `index` is socket index - 1's own list block.
    const int s = index - 1;
    // The sockets may keep their lists in different blocks, so only the cells of the socket this
    // query was made for are kept. The fourth one completes the set and starts the evaluation.
    std::memcpy(m_pReadBuf[s], cells[s], 2 * std::size_t(m_page_sz));
    return index < 4 ? 1 : BBT_PageAnalyzeResult();
}

int BBMgr_SkipWithBBT7ByteECC::BBT_PageAnalyzeResult()
{
    m_bFoundMask = 0;
    // The bad blocks of this set of devices only.
    std::memset(m_pBBInfo, 0, m_dev_blocks);
    const u16 active = ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        m_bFoundBBT[s] = 0;
        const u16* c = m_pReadBuf[s];
        // Inactive sockets and pages without the two marker bytes count as having no list.
        if (!(active >> s & 1) || (c[512] & 0xFF) != 0xBB || (c[513] & 0xFF) != 0xFF)
            continue;
        m_bFoundBBT[s] = 1;
        m_bFoundMask = u8(m_bFoundMask | (1u << s));
        for (u32 i = 0; i < kListEntries; ++i) {
            const u32 at = EntryPos(i);
            // Low byte first: cells 0x2C and 0x01 give block 300. An entry beyond the device ends
            // the list just as the end mark does.
            const u32 entry = (c[at] & 0xFFu) | (c[at + 1] & 0xFFu) << 8;
            if (entry == 0xFFFF || entry >= m_dev_blocks)
                break;
            // One bit per socket, so a byte of 5 means the block is bad on sockets 0 and 2.
            m_pBBInfo[entry] = u8(m_pBBInfo[entry] | (1u << s));
        }
    }
    return 1;
}

// No list at all gives false, and a list on every active socket gives true with the blocks copied
// out. A partial match raises an error, so new and programmed devices are not handled together.
bool BBMgr_SkipWithBBT7ByteECC::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (!m_bFoundMask)
        return false;
    if (m_bFoundMask == (ActiveDUTMaskGet() & 0xF)) {
        std::memcpy(bb_bytes, m_pBBInfo, m_dev_blocks);
        return true;
    }
    const char* text = "Can not put new device and programmed device together!\n";
    m_api_p->EvtLogPost(text);
    Raise(553, __LINE__, text);
}
