/*
 * Builds a bad-block table page for each socket and redirects bad blocks of a replacement range to
 * good blocks of a spare area. The partition settings are read first, and three partitions are
 * located through their IDs, which fixes where the tables and spares lie. Initialize allocates one
 * page buffer per socket; once the bad blocks are known, BadBlocksReadNotify fills the tables and
 * the block map, then completes the page around them. PageDataGet hands these buffers out for page
 * 0 of the table partition, so it depends on that notification having run.
 */
#include "bbm/schemes/partition_bbt/BBMgr_BBM_GXO.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/spare_ecc.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(300, "BBM GXO", BBMgr_BBM_GXO)

namespace gxo {

// Plain byte sum modulo 2^32; the bytes 01 and FF give 0x100.
std::uint32_t CalcCS(const unsigned char* data, unsigned long n)
{
    std::uint32_t sum = 0;
    for (unsigned long i = 0; i < n; ++i)
        sum += data[i];
    return sum;
}

// Reverses the field in place whatever the host's byte order: 12 34 becomes 34 12. Widths other
// than 2 and 4 leave it unchanged.
void BS_swap(void* field, unsigned long width)
{
    auto* b = static_cast<unsigned char*>(field);
    if (width == 2)
        codes::Store16LE(b, codes::Load16BE(b));
    else if (width == 4)
        codes::Store32LE(b, codes::Load32BE(b));
}

}  // namespace gxo

namespace {
constexpr std::uint32_t kNoSpare = 0xFFFF;
}

BBMgr_BBM_GXO::~BBMgr_BBM_GXO()
{
    Debug("BBMgr_BBM_GXO: dtor\n");
    for (auto& p : m_pPageBuf) {
        if (p)
            m_api_p->MemFree(p);
        p = nullptr;
    }
}

// Names count from 1 while i counts from 0. kField is indexed with f directly, so its order must
// follow the PartField values. The result is the caller's buffer, valid until that buffer is
// reused.
const char* BBMgr_BBM_GXO::PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len)
{
    static const char* const kField[3] = {"Start", "End", "Size"};
    std::snprintf(buf, len, "GXO Partition %u %s", static_cast<unsigned>(i + 1), kField[f]);
    return buf;
}

