#include "bbm/schemes/partition/mbbs_kit.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "frame/LM_Phapi.h"

MbbsSkeleton::~MbbsSkeleton()
{
    for (auto& bytes : m_pbBadBlock) {
        if (bytes) {
            m_api_p->MemFree(bytes);
            bytes = nullptr;
        }
    }
}

void MbbsSkeleton::ReadPartitionSettings()
{
    char name[64];
    for (u32 n = 0; n < 16; ++n) {
        u32 start = 0, length = 0, size = 0;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", unsigned(n));
        bool used = m_api_p->SFValueGet(name, &start) != 0;
        if (used) {
            std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", unsigned(n));
            used = m_api_p->SFValueGet(name, &length) != 0;
        }
        if (used) {
            std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", unsigned(n));
            used = m_api_p->SFValueGet(name, &size) != 0;
        }
        if (!used) {
            m_dwPartStart[n] = m_dwPartEnd[n] = m_dwPartLength[n] = m_dwPartSize[n] = mpf::kUnused;
            continue;
        }
        if (length > size)
            Raise(553, __LINE__, "Partition size too small for data.");
        if (n >= 2 && m_dwPartStart[n - 1] + m_dwPartSize[n - 1] > start)
            Raise(553, __LINE__, "Partition overlap.");
        // The strategies map every block of the partition: it must lie on
        // the device.
        if (start >= m_dev_blocks || size > m_dev_blocks - start)
            Raise(553, __LINE__, "Partition End Address exceeds device size.");
        m_dwPartStart[n] = start;
        m_dwPartLength[n] = length;
        m_dwPartSize[n] = size;
        m_dwPartEnd[n] = start + size - 1;
    }
}

void MbbsSkeleton::CheckLayout()
{
    if (IsPartitionUsed(0) && IsPartitionUsed(1) && m_dwPartStart[1] < m_dwPartStart[0] + m_dwPartLength[0])
        Raise(553, __LINE__, "Partition 1 starts inside the data of partition 0.");
}

void MbbsSkeleton::ReadStrategyBound(u32 n)
{
    char name[64];
    std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", unsigned(n));
    m_dwBBSPartition[n] = n;
    m_api_p->SFValueGet(name, &m_dwBBSPartition[n]);
    if (m_dwBBSPartition[n] > 15) {
        char text[100];
        std::snprintf(text, sizeof text, "%s names no partition (0 to 15).", name);
        Raise(553, __LINE__, text);
    }
}

void MbbsSkeleton::AllocateBadBytes()
{
    for (auto& bytes : m_pbBadBlock) {
        if (bytes)
            continue;
        bytes = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!bytes)
            Raise(545, __LINE__, "Not enough host memory for the bad block bytes.");
        for (u32 b = 0; b < m_dev_blocks; ++b)
            bytes[b] = 0;
    }
}

void MbbsSkeleton::FillBadBytes(u32 s)
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_pbBadBlock[s][b] = 0;
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        const u32 b = m_bad_blk_list[s][j].bad_block;
        if (b < m_dev_blocks)
            m_pbBadBlock[s][b] = 1;
    }
}

void MbbsSkeleton::ReportOverflow(u32 p, u32 s)
{
    Log("Not enough blocks in partition %d on SKT %d \n", int(p), int(SocketNumChange(s + 1)));
    m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

void MbbsSkeleton::MapSkip(u32 s, u32 first)
{
    u32* map = m_dwBlockMap[s];
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 num = m_bad_blk_num[s];
    for (u32 p = first; p < 16; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 start = m_dwPartStart[p], end = m_dwPartEnd[p];
        u32 count = 0;
        for (u32 j = 0; j < num; ++j) {
            if (start <= list[j].bad_block && list[j].bad_block <= end)
                ++count;
        }
        if (count > m_dwPartSize[p] - m_dwPartLength[p])
            ReportOverflow(p, s);
        if (!(end < m_dev_blocks))
            Raise(32, __LINE__, "assert failed: endPart<m_dev_blocks");
        if (!(static_cast<std::int32_t>(start) >= 0))
            Raise(32, __LINE__, "assert failed: logBlock>=0");
        u32 P = start, j = 0;
        while (j < num && list[j].bad_block < start)
            ++j;
        for (u32 L = start; L <= end && L < m_dev_blocks; ++L) {
            while (j < num && list[j].bad_block == P) {
                ++P;
                ++j;
            }
            map[L] = P;
            ++P;
        }
    }
}

void MbbsSkeleton::PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(logical, page, mode, data, window);
    // A socket already failed takes no part: its holes must not turn the
    // others' pages into per-socket ones.
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active >> s & 1))
            continue;
        if (logical >= m_dev_blocks || m_dwBlockMap[s][logical] == mpf::kUnmapped) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
}
