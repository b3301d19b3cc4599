#include "bbm/schemes/skip_tables/BBMgr_Skip_MX51.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/skip_tables/imx51_bch.h"

BBM_REGISTER(177, "Skip_MX51", BBMgr_Skip_MX51)

namespace {
constexpr auto kReadOp = static_cast<AlgorithmTypes::DEV_OP_E>(6);
constexpr std::uint32_t kBadtEntries = 129;  // bytes 8 .. 523
}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(const SchemeArgs& args) : BBMgr_Skip_MX31(args, OwnMarkOffset{})
{
    m_dwSectorSkip = 26;  // 12 spare and 14 code bytes
    Debug("page pattern: %d + %d\n", int(m_dwMainBytes), int(m_dwSpareBytes));
    u32 offset = 0;
    if (m_api_p->SFValueGet("Bad Block Marker Offset", &offset) && (offset == 0 || offset == 2 || offset == 3)) {
        if (m_page_size != 4096)
            Raise(553, __LINE__, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = offset == 0 ? 0 : offset == 2 ? 96 : 183;
    }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51()
{
    DtorNote("BBMgr_Skip_MX51: dtor\n");
    for (auto& buf : m_pPageBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
    m_pSpecialBBmark = nullptr;
}

void BBMgr_Skip_MX51::CompareWordOutOfWorkspace(u32 value, u32 offset)
{
    for (u32 i = 0; i < 4; ++i)
        if (m_pWorkSpace[offset + i] != u8(value >> (8 * i))) {
            m_api_p->EvtLogPost("Wrong DPS Signature in data file");
            Debug("Wrong DPS Signature.\n");
            Raise(40, __LINE__, nullptr);
        }
}

void BBMgr_Skip_MX51::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_dwMainBytes != 4096 || m_dwSpareBytes != 224) {
        Debug("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        Raise(40, __LINE__, nullptr);
    }
    const u32 D = m_dev_blocks, M = m_blk_bad_max;
    // The socket copies name the block of logical D - M - 4.
    if (D < M + 8)
        RaiseF(553, __LINE__, "Skip_MX51 needs more than %u blocks.", unsigned(M + 7));
    AllocMaps("No enough memory for m_dwBlockMap\n");
    for (u32 i = 0; i < D; ++i) {
        if (i + M + 4 > D && i + 4 < D)
            m_api_p->BlockEnableSet(1, i, 0);
        else if (i + 4 > D)
            m_api_p->BlockEnableSet(1, i, 1);
    }
    m_api_p->BlockEnableCommit();
    LoadBootStructure(4);
    ReadEntries();
    m_dwBADTBlock = kNoBlock;
    for (u32 n = 1; n < kEntries; ++n)
        if (m_dwEntryBlock[n] == 0 && m_dwEntryBlock[n - 1] != 0)
            m_dwBADTBlock = m_dwEntryBlock[n - 1];
    if (!m_pSpecialBBmark)
        BuildMarkTemplate();
    for (auto& buf : m_pPageBuf) {
        if (!buf)
            buf = static_cast<u8*>(m_api_p->MemAlloc(m_dwPageBytes));
        if (!buf)
            Raise(553, __LINE__, "No Enough memory allocated\n");
    }
}

void BBMgr_Skip_MX51::BuildMarkTemplate()
{
    u32 valid = 0, offset = 0;
    m_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    u16 good = 0;
    u32 small_page = 0;
    if (m_dev_word_size == 1) {
        good = BBMARK_LOW_GOOD;
        small_page = 512;
    } else if (m_dev_word_size == 2) {
        good = BBMARK_WORD_GOOD;
        small_page = 256;
    } else {
        Raise(553, __LINE__, "device data width specified neither 16 nor 8!?");
    }
    if (valid && offset >= kMarkCodes - 1)
        RaiseF(553, __LINE__, "Bad Block Marker Offset %u lies beyond the bad block mark template.", unsigned(offset));
    u16* t = static_cast<u16*>(m_api_p->MemAlloc(2 * kMarkCodes));
    if (!t)
        Raise(553, __LINE__, "No Enough memory allocated\n");
    for (u32 i = 0; i < kMarkCodes; ++i)
        t[i] = BBMARK_IGNORE;
    t[kMarkCodes - 1] = BBMARK_END;
    t[0] = good;
    if (m_page_size == small_page)
        t[5] = good;
    if (valid)
        t[offset] = good;
    m_pSpecialBBmark = t;
}

int BBMgr_Skip_MX51::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapTwoEnded();
    m_failed = 0;
    m_badtReported = 0;
    const u32 D = m_dev_blocks, last_data = D - m_blk_bad_max - 4;
    for (int s = 0; s < 4; ++s) {
        // Logical D - M - 4 is programmed too: with M bad blocks below the
        // top it would meet the lowest boot block.
        if (m_dwBlockMap[s][last_data] >= m_dwBlockMap[s][D - 4]) {
            Log("Logical block %u falls on boot block %u on DUT%d \n", unsigned(last_data),
                unsigned(m_dwBlockMap[s][last_data]), 4 - s);
            m_failed = u8(m_failed | (1u << s));
            if (m_api_p->MisCompare(kReadOp, u8(1u << s), 0, 1) == 0)
                return 1;
        }
        PatchCommon(s);
        const u32 base = u32(s + 1) * m_dwAreaBytes;
        const u8 mark[4] = {0x02, 0x00, 0x00, 0xCB};
        std::memcpy(m_pWorkSpace + base + 40, mark, 4);
        PutWordIntoWorkspace(1, base + 56);
        PutWordIntoWorkspace(1, base + 60);
        u8* area = Area(s + 1);
        for (u32 k = 0; k < 2; ++k)
            imx51bch::Code14(area + kSector * k, area + kSector * k + 524);
    }
    return 0;
}

void BBMgr_Skip_MX51::BADTPages(u8* data[4])
{
    static const u8 signature[4] = {'B', 'A', 'D', 'T'};
    const u8* image = data[0];
    for (int s = 0; s < 4; ++s) {
        u8* buf = m_pPageBuf[s];
        std::memcpy(buf, image, m_dwPageBytes);
        data[s] = buf;
        if (m_bad_blk_num[s] == 0)
            continue;
        bool signed_ok = true;
        for (u32 i = 0; i < 4; ++i) {
            if (buf[i] == signature[i])
                continue;
            signed_ok = false;
            if (m_badtReported >> s & 1)
                continue;
            Log("BBT Signature is not correct in SKT%d", int(SocketNumChange(u32(s + 1))));
            if (m_api_p->MisCompare(kReadOp, u8(1u << s), 0, 1) == 0) {
                for (int k = 0; k < 4; ++k)
                    data[k] = nullptr;
                return;
            }
        }
        if (!signed_ok) {
            m_badtReported = u8(m_badtReported | (1u << s));
            data[s] = nullptr;  // not this socket's list
            continue;
        }
        codes::Store32LE(buf + 4, m_bad_blk_num[s]);
        for (u32 i = 0; i < m_bad_blk_num[s] && i < kBadtEntries; ++i)
            codes::Store32LE(buf + 8 + 4 * i, m_bad_blk_list[s][i].bad_block);
        imx51bch::Code14(buf, buf + 524);
    }
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u32 D = m_dev_blocks;
    if (m_pWorkSpace && block + 4 >= D && block < D && page < m_dwBootPages) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = Area(s + 1) + page * m_dwPageBytes;
    } else if (block == m_dwBADTBlock && block + 4 < D && page == 0) {
        mode = DATA_MODE_PER_DUT;
        BADTPages(data);
    }
    LeaveOut(m_failed, mode, data);
}
