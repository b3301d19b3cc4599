#include "bbm/schemes/skip_tables/skip_tables_kit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "platform/dbgcon.h"

SkipTableScheme::SkipTableScheme(const SchemeArgs& args) : BBMgr_Skip(args)
{
    m_dwMainBytes = m_page_size * m_dev_word_size;
    m_dwSpareBytes = m_spare_sz * m_dev_word_size;
    m_dwPageBytes = m_dwMainBytes + m_dwSpareBytes;
    for (int s = 0; s < 4; ++s) {
        m_dwBlockMap[s] = nullptr;
        m_dwPhysBlk[s] = 0;
    }
}

SkipTableScheme::~SkipTableScheme()
{
    for (auto& map : m_dwBlockMap) {
        if (map)
            m_api_p->MemFree(map);
        map = nullptr;
    }
}

void SkipTableScheme::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < 4; ++s)
        phys[s] = (m_dwBlockMap[s] && logical < m_dev_blocks) ? m_dwBlockMap[s][logical] : kNoBlock;
}

void SkipTableScheme::Log(const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    m_api_p->EvtLogPost(text);
}

void SkipTableScheme::Debug(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vdbgprintf(fmt, args);
    va_end(args);
}

void SkipTableScheme::AllocMaps(const char* fail_text)
{
    for (auto& map : m_dwBlockMap) {
        if (!map) {
            map = static_cast<u32*>(m_api_p->MemAlloc(m_dev_blocks * 4));
            if (!map)
                Raise(545, __LINE__, fail_text);
        }
    }
}

void SkipTableScheme::ClearMap(int s)
{
    if (m_dwBlockMap[s])
        std::memset(m_dwBlockMap[s], 0xFF, std::size_t(m_dev_blocks) * 4);
}

void SkipTableScheme::ClearMaps()
{
    for (int s = 0; s < 4; ++s)
        ClearMap(s);
}

bool SkipTableScheme::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

SkipTableScheme::u32 SkipTableScheme::ListedIn(int s, s64 lo, s64 hi) const
{
    u32 n = 0;
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
        const s64 b = m_bad_blk_list[s][i].bad_block;
        if (b >= lo && b <= hi)
            ++n;
    }
    return n;
}

void SkipTableScheme::MapSkipRange(int s, u32 start, u32 end)
{
    u32* map = m_dwBlockMap[s];
    u32 cand = start;
    for (u32 l = start; l <= end && l < m_dev_blocks; ++l) {
        while (Listed(s, cand))
            ++cand;
        map[l] = cand++;
    }
}

SkipTableScheme::u32 SkipTableScheme::TopGoodBlock(int s, u32 logical) const
{
    s64 cur = logical;
    s64 hi = s64(m_dev_blocks) - 1;
    for (;;) {
        const u32 n = ListedIn(s, cur, hi);
        hi = cur - 1;
        cur -= n;
        if (n == 0)
            break;
    }
    return static_cast<u32>(cur);
}

SkipTableScheme::u32 SkipTableScheme::CheckPartition(int s, u32 index, u32 start, u32 end, u32 length,
                                                     const char* shortage_fmt)
{
    const u32 bad = ListedIn(s, start, end);
    const s64 spares = s64(end) - s64(start) + 1 - s64(length);
    if (s64(bad) > spares) {
        Log(shortage_fmt, int(index), 4 - s);
        m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), static_cast<u8>(1u << s), 0, 1);
    }
    if (end >= m_dev_blocks)
        Raise(32, __LINE__, "assert failed: endPart<m_dev_blocks");
    if (static_cast<std::int32_t>(start) < 0)
        Raise(32, __LINE__, "assert failed: logBlock>=0");
    return bad;
}

void SkipTableScheme::LeaveOut(u8 duts, DATA_MODE_E& mode, u8* data[4])
{
    if (!duts || (mode == DATA_MODE_ALL_DUTS && !data[0]))
        return;
    if (mode == DATA_MODE_ALL_DUTS)
        for (int s = 1; s < 4; ++s)
            data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s)
        if (duts >> s & 1)
            data[s] = nullptr;
}

void SkipTableScheme::DtorNote(const char* line)
{
    if (!m_dtor_noted)
        Debug("%s", line);
    m_dtor_noted = true;
}
