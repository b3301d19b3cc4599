#include "bbm/schemes/skip_tables/BBMgr_Skip_MX31.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/codes/soft_hamming.h"

BBM_REGISTER(134, "Skip_MX31", BBMgr_Skip_MX31)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(const SchemeArgs& args, OwnMarkOffset) : SkipTableScheme(args) {}

BBMgr_Skip_MX31::BBMgr_Skip_MX31(const SchemeArgs& args) : BBMgr_Skip_MX31(args, OwnMarkOffset{})
{
    // The mark at spare word 48 of 2048-word pages.
    TakeMarkPlace({{1, 48}}, 2048, __LINE__, m_src_file);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31()
{
    DtorNote("BBMgr_Skip_MX31: dtor\n");
}

SkipTableScheme::u32 BBMgr_Skip_MX31::GetWordOutOfWorkspace(u32 offset) const
{
    return codes::Load32LE(m_pWorkSpace + offset);
}

void BBMgr_Skip_MX31::PutWordIntoWorkspace(u32 value, u32 offset)
{
    codes::Store32LE(m_pWorkSpace + offset, value);
}

void BBMgr_Skip_MX31::CompareWordOutOfWorkspace(u32 value, u32 offset)
{
    for (u32 i = 0; i < 4; ++i)
        if (m_pWorkSpace[offset + i] != u8(value >> (8 * i)))
            Raise(40, __LINE__, nullptr);
}

void BBMgr_Skip_MX31::LoadBootStructure(u32 pages)
{
    m_dwBootPages = pages;
    m_dwAreaBytes = pages * m_dwPageBytes;
    void* ws = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<u8*>(ws);
    if (!m_pWorkSpace || size < 5 * m_dwAreaBytes)
        Raise(545, __LINE__, "Work Space not large enough, check Database !!!");
    u8* p = m_pWorkSpace;
    const u32 got = m_api_p->ImageBufGet(m_dwPageBytes * m_pages_per_blk * (m_dev_blocks - 4), &p, m_dwAreaBytes);
    if (got < m_dwAreaBytes)
        RaiseF(552, __LINE__, "The image does not hold the boot structure of block %u.", unsigned(m_dev_blocks - 4));
    if (p != m_pWorkSpace)
        std::memmove(m_pWorkSpace, p, m_dwAreaBytes);
    CompareWordOutOfWorkspace(kSignature, 0);
}

void BBMgr_Skip_MX31::ReadEntries()
{
    for (u32 n = 0; n < kEntries; ++n) {
        const u32 pos = DataPos(96 + 48 * n);
        m_dwEntryFlag[n] = GetWordOutOfWorkspace(pos + 4);
        m_dwEntryBlock[n] = GetWordOutOfWorkspace(pos + 8);
        // The block indexes the socket maps.
        if (m_dwEntryFlag[n] != kFlagEmpty && m_dwEntryBlock[n] >= m_dev_blocks)
            RaiseF(553, __LINE__, "Boot structure entry %u names block %u beyond the device.", unsigned(n),
                   unsigned(m_dwEntryBlock[n]));
    }
}

void BBMgr_Skip_MX31::Initialize()
{
    BadBlockMgr::Initialize();
    const u32 D = m_dev_blocks, M = m_blk_bad_max;
    // The socket copies name the block of logical D - M - 4, below the data
    // part's spares and the four boot blocks: a limit ("BB: max allowed")
    // that leaves no such block is refused before it indexes the maps.
    if (D < M + 4)
        RaiseF(553, __LINE__, "Skip_MX31 needs more than %u blocks.", unsigned(M + 3));
    AllocMaps("No enough memory for m_dwBlockMap\n");
    for (u32 i = 0; i < D; ++i) {
        const bool off = i + M + 4 >= D && i + 4 < D;
        m_api_p->BlockEnableSet(1, i, off ? 0 : 1);
    }
    m_api_p->BlockEnableCommit();
    LoadBootStructure(8);
    ReadEntries();
}

void BBMgr_Skip_MX31::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_pWorkSpace)
        for (int s = 1; s <= 4; ++s)
            std::memcpy(Area(s), Area(0), m_dwAreaBytes);
}

void BBMgr_Skip_MX31::MapTwoEnded()
{
    ClearMaps();
    const u32 D = m_dev_blocks, M = m_blk_bad_max;
    for (u32 l = 0; l + M < D; ++l) {
        BBMgr_Skip::BlockNumTranslate(l, m_dwPhysBlk, 0);
        for (int s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = m_dwPhysBlk[s];
    }
    for (u32 l = D - 1; l + 4 >= D; --l)
        for (int s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = TopGoodBlock(s, l);
}

void BBMgr_Skip_MX31::PatchCommon(int s)
{
    const u32 base = u32(s + 1) * m_dwAreaBytes;
    const u32 first_free = m_dev_blocks - m_blk_bad_max - 4;
    PutWordIntoWorkspace(m_dwBlockMap[s][first_free], base + 52);
    PutWordIntoWorkspace(m_bad_blk_num[s], base + 68);
    for (u32 n = 0; n < kEntries; ++n)
        if (m_dwEntryFlag[n] != kFlagEmpty)
            PutWordIntoWorkspace(m_dwBlockMap[s][m_dwEntryBlock[n]], base + DataPos(96 + 48 * n) + 8);
}

int BBMgr_Skip_MX31::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    MapTwoEnded();
    const u32 sector = m_dwPageBytes / 4;
    for (int s = 0; s < 4; ++s) {
        PatchCommon(s);
        u8* area = Area(s + 1);
        for (u32 n = 0; n < 12 && (n + 1) * sector <= m_dwAreaBytes; ++n) {
            u8* sec = area + n * sector;
            const u32 c512 = softecc::make_ecc_512byte(sec);
            const u32 c3 = softecc::make_ecc_3byte(sec + 512);
            sec[518] = u8(c512);
            sec[519] = u8(c512 >> 8);
            sec[520] = u8(c512 >> 16);
            sec[521] = u8(c3);
            sec[522] = u8(c3 >> 8);
        }
    }
    return 0;
}

void BBMgr_Skip_MX31::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block + 4 >= m_dev_blocks && block < m_dev_blocks && page < m_dwBootPages && m_pWorkSpace) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = Area(s + 1) + page * m_dwPageBytes;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}