void BBMgr_BBM_GXO::ReadPartitionSettings()
{
    char name[48];
    for (u32 i = 0; i < 16; ++i) {
        SFValueGetPrivate(PartSettingName(mpf::kStart, i, name, sizeof name), &m_dwPartStart[i], __LINE__, m_src_file);
        SFValueGetPrivate(PartSettingName(mpf::kEnd, i, name, sizeof name), &m_dwPartEnd[i], __LINE__, m_src_file);
        SFValueGetPrivate(PartSettingName(mpf::kLength, i, name, sizeof name), &m_dwPartLength[i], __LINE__,
                          m_src_file);
        std::snprintf(name, sizeof name, "GXO Partition %u ID", static_cast<unsigned>(i + 1));
        SFValueGetPrivate(name, &m_dwPartID[i], __LINE__, m_src_file);
        // End is inclusive, so 10 to 19 gives 10 blocks. This is derived, whereas m_dwPartLength
        // holds the separate Size setting.
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        // The skip mapping walks every block up to End.
        if (m_dwPartEnd[i] != mpf::kUnused && m_dwPartEnd[i] >= m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device ID.");
    }
}

// Finds the special partitions, with -1 meaning not found. The first entry with a given ID wins.
// The IPL and SBT partitions are found by position, as the entry right after a match: a table
// partition at index 2 makes index 3 the IPL partition.
void BBMgr_BBM_GXO::AfterPartitionSettings()
{
    m_iBBTPartition = m_iIPLPartition = m_iReplStartPartition = m_iSBTPartition = -1;
    for (int i = 0; i < 16; ++i) {
        if (m_iBBTPartition >= 0 && m_iReplStartPartition >= 0 && m_iSBTPartition >= 0)
            break;
        const u32 id = m_dwPartID[i];
        if (id == gxo::kIdBbt && m_iBBTPartition < 0) {
            m_iBBTPartition = i;
            m_iIPLPartition = i + 1;
        } else if (id == gxo::kIdReplStart && m_iReplStartPartition < 0) {
            m_iReplStartPartition = i;
        } else if (id == gxo::kIdBeforeSbt && m_iSBTPartition < 0) {
            // Index 15 has no successor, so the SBT index stays -1 and the check after the loop
            // raises the setup error.
            if (i == 15)
                Log("Please Add SBT area\n");
            else
                m_iSBTPartition = i + 1;
        }
    }
    // The tables, the replacement range and the spare area are bounded by
    // these partitions: without them there is nothing sound to build.
    if (m_iBBTPartition < 0 || m_iReplStartPartition < 0 || m_iSBTPartition < 0) {
        Log("Error : at least One of partition is incorrect\n");
        Raise(ERR_SETUP, __LINE__, "Error : at least One of partition is incorrect");
    }
    // A table partition at index 15 gives 16 here; the range test comes first so that
    // IsPartitionUsed is not asked about an entry past the last.
    if (m_iIPLPartition > 15 || !IsPartitionUsed(u32(m_iIPLPartition)))
        Raise(ERR_SETUP, __LINE__, "The partition after the BBT partition is not used.");
    if (!IsPartitionUsed(u32(m_iSBTPartition)))
        Raise(ERR_SETUP, __LINE__, "The SBT partition is not used.");
    // The table page holds header and tables in its main area and one code
    // chunk per 512-byte sector, with room for the fields, in its spare.
    const u32 m = m_mainarea_sz_bytes;
    if (m < gxo::kTablesEnd || m % 512 || m_spare_sz_bytes < 16 || m_spare_sz_bytes / (m / 512) < 5)
        Raise(ERR_SETUP, __LINE__, "The GXO table page does not fit this page size.");
}

void BBMgr_BBM_GXO::Initialize()
{
    MpfSkeleton<16>::Initialize();
    for (auto& p : m_pPageBuf) {
        // A buffer from an earlier call is kept, so repeated initialization does not leak it. Each
        // buffer holds a whole page, since GenBBTPage writes the spare directly behind the main
        // area.
        if (!p)
            p = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!p)
            Raise(ERR_SETUP, __LINE__, "Malloc is not successful.");
        std::memset(p, 0xFF, m_page_sz_bytes);
    }
    for (int i = 15; i >= 0; --i) {
        if (!IsPartitionUsed(u32(i)))
            continue;
        // The enabled range follows the Size setting, not End; a Size smaller than the span leaves
        // the blocks behind it untouched here.
        for (u32 b = m_dwPartStart[i]; b < m_dwPartStart[i] + m_dwPartLength[i]; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
        m_api_p->BlockEnableCommit();
    }
}

int BBMgr_BBM_GXO::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    // Clears what an earlier run left, so the bytes that the table builders do not write read as
    // 0xFF.
    for (auto* p : m_pPageBuf)
        std::memset(p, 0xFF, m_page_sz_bytes);
    const u8 ipl = CheckIPLIsBad();
    if (ipl) {
        for (u32 s = 0; s < 4; ++s)
            if (ipl & (1u << s))
                Log("%d socket at least one of blk 27 or 28 is bad!!!\n", static_cast<int>(SocketNumChange(s + 1)));
        // Marks the affected sockets as failed but does not return, so the tables of the other
        // sockets are still built.
        m_api_p->MisCompare(AlgorithmTypes::READ, ipl, 0, 1);
    }
    if (result == 0)
        MapBlocks();
    // Must follow MapBlocks, because it sets the final map entries of the replacement range, and
    // must precede GenBBTPage, which sums and serializes the tables made here.
    MakeBBTSBTAndMap();
    GenBBTPage();
    return result;
}

// Returns one bit per socket, set when either of the first two IPL blocks is listed as bad; a hit
// on socket index 2 alone gives 0x04.
BBMgr_BBM_GXO::u8 BBMgr_BBM_GXO::CheckIPLIsBad()
{
    const u32 first = m_dwPartStart[m_iIPLPartition];
    u8 mask = 0;
    for (u32 s = 0; s < 4; ++s)
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            if (b == first || b == first + 1)
                mask |= static_cast<u8>(1u << s);
        }
    return mask;
}

