/*
 * Maps logical blocks to physical blocks in pairs, passing over a pair when either block is bad,
 * and writes that map into the record pages of the table partition. Initialize takes and checks
 * the job's partition settings and leaves each map unmapped; BadBlocksReadNotify then fills one
 * map per socket from its bad-block list. Translation and page patching read these maps, so both
 * depend on that notification having come first. PageDataGet copies a record page for each socket,
 * puts in the socket's block numbers and counts, and has the affected sector codes recomputed.
 */
#include "bbm/schemes/direct/BBMgr_Skip_Partition_Table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/gf.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {

constexpr std::uint32_t kUnmapped = 0xFFFFFFFF;
constexpr std::uint32_t kSectorSpare = 16;  // spare bytes per 512-byte sector
constexpr std::uint32_t kSpareListOffset = 2260;

// t = 8 over GF(2^13), x^13 + x^4 + x^3 + x + 1.
const codes::BchCode& SectorCode()
{
    // Both objects are built on the first call and then shared; the field comes first because the
    // code is constructed from it. Correcting 8 errors with 13-bit symbols takes 104 parity bits,
    // the 13 bytes of each sector code.
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode bch(gf, 8);
    return bch;
}

// Four bytes: the low 16 bits little-endian, then two zero bytes.
void UpdateInfo(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = 0;
    at[3] = 0;
}

}  // namespace

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s])
            m_api_p->MemFree(m_dwBlockMap[s]);
        if (m_pPageBuf[s])
            m_api_p->MemFree(m_pPageBuf[s]);
    }
}

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(const u8* sector, const u8* spare3, u8 code[13])
{
    // The sector with the bytes of every 16-bit pair exchanged, then the
    // three spare bytes in reverse, each byte least significant bit first.
    u8 msg[515];
    for (u32 i = 0; i < 512; i += 2) {
        msg[i] = sector[i + 1];
        msg[i + 1] = sector[i];
    }
    msg[512] = spare3[2];
    msg[513] = spare3[1];
    msg[514] = spare3[0];
    codes::ParityLayout layout;
    layout.highFirst = false;
    layout.bits = codes::BitOrder::LsbFirst;
    SectorCode().Encode(msg, sizeof msg, codes::BitOrder::LsbFirst, code, 13, layout);
}

void BBMgr_Skip_Partition_Table::Initialize()
{
    AllocateBuffers();
    TakePartitionSettings(ReadPartitionSettings());
    // Must precede the loop below, whose upper bound is the table start checked here. Partition 0
    // has length 0, so the loop covers each block below the table partition.
    CheckLayout();
    for (u32 b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < m_dwDevPartitionSt[1]; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

// Each socket's block map, every entry unmapped, and its page buffer.
void BBMgr_Skip_Partition_Table::AllocateBuffers()
{
    const u32 d = m_dev_blocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A repeated Initialize keeps the buffers it already has, but the map is still reset to
        // unmapped below.
        if (!m_dwBlockMap[s])
            m_dwBlockMap[s] = static_cast<u32*>(m_api_p->MemAlloc(4 * d));
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
        if (!m_dwBlockMap[s] || !m_pPageBuf[s])
            Raise(553, __LINE__, "Unable to allocate the block maps");
        std::fill(m_dwBlockMap[s], m_dwBlockMap[s] + d, kUnmapped);
    }
}

BBMgr_Skip_Partition_Table::PartitionSettings BBMgr_Skip_Partition_Table::ReadPartitionSettings() const
{
    PartitionSettings p;
    m_api_p->SFValueGet("SPWT:Table Partition Start Block", &p.table_start);
    m_api_p->SFValueGet("SPWT:Table Partition Block Number", &p.table_blocks);
    m_api_p->SFValueGet("SPWT:Data Partition Start Block", &p.data_start);
    m_api_p->SFValueGet("SPWT:Free Block Numer", &p.free_blocks);
    return p;
}

// Partition 0 is empty; partition 1 is the table partition.
void BBMgr_Skip_Partition_Table::TakePartitionSettings(const PartitionSettings& p)
{
    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = p.table_start;
    m_dwDevPartitionLen[1] = p.table_blocks;
    m_dwDataStart = p.data_start;
    m_dwFreeBlocks = p.free_blocks;
    for (int i = 0; i < 2; ++i) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
            m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_dwFreeBlocks, m_dwDataStart);
        m_api_p->EvtLogPost(line);
    }
}

