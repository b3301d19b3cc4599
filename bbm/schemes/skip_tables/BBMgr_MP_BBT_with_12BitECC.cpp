#include "bbm/schemes/skip_tables/BBMgr_MP_BBT_with_12BitECC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/gf.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(302, "MP BBT with 12BitECC", BBMgr_MP_BBT_with_12BitECC)

namespace {
constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
constexpr auto kReadOp = static_cast<AlgorithmTypes::DEV_OP_E>(6);
}  // namespace

BBMgr_MP_BBT_with_12BitECC::BBMgr_MP_BBT_with_12BitECC(const SchemeArgs& args) : SkipTableScheme(args)
{
    Debug("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
}

BBMgr_MP_BBT_with_12BitECC::~BBMgr_MP_BBT_with_12BitECC()
{
    DtorNote("BBMgr_MP_BBT_with_12BitECC: dtor\n");
    delete[] m_pBBInfo;
    delete[] m_part_p;
    for (int s = 0; s < 4; ++s) {
        if (m_bBBTPageBuff[s])
            m_api_p->MemFree(m_bBBTPageBuff[s]);
        if (m_BB_RP_Table[s])
            m_api_p->MemFree(m_BB_RP_Table[s]);
        m_bBBTPageBuff[s] = nullptr;
        m_BB_RP_Table[s] = nullptr;
    }
}

void BBMgr_MP_BBT_with_12BitECC::SectorCode(const u8* sector, u8 code[kCodeBytes])
{
    static const codes::BchCode bch(codes::GaloisField(13, 0x201B), 12);
    codes::BchCode::State st;
    bch.Update(st, sector, kSectorData + 6, codes::BitOrder::MsbFirst);
    bch.Pack(st, code, kCodeBytes, codes::ParityLayout{});
}

void BBMgr_MP_BBT_with_12BitECC::Initialize()
{
    BadBlockMgr::Initialize();
    // The geometry first, so that a refused device takes nothing.
    CheckGeometry();
    m_dwPoolSize = m_dev_blocks - NumBlocksProgGet();
    AllocateBuffers();
    Debug("BBMARKPOS1 = %d\n", int(kMarkPos1));
    Debug("BBMARKPOS2 = %d\n", int(kMarkPos2));
    ReadPartitions();
    EnableBlocks();
}

void BBMgr_MP_BBT_with_12BitECC::CheckGeometry()
{
    if (m_dev_word_size != 1)
        Raise(553, __LINE__, "Current only support 8 bit device.");
    if (m_page_size != 2048 || m_spare_sz != 128)
        Raise(553, __LINE__, "Current only support 2048+128 8bit.");
    if (m_dev_blocks > 4096)
        Raise(553, __LINE__, "Unsupport dev_block.currently only support <= 4096: page buff should change in SW");
}

// The blocks' bad-block bytes, the maps, and each socket's table page and
// replacement table of the pool.
void BBMgr_MP_BBT_with_12BitECC::AllocateBuffers()
{
    if (!m_pBBInfo) {
        m_pBBInfo = new (std::nothrow) u8[m_dev_blocks];
        if (!m_pBBInfo)
            Raise(553, __LINE__, "Not Enough Available Memory.");
        std::memset(m_pBBInfo, 0, m_dev_blocks);
    }
    AllocMaps("No engoht memory for m_dwBlockMap\n");
    for (int s = 0; s < 4; ++s) {
        if (!m_bBBTPageBuff[s]) {
            m_bBBTPageBuff[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
            if (!m_bBBTPageBuff[s])
                Raise(545, __LINE__, "No engoht memory for m_bBBTPageBuff\n");
        }
        if (!m_BB_RP_Table[s]) {
            m_BB_RP_Table[s] = static_cast<u32*>(m_api_p->MemAlloc(4 * (m_dwPoolSize ? m_dwPoolSize : 1)));
            if (!m_BB_RP_Table[s])
                Raise(545, __LINE__, "No engoht memory for m_BB_RP_Table\n");
        }
    }
}

// Program enables: the blocks after each partition's data are off, the two
// table blocks on.
void BBMgr_MP_BBT_with_12BitECC::EnableBlocks()
{
    for (u32 j = m_dwPartNum - 1; j >= 1; --j) {
        const Partition& p = m_part_p[j];
        if (p.Start == kUnused)
            continue;
        for (u32 b = p.Start + p.Length; b < p.End; ++b)
            if (m_api_p->BlockEnableGet(1, b))
                m_api_p->BlockEnableSet(1, b, 0);
        m_api_p->BlockEnableCommit();
    }
    for (u32 b = 1; b <= 2; ++b)
        if (!m_api_p->BlockEnableGet(1, b))
            m_api_p->BlockEnableSet(1, b, 1);
    m_api_p->BlockEnableCommit();
}

void BBMgr_MP_BBT_with_12BitECC::ReadPartitions()
{
    u32 n = 0;
    SFValueGetPrivate("MP BBT Totoal Partition:", &n, __LINE__, m_src_file);
    // Records 0 and n - 1 are never read; the layout uses records 2 and 3.
    if (n < 5 || n - 2 > m_dev_blocks)
        RaiseF(553, __LINE__, "MP BBT Totoal Partition: %u is outside 5 .. %u.", unsigned(n),
               unsigned(m_dev_blocks + 2));
    if (n != m_dwPartNum) {
        delete[] m_part_p;
        m_dwPartNum = 0;
        m_part_p = new (std::nothrow) Partition[n];
        if (!m_part_p)
            Raise(553, __LINE__, "Not Enough Available Memory. for m_part_p");
        m_dwPartNum = n;
    }
    std::memset(m_part_p, 0xFF, sizeof(Partition) * n);
    char name[64];
    for (u32 j = 1; j + 1 < n; ++j) {
        Partition& p = m_part_p[j];
        const unsigned number = unsigned(j + 1);
        std::snprintf(name, sizeof name, "MP BBT Partition %u Attribute", number);
        SFValueGetPrivate(name, &p.Attribute, __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "MP BBT Partition %u Start", number);
        SFValueGetPrivate(name, &p.Start, __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "MP BBT Partition %u End", number);
        SFValueGetPrivate(name, &p.End, __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "MP BBT Partition %u Length", number);
        SFValueGetPrivate(name, &p.Length, __LINE__, m_src_file);
        if (p.Start != kUnused && (p.Start > p.End || p.End > m_dev_blocks || p.Length > p.End - p.Start))
            RaiseF(553, __LINE__, "MP BBT Partition %u exceeds device size: Start %u, End %u, Length %u.", number,
                   unsigned(p.Start), unsigned(p.End), unsigned(p.Length));
    }
    const Partition &p3 = m_part_p[2], &p4 = m_part_p[3];
    for (u32 j : {2u, 3u})
        if (m_part_p[j].Start == kUnused || m_part_p[j].End > NumBlocksProgGet())
            RaiseF(553, __LINE__, "MP BBT Partition %u must be used and end below the replacement pool at block %u.",
                   unsigned(j + 1), unsigned(NumBlocksProgGet()));
    // Partition 3 is mapped from block 0 to its end.
    if (p4.Start < p3.End)
        Raise(553, __LINE__, "MP BBT Partition 4 overlaps partition 3.");
}

int BBMgr_MP_BBT_with_12BitECC::BB_InitialHandleBBMark()
{
    if (m_pBBInfo)
        std::memset(m_pBBInfo, 0, m_dev_blocks);
    m_bTableFound = 1;
    return 1;
}

int BBMgr_MP_BBT_with_12BitECC::BB_MarkQueryPage(int index, int block, int& page, u16* cmp_data, u16* cmp_mask)
{
    page = index;
    for (u32 i = 0; i < m_page_sz; ++i) {
        cmp_data[i] = 0xFFFF;
        cmp_mask[i] = 0xFFFF;
    }
    if (TablePageCheck(block, index)) {
        cmp_data[kMarkPos1] = cmp_data[kMarkPos2] = 0xBB;
        cmp_mask[kMarkPos1] = cmp_mask[kMarkPos2] = 0xFF00;
    } else {
        cmp_data[kMarkPos1] = 0x00;
        cmp_mask[kMarkPos1] = 0xFF00;
    }
    return 1;
}

BBMARK_RESULT BBMgr_MP_BBT_with_12BitECC::BB_MarkAnalyzePageResult(int index, int block, u16* result)
{
    const u16 active = ActiveDUTMaskGet() & 0xF;
    // A result bit is set where the socket's byte differed from the compare value.
    const bool table = TablePageCheck(block, index);
    const u16 bad = table ? u16(active & (result[kMarkPos1] | result[kMarkPos2])) : u16(active & ~result[kMarkPos1]);
    if (bad) {
        Debug("pageidx = 0x%X, blkcnt = 0x%X, bb_val = 0x%X\n", unsigned(index), unsigned(block), unsigned(bad));
        if (m_pBBInfo && block >= 0 && u32(block) < m_dev_blocks)
            m_pBBInfo[block] |= u8(bad);
        if (table)
            m_bTableFound = 0;
    }
    return 0;
}

bool BBMgr_MP_BBT_with_12BitECC::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (m_bTableFound != 1 || !m_pBBInfo) {
        // With "bad block detection" 1 the device algorithm has no other
        // source of the bad blocks: a device without the table (a fresh one)
        // cannot be served, and says so rather than fail the scan unnamed.
        u32 detection = 0;
        m_api_p->SFValueGet("bad block detection", &detection);
        if (detection == 1 && m_pBBInfo)
            Raise(553, __LINE__,
                  "No bad block table on the devices (0xBB 0xBB at bytes 512 and 513 of page 0 of blocks 1 and 2): "
                  "\"bad block detection\" = 1 serves devices programmed before only; fresh devices need 0.");
        return false;
    }
    std::memcpy(bb_bytes, m_pBBInfo, m_dev_blocks);
    return true;
}

void BBMgr_MP_BBT_with_12BitECC::FailSocket(int s)
{
    m_failed = u8(m_failed | (1u << s));
}

bool BBMgr_MP_BBT_with_12BitECC::MakeBRTable(int s)
{
    u32* pool = m_BB_RP_Table[s];
    u32 n = 0;
    if (m_bad_blk_num[s] <= m_dwPoolSize)
        for (s64 b = s64(m_dev_blocks) - 1; b >= 0 && n < m_dwPoolSize; --b)
            if (!Listed(s, u32(b)))
                pool[n++] = u32(b);
    if (n == m_dwPoolSize) {
        m_poolFilled = u8(m_poolFilled | (1u << s));
        return true;
    }
    Log("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(m_bad_blk_num[s]), 4 - s,
        int(m_dwPoolSize));
    m_api_p->MisCompare(kReadOp, u8(1u << s), 0, 1);
    return false;
}

SkipTableScheme::u8 BBMgr_MP_BBT_with_12BitECC::MapBlock()
{
    const Partition &p3 = m_part_p[2], &p4 = m_part_p[3];
    const u32 D = m_dev_blocks;
    u8 mask = 0;
    for (int s = 0; s < 4; ++s) {
        ClearMap(s);
        u32* map = m_dwBlockMap[s];
        // Skip part: logical 0 .. E3 - 1 from block 0 upward; each of the
        // pairs (7, 8) .. (13, 14) moves up to the first two good blocks
        // in a row.
        u32 c = 0;
        for (u32 k = 0; k < p3.End; ++k) {
            while (c < D && Listed(s, c))
                ++c;
            if (c >= D)
                break;
            map[k] = c;
            if (k % 2 == 1 && k >= 7 && k <= 13 && c + 1 < D && Listed(s, c + 1))
                for (u32 m = 0; m < p3.End && c + m + 3 < D; ++m)
                    if (!Listed(s, c + m + 2) && !Listed(s, c + m + 3)) {
                        map[k] = c + m + 2;
                        break;
                    }
            c = map[k] + 1;
        }
        // Partition 3 has room when its last data block lands inside it.
        const bool short3 = p3.Length && map[p3.Start + p3.Length - 1] >= p3.End;
        const bool short4 = ListedIn(s, p4.Start, s64(p4.Start) + p4.Length - 1) > m_dwPoolSize;
        if (short3 || short4) {
            Log("Not enough blocks in partition %d on DUT%d \n", short3 ? 3 : 4, 4 - s);
            mask = u8(mask | (1u << s));
        }
        // Replacement part: bad blocks take the pool blocks in order; a
        // socket whose pool could not be filled keeps no entry for them.
        u32 next = 0;
        for (u32 b = p4.Start; b < p4.End; ++b) {
            if (!Listed(s, b))
                map[b] = b;
            else if ((m_poolFilled >> s & 1) && next < m_dwPoolSize)
                map[b] = m_BB_RP_Table[s][next++];
        }
        // Every other logical block stays on the block of its own number.
        for (u32 l = 0; l < D; ++l)
            if (map[l] == kNoBlock && (l >= p4.End || l < p4.Start))
                map[l] = l;
    }
    return mask;
}

void BBMgr_MP_BBT_with_12BitECC::GenBBTPage(int s)
{
    const Partition& p4 = m_part_p[3];
    // The pool's entries fit sectors 0 to 3: at most 204 of 8 bytes.
    u8 table[4 * kSectorData];
    std::memset(table, 0xFF, sizeof table);
    u32 e = 0;
    auto entry = [&](u16 a, u16 b, u16 c, u32 block) {
        u8* p = table + 8 * e++;
        codes::Store16LE(p, a);
        codes::Store16LE(p + 2, b);
        codes::Store16LE(p + 4, c);
        codes::Store16LE(p + 6, u16(block));
    };
    for (u32 b = p4.Start; b < p4.End; ++b)
        if (Listed(s, b))
            entry(0x0000, u16(b), 0x0000, m_dwBlockMap[s][b]);
    for (u32 i = e; i < m_dwPoolSize; ++i)
        entry(0xEEEE, 0xFFFE, 0x0000, m_BB_RP_Table[s][i]);

    u8* page = m_bBBTPageBuff[s];
    std::memset(page, 0xFF, m_dev_page_sz_bytes);
    for (u32 k = 0; k < 4; ++k)
        std::memcpy(page + kSector * k, table + kSectorData * k, kSectorData);
    page[kMarkPos1] = 0xBB;
    page[kMarkPos2] = 0xBB;
    for (u32 k = 0; k < 4; ++k)
        SectorCode(page + kSector * k, page + kSector * k + 518);
}

bool BBMgr_MP_BBT_with_12BitECC::LayoutFits(int s)
{
    const Partition& p4 = m_part_p[3];
    const u32 D = m_dev_blocks;
    // Only the image's blocks are programmed.
    const char* size_text = m_api_p->ParamStrGet(18);
    const unsigned long image_bytes = size_text ? std::strtoul(size_text, nullptr, 10) : 0;
    const unsigned long block_bytes = static_cast<unsigned long>(m_page_sz_bytes) * m_pages_per_blk;
    u32 limit = NumBlocksProgGet();
    if (image_bytes && (image_bytes + block_bytes - 1) / block_bytes < limit)
        limit = u32((image_bytes + block_bytes - 1) / block_bytes);
    const u32 lowest_pool = m_dwPoolSize ? m_BB_RP_Table[s][m_dwPoolSize - 1] : D;
    std::vector<bool> taken(D, false);
    for (u32 l = 0; l < limit; ++l) {
        if (!m_api_p->BlockEnableGet(1, l))
            continue;
        const u32 p = m_dwBlockMap[s][l];
        const bool replaced = l >= p4.Start && l < p4.End && Listed(s, l);
        const char* why = nullptr;
        if (p >= D || Listed(s, p))
            why = "Logical block %u falls on bad block %u on DUT%d \n";
        else if (!replaced && p >= lowest_pool)
            why = "Logical block %u falls on pool block %u on DUT%d \n";
        else if (taken[p])
            why = "Logical block %u falls on block %u of another logical block on DUT%d \n";
        if (why) {
            Log(why, unsigned(l), unsigned(p), 4 - s);
            return false;
        }
        taken[p] = true;
    }
    return true;
}

int BBMgr_MP_BBT_with_12BitECC::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    m_failed = 0;
    m_poolFilled = 0;
    const u16 active = ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active >> s & 1) || m_bad_blk_num[s] == 0)
            continue;
        u32 first = m_bad_blk_list[s][0].bad_block;
        for (u32 i = 1; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block < first)
                first = m_bad_blk_list[s][i].bad_block;
        if (first <= 2) {
            Log("Block %d is bad on DUT%d: blocks 0 to 2 must be good \n", int(first), 4 - s);
            FailSocket(s);
            if (m_api_p->MisCompare(kReadOp, u8(1u << s), 0, 1) == 0)
                result = 1;
        }
    }
    if (result)
        return result;
    for (int s = 0; s < 4; ++s)
        if (!MakeBRTable(s))
            FailSocket(s);
    const u8 mask = MapBlock();
    if (mask)
        return mask;
    for (int s = 0; s < 4; ++s) {
        if (m_failed >> s & 1)
            continue;
        GenBBTPage(s);
        if (!LayoutFits(s)) {
            FailSocket(s);
            if (m_api_p->MisCompare(kReadOp, u8(1u << s), 0, 1) == 0)
                return 1;
        }
    }
    return 0;
}

void BBMgr_MP_BBT_with_12BitECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block == 1 || block == 2) {
        if (page == 0) {
            mode = DATA_MODE_PER_DUT;
            for (int s = 0; s < 4; ++s)
                data[s] = m_bBBTPageBuff[s];
        } else {
            data[0] = nullptr;
        }
    }
    // Sockets that cannot take the layout get nothing.
    LeaveOut(m_failed, mode, data);
}