// In the byte table 0xFF is good, 0x00 bad and 0x01 a bad block of the replacement range. In the
// word table 0xFFFF means no partner, 0x0000 a bad spare block, and other values name the partner,
// entered in both directions.
int BBMgr_BBM_GXO::MakeBBTSBTAndMap()
{
    const u32 r0 = m_dwPartStart[m_iReplStartPartition];
    const u32 r1 = m_dwPartStart[m_iSBTPartition];
    const u32 sb0 = m_dwPartStart[m_iSBTPartition];
    const u32 sb1 = m_dwPartEnd[m_iSBTPartition];
    for (u32 s = 0; s < 4; ++s) {
        u8* bbt = m_pPageBuf[s] + gxo::kBbtOffset;
        u16* sbt = m_SBT[s];
        std::memset(bbt, 0xFF, gxo::kEntries);
        for (u32 b = 0; b < gxo::kEntries; ++b)
            sbt[b] = kNoSpare;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            // Stopping at the first block beyond the table relies on the bad list being in
            // ascending order.
            if (b >= gxo::kEntries)
                break;
            bbt[b] = 0x00;
        }
        for (u32 b = sb0; b < sb1 && b < gxo::kEntries; ++b)
            if (bbt[b] == 0x00)
                sbt[b] = 0x0000;
        // j numbers the bad blocks of the range, and the j-th one takes the j-th good spare. A
        // used spare keeps 0xFF in the byte table, so only the growing j prevents handing it out
        // twice. With spares from 300, block 300 bad, and 50 and 60 bad in the range, 50 gets 301
        // and 60 gets 302.
        u32 j = 1;
        for (u32 b = r0; b < r1 && b < gxo::kEntries; ++b) {
            if (bbt[b] == 0xFF)
                continue;
            // The j-th good block of the spare area; the table describes
            // blocks below 340 only.
            u32 e = kNoSpare;
            for (u32 c = sb0, good = 0; c < sb1 && c < gxo::kEntries; ++c)
                if (bbt[c] == 0xFF && ++good == j) {
                    e = c;
                    break;
                }
            bbt[b] = 0x01;
            sbt[b] = static_cast<u16>(e);
            if (e != kNoSpare) {
                sbt[e] = static_cast<u16>(b);
            } else {
                // No spare is left: the socket is marked as failed and the loop goes on, so later
                // bad blocks are reported too.
                Log("Fetal error, unable find replacment for block: Dut %d blk %d => \n", static_cast<int>(s),
                    static_cast<int>(b));
                m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0xDEAD, 0x11);
            }
            ++j;
        }
        // Good blocks map to themselves, replaced ones to their spare, and those without a spare
        // become unmapped. Blocks at or above kEntries keep the entry they had.
        for (u32 b = r0; b < r1 && b < gxo::kEntries; ++b) {
            if (bbt[b] == 0xFF)
                m_dwBlockMap[s][b] = b;
            else
                m_dwBlockMap[s][b] = sbt[b] == kNoSpare ? mpf::kUnmapped : sbt[b];
        }
    }
    return 0;
}

// Completes the page whose byte table MakeBBTSBTAndMap has already written in place. The word
// table lives in m_SBT until it is stored here in little-endian order.
void BBMgr_BBM_GXO::GenBBTPage()
{
    const u32 m = m_mainarea_sz_bytes;
    const u32 sp = m_spare_sz_bytes;
    const u32 sectors = m / 512;
    const u32 chunk = sp / sectors;
    for (u32 s = 0; s < 4; ++s) {
        u8* p = m_pPageBuf[s];
        // Four bytes are copied, so the terminating zero is part of the mark.
        std::memcpy(p, "BBM", 4);
        codes::Store32LE(p + 4, gxo::kBbtOffset);
        codes::Store32LE(p + 8, gxo::kSbtOffset);
        codes::Store16LE(p + 12, gxo::kEntries);
        codes::Store16LE(p + 14, 50);
        codes::Store16LE(p + 16, 260);
        codes::Store16LE(p + 18, 60);
        for (u32 b = 0; b < gxo::kEntries; ++b)
            codes::Store16LE(p + gxo::kSbtOffset + 2 * b, m_SBT[s][b]);
        // Byte sums do not depend on the order of the bytes they cover.
        codes::Store32LE(p + 20, gxo::CalcCS(p + gxo::kBbtOffset, gxo::kEntries));
        codes::Store32LE(p + 24, gxo::CalcCS(p + gxo::kSbtOffset, 2 * gxo::kEntries));
        // Covers bytes 0..27, which include both table sums, so it has to be computed after them.
        codes::Store32LE(p + 28, gxo::CalcCS(p, 28));

        u8* spare = p + m;
        spare[6] = 'B';
        spare[7] = 'M';
        codes::Store16LE(spare + 8, 0);
        codes::Store32LE(spare + 12, gxo::kTablesEnd);
        // The codes cover the finished main area, so no main byte may change after this. With 2048
        // + 64 bytes the chunk is 16 and the codes start at spare bytes 2, 18, 34 and 50.
        for (u32 i = 0; i < sectors; ++i)
            EccGen_S(p + 512 * i, spare + chunk * i + 2);
        // Sums the spare up to its last two bytes, codes and fields included, so it comes last;
        // only the low 16 bits are kept.
        codes::Store16LE(spare + sp - 2, static_cast<u16>(gxo::CalcCS(spare, sp - 2)));
    }
}

// The base class supplies the data for ordinary blocks. Inside the table partition, End included,
// its choice is replaced: page 0 of each block gets the table page and the other pages get a null
// pointer.
void BBMgr_BBM_GXO::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    const int t = m_iBBTPartition;
    if (t < 0 || block < m_dwPartStart[t] || block > m_dwPartEnd[t])
        return;
    if (page != 0) {
        data[0] = nullptr;
        return;
    }
    // Bad blocks differ between sockets, so each one needs its own buffer rather than shared data.
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < 4; ++s)
        data[s] = m_pPageBuf[s];
}