// The records are laid out for 4096-byte pages of eight sectors with 16
// spare bytes each; the spare-pair list must fit the record page.
void BBMgr_Skip_Partition_Table::CheckLayout() const
{
    // Job reports have always named this line for the refusal.
    constexpr std::uint16_t kPageSizeLine = 102;
    const u32 d = m_dev_blocks;
    const u32 mb = m_mainarea_sz_bytes;
    if (mb < 4096 || m_spare_sz_bytes < kSectorSpare * (mb / 512))
        Raise(553, kPageSizeLine, "Only 4K page devices supported by this BBM");
    // The free count is held below the device size so that later subtractions cannot wrap. With a
    // 4096-byte main area the list has room for (4096 - 2260) / 4 = 459 pairs, so a free count of
    // up to 919 passes.
    if (m_dwFreeBlocks >= d || kSpareListOffset + 4 * (m_dwFreeBlocks / 2) > mb)
        Raise(553, __LINE__, "the value of 'SPWT:Free Block Numer' is over range!");
    if (m_dwDevPartitionSt[1] >= d - m_dwFreeBlocks)
        Raise(553, __LINE__, "the value of 'SPWT:Table Partition Start Block' is over range!");
}

BBMgr_Skip_Partition_Table::u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    // The inner minimum turns a free count larger than the device into 0 blocks instead of a
    // wrapped difference.
    return std::min(m_img_blocks, m_dev_blocks - std::min(m_dev_blocks, m_dwFreeBlocks));
}

BBMgr_Skip_Partition_Table::u32 BBMgr_Skip_Partition_Table::Map(int s, u32 logical) const
{
    // Patching may ask for data blocks past the device's end, so the index is checked before the
    // map is read.
    return logical < m_dev_blocks ? m_dwBlockMap[s][logical] : kUnmapped;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = Map(s, logical);
}

void BBMgr_Skip_Partition_Table::MapBlocks(int s)
{
    const u32 d = m_dev_blocks;
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + d, kUnmapped);
    m_dwSparePairs[s] = 0;
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 count = m_bad_blk_num[s];
    u32 j = 0;
    // The next good pair from Q on: a pair with a listed block is passed.
    auto next_pair = [&](u32& q) {
        while (j < count && list[j].bad_block < q)
            ++j;
        // Relies on an ascending bad-block list, as j moves only forward here. With block 67 bad
        // and q at 66, q + 1 matches and q becomes 68, so logical blocks 66 and 67 go to 68 and
        // 69.
        while (j < count && (list[j].bad_block == q || list[j].bad_block == q + 1)) {
            q += 2;
            while (j < count && list[j].bad_block < q)
                ++j;
        }
    };
    auto map_pair = [&](u32 l, u32 q) {
        map[l] = q;
        if (l + 1 < d)
            map[l + 1] = q + 1;
    };
    u32 l = 0, q = 0;
    for (int i = 0; i < 2; ++i) {
        // Each partition restarts at its own first block, so bad pairs in partition 0 do not shift
        // the table partition. The values left after the second pass are where the spare search
        // below goes on.
        l = q = m_dwDevPartitionSt[i];
        const u32 end = i == 0 ? m_dwDevPartitionSt[1] : d - m_dwFreeBlocks;
        j = 0;
        while (l < end) {
            next_pair(q);
            map_pair(l, q);
            l += 2;
            q += 2;
        }
        if (m_dwDevPartitionLen[i] == 0)
            continue;
        const std::uint64_t last = std::uint64_t(m_dwDevPartitionSt[i]) + m_dwDevPartitionLen[i] - 1;
        const u32 limit = i == 0 ? end : d;
        const u32 mapped = last < d ? map[last] : kUnmapped;
        // A last block that was never mapped reads as kUnmapped, which also exceeds the limit and
        // is reported as a shortage for this socket.
        if (mapped >= limit) {
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(last), static_cast<int>(d),
                      static_cast<int>(mapped));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(last + 1));
            char line[80];
            std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", i,
                          static_cast<int>(SocketNumChange(s + 1)));
            m_api_p->EvtLogPost(line);
            m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), static_cast<u8>(1u << s), 0, 1);
        }
    }
    // Good pairs above the program range, while the data fitted.
    j = 0;
    const u32 part_end = d - m_dwFreeBlocks;
    // Spare pairs get logical numbers from part_end up, which is where PatchPage looks them up.
    // With 4096 blocks, 80 free and three bad pairs passed, l starts at 4016 and q at 4022,
    // leaving 37 spare pairs if no more are bad.
    while (l < d && part_end > 0 && map[part_end - 1] < d) {
        next_pair(q);
        if (q >= d)
            break;
        map_pair(l, q);
        ++m_dwSparePairs[s];
        l += 2;
        q += 2;
    }
    // Bad pairs from the table partition up, each counted once.
    u32 pairs = 0;
    long last_pair = -1;
    for (u32 i = 0; i < count; ++i) {
        const u32 b = list[i].bad_block;
        // The ascending list puts two bad blocks of one pair next to each other: 130 and 131 both
        // give pair 65, and the second is passed over.
        if (b < m_dwDevPartitionSt[1] || long(b / 2) == last_pair)
            continue;
        last_pair = long(b / 2);
        ++pairs;
    }
    m_dwBadPairBlocks[s] = 2 * pairs;
    m_dwGoodBlocks[s] = d - m_dwDevPartitionSt[1] - m_dwBadPairBlocks[s];
}

int BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    // On a failed notification the maps stay as they were, which after Initialize means unmapped.
    if (result)
        return result;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        MapBlocks(s);
    return 0;
}

long BBMgr_Skip_Partition_Table::Record(u32 logical, u32 page) const
{
    const u32 t = m_dwDevPartitionSt[1];
    if (logical < t || logical >= t + 8 || page >= m_pages_per_blk)
        return -1;
    // Both blocks of a pair, and both pages of a page pair, share a record number. With the table
    // at 64 and 128 pages per block, block 67 page 5 gives 1 * 64 + 2 = 66.
    const long n = long((logical - t) / 2) * long(m_pages_per_blk / 2) + long(page / 2);
    if (logical >= t + 6 && n > long(kLastRecord))
        return -1;
    return n;
}

void BBMgr_Skip_Partition_Table::PatchPage(int s, u32 logical, u32 page, u8* buf) const
{
    const long n = Record(logical, page);
    // Needs a page that Record accepts, since -1 would wrap here. Each record describes eight
    // pairs, or 16 blocks: record 66 with data from block 128 starts at 128 + 1056 = 1184.
    const u32 data_first = m_dwDataStart + 16 * u32(n);
    std::vector<u32> sectors;
    if (page % 2 == 0) {
        for (u32 i = 0; i < 24; ++i)
            UpdateInfo(buf + 12 + 4 * i, Map(s, 64 + 2 * i));
        for (u32 i = 0; i < 8; ++i)
            UpdateInfo(buf + 1208 + 4 * i, Map(s, data_first + 2 * i));
        UpdateInfo(buf + 1804, Map(s, logical & ~1u));
        UpdateInfo(buf + 3284, m_dwGoodBlocks[s]);
        UpdateInfo(buf + 3288, m_dwBadPairBlocks[s]);
        if (n == long(kLastRecord)) {
            UpdateInfo(buf + 2256, m_dwSparePairs[s]);
            for (u32 k = 0; k < m_dwSparePairs[s]; ++k)
                UpdateInfo(buf + kSpareListOffset + 4 * k, Map(s, m_dev_blocks - m_dwFreeBlocks + 2 * k));
            for (u32 k = 0; k < m_mainarea_sz_bytes / 512; ++k)
                sectors.push_back(k);
        } else {
            // These are the sectors holding the fields written above: offset 12 lies in sector 0,
            // 1208 in 2, 1804 in 3 and 3284 in 6. A field moved to another sector needs that
            // sector listed too.
            sectors = {0, 2, 3, 6};
        }
    } else {
        for (u32 i = 0; i < 8; ++i)
            UpdateInfo(buf + 16 + 4 * i, Map(s, data_first + 2 * i));
        sectors = {0};
    }
    // Runs after the fields are patched, because the code covers them. The first 3 of a sector's
    // 16 spare bytes are input and the other 13 receive the code.
    for (u32 k : sectors) {
        u8* spare = buf + m_mainarea_sz_bytes + kSectorSpare * k;
        Ecc_13B_BCH(buf + 512 * k, spare, spare + 3);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (Record(block, page) < 0)
        return;
    // Saved before the loop, which overwrites data[0] for the first socket. Patching works on
    // copies, so each socket starts from the same unpatched image page.
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_pPageBuf[s], image, m_dev_page_sz_bytes);
        PatchPage(s, block, page, m_pPageBuf[s]);
        data[s] = m_pPageBuf[s];
    }
}

BBM_REGISTER(183, "Skip in Partitions with Table", BBMgr_Skip_Partition_Table)
