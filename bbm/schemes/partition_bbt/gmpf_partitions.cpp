/*
 * Turns the partition settings into a checked layout, a program-enable plan and one block map per
 * socket. SetUpPartitions() has to come first, since it leaves the partition count, the map memory
 * and the mark table. MapPartitions() then fills the maps from the bad-block lists of the moment,
 * so it must run after those lists are filled and again when they change. BlockNumTranslate() and
 * the printouts merely read the result. Derived schemes steer single steps through the virtual
 * hooks.
 */
#include "bbm/schemes/partition_bbt/gmpf_partitions.h"

#include <cstring>

#include "AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

GmpfPartitions::~GmpfPartitions()
{
    for (auto& buf : m_pPageBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    if (m_pBBInfo)
        m_api_p->MemFree(m_pBBInfo);
    m_pBBInfo = nullptr;
}

void* GmpfPartitions::TakeHost(u32 bytes)
{
    void* p = m_api_p->MemAlloc(bytes);
    if (!p)
        Raise(ERR_SETUP, __LINE__, "Malloc is not successful.");
    return p;
}

// A null result reaches the caller only where ChecksAlloc() is false; otherwise TakeHost() raises
// error before returning.
void* GmpfPartitions::BufferHost(u32 bytes)
{
    return ChecksAlloc() ? TakeHost(bytes) : m_api_p->MemAlloc(bytes);
}

void GmpfPartitions::TakePageBuffers()
{
    // Slots already filled are kept, so a repeated call takes no second buffer.
    for (auto& buf : m_pPageBuf)
        if (!buf)
            buf = static_cast<u8*>(BufferHost(m_page_sz_bytes));
    if (!m_pBBInfo)
        m_pBBInfo = static_cast<u8*>(BufferHost(m_dev_blocks));
}

bool GmpfPartitions::ListHolds(u32 s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

void GmpfPartitions::SetUpPartitions()
{
    ReadPartitionSettings();
    m_dwPartCount = 0;
    // The count is the highest used index plus one, not the number of used partitions, so loops
    // over it still test for kUnused.
    for (u32 i = 0; i < 16; ++i)
        if (m_dwPartStart[i] != mpf::kUnused)
            m_dwPartCount = i + 1;
    AfterPartitionSettings();
    EnablePlan();
    AllocateMaps();
    BuildMarkTable();
}

void GmpfPartitions::ReadPartitionSettings()
{
    const mpf::NameTable16& names = NameTable();
    for (u32 i = 0; i < 16; ++i) {
        m_szPartStartSF[i] = names[i][mpf::kStart];
        m_szPartEndSF[i] = names[i][mpf::kEnd];
        m_szPartLengthSF[i] = names[i][mpf::kLength];
        SFValueGetPrivate(m_szPartStartSF[i], &m_dwPartStart[i], __LINE__, m_src_file);
        SFValueGetPrivate(m_szPartEndSF[i], &m_dwPartEnd[i], __LINE__, m_src_file);
        SFValueGetPrivate(m_szPartLengthSF[i], &m_dwPartLength[i], __LINE__, m_src_file);
        // Unsigned arithmetic: Start 10 with End 8 gives 4294967295. CheckPartition() therefore
        // tests Start against End before it relies on the size.
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        CheckPartition(i);
    }
}

void GmpfPartitions::CheckPartition(u32 i)
{
    if (m_dwPartEnd[i] == mpf::kUnused)
        return;
    if (m_dwPartEnd[i] >= m_dev_blocks) {
        NotePartitionError(kEndBeyondDevice, i);
        Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device size.");
    }
    if (m_dwPartEnd[i] < m_dwPartStart[i]) {
        NotePartitionError(kStartAfterEnd, i);
        Raise(ERR_SETUP, __LINE__, "Partition Start address exceeds end address.");
    }
    if (m_dwPartSize[i] < m_dwPartLength[i]) {
        NotePartitionError(kLengthBeyondSize, i);
        Raise(ERR_SETUP, __LINE__, LengthText());
    }
    // Comparing with the direct predecessor is enough: as each partition starts above the one
    // before, no two can share a block. After an End of 99 the next Start must be 100 or more.
    if (i > 0 && m_dwPartStart[i] <= m_dwPartEnd[i - 1])
        Raise(ERR_SETUP, __LINE__, "Partition overlap.");
}

void GmpfPartitions::AllocateMaps()
{
    for (auto& map : m_dwBlockMap)
        if (!map)
            map = static_cast<u32*>(BufferHost(4 * m_dev_blocks));
}

void GmpfPartitions::EnablePlan()
{
    // Blocks are switched off first so that spare blocks and gaps between partitions stay off.
    // Start 10 with Length 3 enables 10, 11 and 12, whatever the End is.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    // The checks above keep each partition's image blocks inside the device.
    for (u32 k = 0; k < m_dwPartCount; ++k)
        for (u32 b = m_dwPartStart[k]; b < m_dwPartStart[k] + m_dwPartLength[k]; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
    m_api_p->BlockEnableCommit();
}

void GmpfPartitions::BuildGmpfMarkTemplate()
{
    constexpr u32 kEntries = 64;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified nither 16 nor 8!?");
    if (m_pSpecialBBmark)
        return;
    // Zero is the value that remains when a setting is absent, so without the valid flag the
    // offset and masks have no effect.
    u32 valid = 0, offset = 0, masks = 0;
    Optional("Special BB Mark Valid", &valid);
    Optional("Bad Block Marker Offset", &offset);
    Optional("Bad Block Mark Masks", &masks);
    // The offset names an entry of the template; the last one ends it.
    if (valid && offset >= kEntries - 1)
        RefuseMarkOffset(offset);
    // Memory is taken only after the offset is accepted, and the member is set at the very end, so
    // a non-null m_pSpecialBBmark is a finished table.
    auto* t = static_cast<u16*>(TakeHost(2 * kEntries));
    for (u32 k = 0; k < kEntries; ++k)
        t[k] = BBMARK_IGNORE;
    t[kEntries - 1] = BBMARK_END;
    if (m_dev_word_size == 1) {
        t[m_page_size == 512 ? 5 : 0] = BBMARK_LOW_GOOD;
        if (valid)
            t[offset] = BBMARK_LOW_GOOD;
    } else {
        const bool small = m_page_size == 256;
        t[0] = BBMARK_WORD_GOOD;
        if (small)
            t[5] = BBMARK_WORD_GOOD;
        if (valid) {
            t[offset] = BBMARK_WORD_GOOD;
            // A mask narrows the check to one byte of the word, at the default places as well as
            // at the offset. With 256-word pages, offset 3 and mask 1, entries 0, 3 and 5 all
            // become BBMARK_LOW_GOOD. Other mask values leave the whole-word code.
            if (masks == 1 || masks == 2) {
                const u16 code = masks == 1 ? BBMARK_LOW_GOOD : BBMARK_HIGH_GOOD;
                t[offset] = t[0] = code;
                if (small)
                    t[5] = code;
            }
        }
    }
    m_pSpecialBBmark = t;
}

void GmpfPartitions::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical > m_dev_blocks - 1)
        Raise(ERR_OPERATION, __LINE__, "Wrong Block # Passed In");
    for (u32 s = 0; s < 4; ++s)
        phys[s] = m_dwBlockMap[s][logical];
}

void GmpfPartitions::MapPartitions()
{
    for (u32 s = 0; s < 4; ++s) {
        u32* map = m_dwBlockMap[s];
        // Starting from identity means blocks outside the partitions translate to themselves, and
        // no shift from an earlier bad-block list survives.
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = b;
        for (u32 j = 0; j < m_dwPartCount; ++j)
            m_dwPartBadBlks[s][j] = 0;
        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const u32 nbad = m_bad_blk_num[s];
        for (u32 j = 0; j < m_dwPartCount; ++j) {
            const u32 start = m_dwPartStart[j];
            const u32 end = m_dwPartEnd[j];
            if (start == mpf::kUnused)
                continue;
            u32 count = 0;
            u32 bad_data = 0;  // bad blocks among the partition's data blocks
            const u32 length = m_dwPartLength[j];
            for (u32 i = 0; i < nbad; ++i) {
                const u32 b = list[i].bad_block;
                if (b >= start && b <= end)
                    ++count;
                // The test b >= start comes first because the unsigned difference would wrap for a
                // block below the partition.
                if (b >= start && b - start < length)
                    ++bad_data;
            }
            m_dwPartBadBlks[s][j] = count;
            const int sock = static_cast<int>(SocketNumChange(s + 1));
            if (BootPartition(j)) {
                // A boot partition holds copies that stay in place: the
                // socket needs at least one of them on a good block.  Good
                // blocks past the data are never programmed and hold none.
                if (count >= m_dwPartSize[j] || (length != 0 && bad_data >= length)) {
                    Log("Not enough good blocks in partition %d on DUT%d \n", static_cast<int>(j), sock);
                    m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
                }
            } else if (count > m_dwPartSize[j] - m_dwPartLength[j]) {
                Log(OverflowText(), static_cast<int>(j), sock);
                m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            }
            MapPartition(s, j);
        }
        AfterSocketMap(s);
    }
}

void GmpfPartitions::SkipMap(u32 s, u32 j)
{
    const u32 start = m_dwPartStart[j];
    const u32 end = m_dwPartEnd[j];
    // The loop below writes the map up to end, and CheckPartition() returns early on an unused
    // End, so the bound is tested again here.
    if (!(end < m_dev_blocks))
        Raise(ERR_ASSERT, __LINE__, EndAssertText());
    if (static_cast<std::int32_t>(start) < 0)
        Raise(ERR_ASSERT, __LINE__, "assert failed: logBlock>=0");
    u32* map = m_dwBlockMap[s];
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 nbad = m_bad_blk_num[s];
    const bool skips = Skips(j);
    u32 pos = 0;
    // The walk goes through the list once and never back, so the entries must be in ascending
    // order without repeats.
    while (pos < nbad && list[pos].bad_block < start)
        ++pos;
    u32 m = start;
    for (u32 k = start; k <= end; ++k, ++m) {
        // A loop and not a single test, because stepping over one bad block can land on the next.
        // With start 10 and blocks 11 and 12 bad, logical 10, 11 and 12 map to 10, 13 and 14.
        // Where the partition does not skip, m stays equal to k.
        while (pos < nbad && list[pos].bad_block == m) {
            ++pos;
            if (skips) {
                ++m;
            } else if (m_dwDbgLevel >= IgnoredLogLevel()) {
                Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", static_cast<int>(4 - s),
                    static_cast<int>(j), static_cast<int>(pos), static_cast<int>(k), static_cast<int>(m),
                    static_cast<int>(end));
            }
        }
        map[k] = m;
    }
}

void GmpfPartitions::PrintPartitionTables()
{
    const u16 active = ActiveDUTMaskGet();
    for (int d = 3; d >= 0; --d) {
        if (!(active & (1u << d)))
            continue;
        for (u32 j = 0; j < m_dwPartCount; ++j) {
            if (j == 0)
                Log("Skt P StartB EndB Size BB");
            // Unused partitions inside the count have no meaningful range to print.
            if (m_dwPartStart[j] == mpf::kUnused)
                continue;
            Log("%3X %1X %4d %4d %4d %4d", 4 - d, static_cast<unsigned>(j), static_cast<int>(m_dwPartStart[j]),
                static_cast<int>(m_dwPartEnd[j]), static_cast<int>(m_dwPartLength[j]),
                static_cast<int>(m_dwPartBadBlks[d][j]));
        }
    }
}

void GmpfPartitions::PrintMappedBlocks(int dut, UnmovedLine unmoved)
{
    for (u32 i = 0; i < m_bad_blk_num[dut]; ++i) {
        const u32 b = m_bad_blk_list[dut][i].bad_block;
        // The map has m_dev_blocks entries, so a listed block beyond the device must not be used
        // as an index.
        if (b >= m_dev_blocks)
            continue;
        const u32 to = m_dwBlockMap[dut][b];
        if (to != b || unmoved == kUnmovedAsMapped)
            Log("SKT:%d, Blocks mapped %d --> %d", 4 - dut, static_cast<int>(b), static_cast<int>(to));
        else if (unmoved == kUnmovedNotUsed)
            Log("SKT:%d, Blocks mapped %d --> Not used", 4 - dut, static_cast<int>(b));
    }
}

void GmpfPartitions::RefuseMarkOffset(u32)
{
    Raise(ERR_SETUP, __LINE__, "Bad Block Marker Offset is outside the bad block mark template.");
}
