// "Samsung PocketMory Filesystem": banks, partitions, VFL context and
// system-block pages.
#include "bbm/schemes/reserved_area/BBMgr_SAM_PocketMory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(111, "Samsung PocketMory Filesystem", BBMgr_SAMSUNG_Pocketmory)

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxBankBlocks = 16384;  // reach of the bad-group bitmap

// Offsets in the VFL context record.
constexpr std::uint32_t kFreeList = 4, kFreeEntries = 65, kCxtIndex = 140, kBadCount = 144, kBadCount2 = 150,
                        kTable = 152, kBitmap = 1752, kBitmapBytes = 256, kStatus = 2008;

}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(const SchemeArgs& args) : BadBlockMgr(args)
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory()
{
    for (int s = 0; s < 4; ++s) {
        for (void* p :
             {static_cast<void*>(m_dwBlockMap[s]), static_cast<void*>(m_pPageBuf[s]), static_cast<void*>(m_pVFLCxt[s])})
            if (p)
                m_api_p->MemFree(p);
        m_dwBlockMap[s] = nullptr;
        m_pPageBuf[s] = nullptr;
        m_pVFLCxt[s] = nullptr;
    }
    if (m_pBlankPage)
        m_api_p->MemFree(m_pBlankPage);
    m_pBlankPage = nullptr;
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
}

void BBMgr_SAMSUNG_Pocketmory::Refuse(int line, const char* text)
{
    Raise(553, static_cast<std::uint16_t>(line), text);
    std::abort();  // the host's error service does not return
}

void* BBMgr_SAMSUNG_Pocketmory::Take(u32 bytes)
{
    void* p = m_api_p->MemAlloc(bytes);
    if (!p)
        Refuse(__LINE__, "Malloc is not successful.");
    std::memset(p, 0xFF, bytes);
    return p;
}

// ---- the code ----------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::Code7(const u8* data512, u8* code)
{
    // (x + 1) times the 4-bit BCH generator over GF(2^13), x^13 + x^4 + x^3 + x + 1.
    static const codes::BchCode bch(codes::BchCode::GeneratorFromMask(0x3CF650C4FC8BFDull));
    bch.Encode(data512, 512, codes::BitOrder::MsbFirst, code, 7, codes::ParityLayout{});
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, int flag)
{
    std::memset(spare, 0xFF, spare_bytes);
    spare[1] = 0x00;
    if (main_bytes != 2048 && main_bytes != 4096)
        return;
    spare[8] = flag ? 0x00 : 0xFF;
    const u32 sectors = main_bytes / 512;
    const u32 first = main_bytes == 2048 ? 16 : 24;
    for (u32 j = 0; j < sectors; ++j) {
        Code7(main + 512 * j, spare + first + 8 * j);
        spare[first + 8 * j + 7] = 0x00;
    }
    // The spare bytes from 4 up to the sector codes, then erased bytes.
    const u32 end = first + 8 * sectors;
    u8 block[512];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare + 4, end - 4);
    Code7(block, spare + end);
    spare[end + 7] = 0x00;
    std::memcpy(spare + end + 8, spare + end, 8);
}

// ---- Initialize ----------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::ReadSettings()
{
    static const char* const kField[4] = {"Start", "End", "Length", "Option"};
    for (u32 p = 1; p <= kParts; ++p) {
        u32* member[4] = {&m_dwPartStart[p - 1], &m_dwPartEnd[p - 1], &m_dwPartLength[p - 1], &m_dwPartOption[p - 1]};
        for (u32 f = 0; f < 4; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "PocketMory %u %s", unsigned(p), kField[f]);
            SFValueGetPrivate(name, member[f], __LINE__, m_src_file);
        }
        if (End(p) != kUnused && End(p) >= m_dev_blocks)
            Refuse(__LINE__, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SAMSUNG_Pocketmory::CheckLayout()
{
    char text[120];
    const u32 Z = m_dwBankSize;
    if (Z > kMaxBankBlocks)
        Refuse(__LINE__, "Banks of more than 16384 blocks are outside the PocketMory bad-group bitmap.");
    for (u32 p = 1; p <= kParts; ++p) {
        const bool given = End(p) != kUnused;
        if (!given && (p == 2 || p == 4 || p == 6 || p == 7)) {
            std::snprintf(text, sizeof text, "PocketMory %u End is required.", unsigned(p));
            Refuse(__LINE__, text);
        }
        if (Start(p) >= Z || (given && (End(p) < Start(p) || End(p) >= Z))) {
            std::snprintf(text, sizeof text, "PocketMory %u does not lie inside its bank of %u blocks.", unsigned(p),
                          unsigned(Z));
            Refuse(__LINE__, text);
        }
        if (given && Length(p) > End(p) - Start(p) + 1) {
            std::snprintf(text, sizeof text, "PocketMory %u Length exceeds the partition.", unsigned(p));
            Refuse(__LINE__, text);
        }
        if (p < kParts &&
            (Length(p) > Start(p + 1) - Start(p) || Start(p + 1) < Start(p) || (given && End(p) >= Start(p + 1)))) {
            std::snprintf(text, sizeof text, "PocketMory %u overlaps PocketMory %u.", unsigned(p), unsigned(p + 1));
            Refuse(__LINE__, text);
        }
    }
    // One block each for the table of contents and the context block; the
    // pool takes no image data: any more would put two logical blocks on
    // one physical block.
    for (u32 p : {2u, 5u})
        if (Length(p) > 1) {
            std::snprintf(text, sizeof text, "PocketMory %u holds one block.", unsigned(p));
            Refuse(__LINE__, text);
        }
    if (Length(6) != 0)
        Refuse(__LINE__, "PocketMory 6 is the reserved pool and holds no image blocks.");
    if (Start(6) == Start(5))
        Refuse(__LINE__, "PocketMory 5 holds no context block.");
    if (PoolSize() > kTableEntries)
        Refuse(__LINE__, "The reserved pool exceeds the 800 entries of the replacement table.");
    if (m_dwTotBankNum > 1 && End(7) + 1 != Z) {
        std::snprintf(text, sizeof text, "PocketMory 7 End must be the last block of a bank (%u).", unsigned(Z - 1));
        Refuse(__LINE__, text);
    }
}

void BBMgr_SAMSUNG_Pocketmory::EnablePlan()
{
    for (u32 p = kParts; p >= 1; --p) {
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 base = m_dwBankLogStart[b];
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(b), int(base), int(p - 1),
                      int(m_dwPad[p - 1]));
            if (p < kParts) {
                for (u32 i = 0; i < m_dwPad[p - 1]; ++i)
                    m_api_p->BlockEnableSet(1, base + Start(p) - m_dwPad[p - 1] + i, 0);
            } else {
                for (u32 n = Start(7) + Length(7); n <= End(7); ++n)
                    m_api_p->BlockEnableSet(1, base + n, 0);
                // The pool takes the replacements of the VFL areas only.
                for (u32 n = Start(6); n < Start(7); ++n)
                    m_api_p->BlockEnableSet(1, base + n, 0);
            }
            m_api_p->BlockEnableSet(1, base + Start(5), 1);
        }
        // Each bank's system block carries its system-block page.
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            m_api_p->BlockEnableSet(1, m_dwBankLogStart[b], 1);
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    if (m_pages_per_blk <= kSystemPage)
        Refuse(__LINE__, "Samsung PocketMory needs blocks of 127 pages or more: its system-block page is page 126.");
    if (m_mainarea_sz_bytes < 2048)
        Refuse(__LINE__, "Samsung PocketMory needs a main area of 2048 bytes or more.");
    if ((m_mainarea_sz_bytes == 2048 && m_spare_sz_bytes < 64) ||
        (m_mainarea_sz_bytes == 4096 && m_spare_sz_bytes < 104))
        Refuse(__LINE__, "The PocketMory spare layout needs 64 spare bytes a 2048-byte page, 104 a 4096-byte page.");
    if (m_img_blocks > m_dev_blocks)
        Refuse(__LINE__, "Image blks exceed device blks");
    ReadSettings();
    const u32 opt = m_dwPartOption[0];
    m_dwTotBankNum = ((opt & 0x0F000000u) ? 2 : 1) * ((opt & 0xF0000000u) ? 2 : 1);
    m_dwPlane = (opt & 0x000F0000u) ? 2 : 1;
    dbgprintf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));
    m_dwBankSize = m_dev_blocks / m_dwTotBankNum;
    CheckLayout();
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        m_dwBankLogStart[b] = b * (End(7) + 1);
        m_dwBankPhyStart[b] = b * m_dwBankSize;
    }
    m_dwPad[0] = Start(1);
    for (u32 p = 2; p < kParts; ++p)
        m_dwPad[p - 1] = Start(p) - (Start(p - 1) + Length(p - 1));
    m_dwPad[kParts - 1] = End(7) - (Start(7) + Length(7)) + 1;
    EnablePlan();
    for (int s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s]) {
            m_dwBlockMap[s] = static_cast<u32*>(Take(4 * m_dev_blocks));
            m_pPageBuf[s] = static_cast<u8*>(Take(m_page_sz_bytes));
            m_pVFLCxt[s] = static_cast<u8*>(Take(kMaxBanks * kCxtBytes));
        }
    }
    if (!m_pBlankPage)
        m_pBlankPage = static_cast<u8*>(Take(m_page_sz_bytes));
}

// ---- maps and context records ------------------------------------------------------

bool BBMgr_SAMSUNG_Pocketmory::Bad(u32 s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

bool BBMgr_SAMSUNG_Pocketmory::FailSocket(u32 s, const char* line)
{
    m_api_p->EvtLogPost(line);
    return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) != 0;
}

int BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0)
        return base;
    int result = 0;
    bool failed[4] = {};
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            if (Bad(s, m_dwBankPhyStart[b])) {
                char line[96];
                std::snprintf(line, sizeof line, "System block is bad, %d bad block in socket %d \n",
                              int(m_dwBankPhyStart[b]), int(SocketNumChange(s + 1)));
                failed[s] = true;
                if (!FailSocket(s, line))
                    result = 1;
            }
    if (result != 0)
        return result;
    for (u32 s = 0; s < 4; ++s)
        if (!MapBlocks(s, failed[s]))
            result = 1;
    return result;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(u32 s, u32 b)
{
    u8* r = m_pVFLCxt[s] + b * kCxtBytes;
    const u32 P = m_dwBankPhyStart[b], k = m_dwPlane, pool = PoolSize();
    std::memset(r, 0x00, kCxtBytes);
    codes::Store32LE(r, b);
    for (u32 i = 0; i < kFreeEntries; ++i)
        codes::Store16LE(r + kFreeList + 2 * i, static_cast<std::uint16_t>(i < 10 ? Start(7) / k + i : 0xFFFF));
    codes::Store32LE(r + 136, 0xFFFFFFFFu);
    codes::Store32LE(r + kCxtIndex, 3);
    std::memset(r + kBitmap, 0xFF, kBitmapBytes);
    u32 count = 0;
    for (u32 x = 0; x < pool; ++x)
        if (Bad(s, P + Start(6) + x)) {
            codes::Store16LE(r + kTable + 2 * x, 0xFFFF);
            ++count;
        }
    // Each bad block of a VFL area takes the next good pool block: entry x
    // of the table names the block that pool block x replaces.
    u32 next = 0;
    auto place = [&](u32 n) {
        ++count;
        r[kBitmap + n / 64] = static_cast<u8>(r[kBitmap + n / 64] & ~(0x80u >> ((n / 8) % 8)));
        while (next < pool && codes::Load16LE(r + kTable + 2 * next) == 0xFFFF)
            ++next;
        if (next < pool)
            codes::Store16LE(r + kTable + 2 * next++, static_cast<std::uint16_t>(n));
    };
    for (u32 n = Start(4); n < Start(5); ++n)
        if (Bad(s, P + n))
            place(n);
    // Candidate j is block Start5 + k j; its status byte describes that block.
    for (u32 j = 0; j < kCandidates; ++j) {
        const u32 n = Start(5) + k * j;
        u8 status = 0xFF;
        if (n < Start(6)) {
            status = Bad(s, P + n) ? 1 : 0;
            count += status;
        }
        r[kStatus + j] = status;
    }
    for (u32 n = Start(7); n < m_dwBankSize; ++n)
        if (Bad(s, P + n))
            place(n);
    codes::Store16LE(r + kBadCount, static_cast<std::uint16_t>(count));
    codes::Store16LE(r + kBadCount2, static_cast<std::uint16_t>(k == 1 ? count : (count + 1) / 2));
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 s, bool failed)
{
    u32* map = m_dwBlockMap[s];
    for (u32 i = 0; i < m_dev_blocks; ++i)
        map[i] = 0xFFFFFFFFu;
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        MakeVFLCxtLs(s, b);
        for (u32 u = 0; u < m_dwBankSize; ++u)
            map[m_dwBankLogStart[b] + u] = m_dwBankPhyStart[b] + u;
    }
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    char line[120];
    // A socket is reported once, with the first fault found.
    auto fail = [&](const char* text) {
        if (failed)
            return true;
        failed = true;
        return FailSocket(s, text);
    };
    auto count_bad = [&](u32 P, u32 from, u32 to) {
        u32 c = 0;
        for (u32 n = from; n <= to; ++n)
            c += Bad(s, P + n);
        return c;
    };
    const u32 pool = PoolSize();
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const u32 P = m_dwBankPhyStart[b], L = m_dwBankLogStart[b];
        const u8* r = Context(s, b);
        if (count_bad(P, Start(2), End(2)) > End(2) - Start(2) - Length(2) + 1) {
            std::snprintf(line, sizeof line, "Not enough blocks in TOC on DUT%d \n", dut);
            if (!fail(line))
                return false;
        }
        // The pool must hold every bad block of the VFL areas on a good
        // pool block.
        const u32 good_pool = pool - count_bad(P, Start(6), Start(7) - 1);
        const u32 needed = count_bad(P, Start(4), End(4)) + count_bad(P, Start(7), End(7));
        const u32 listed = count_bad(P, Start(4), Start(5) - 1) + count_bad(P, Start(7), m_dwBankSize - 1);
        if (needed > End(6) - Start(6) || listed > good_pool) {
            std::snprintf(line, sizeof line, "Not enough blocks in VFS reserved area on DUT%d \n", dut);
            if (!fail(line))
                return false;
        }
        u32 toc = Start(2);
        while (toc < End(2) && Bad(s, P + toc))
            ++toc;
        map[L + Start(2)] = P + toc;
        // VFL data blocks on a bad block: the pool block the table names.
        for (u32 area : {4u, 7u})
            for (u32 n = Start(area); n < Start(area) + Length(area); ++n) {
                if (!Bad(s, P + n))
                    continue;
                for (u32 x = 0; x < pool; ++x) {
                    const u32 v = codes::Load16LE(r + kTable + 2 * x);
                    if (v == n && !Bad(s, P + Start(6) + x)) {
                        map[L + n] = P + Start(6) + x;
                        break;
                    }
                }
            }
        for (u32 i = 0; i < kCandidates; ++i)
            if (r[kStatus + i] == 0) {
                codes::Store32LE(m_pVFLCxt[s] + b * kCxtBytes + kCxtIndex, (i + 3) % 4);
                map[L + Start(5)] = P + Start(5) + m_dwPlane * i;
                break;
            }
    }
    // Bank 0's paired area: good pairs only, in order.
    u32 next = Start(3);
    for (u32 n = Start(3); n <= Start(3) + Length(3) && n + 1 < Start(4); n += 2) {
        if (Bad(s, n) || Bad(s, n + 1))
            continue;
        map[next] = n;
        map[next + 1] = n + 1;
        next += 2;
    }
    if (next < Start(3) + Length(3)) {
        std::snprintf(line, sizeof line, "Not enough blocks in paired area on DUT%d \n", dut);
        if (!fail(line))
            return false;
    }
    // Whatever the layout could not move off a bad block fails the socket.
    const u32 logical_end = NumBlocksProgGet() < m_dev_blocks ? NumBlocksProgGet() : m_dev_blocks;
    for (u32 l = 0; l < logical_end && !failed; ++l) {
        const u32 phys = map[l] < m_dev_blocks ? map[l] : l;
        if (m_api_p->BlockEnableGet(1, l) && Bad(s, phys)) {
            std::snprintf(line, sizeof line, "Block %d falls on bad block %d on DUT%d \n", int(l), int(phys), dut);
            if (!fail(line))
                return false;
        }
    }
    return true;
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical >= m_dev_blocks)
        Raise(40, __LINE__, nullptr);
    for (int s = 0; s < 4; ++s)
        phys[s] = m_dwBlockMap[s][logical];
}

// ---- pages ---------------------------------------------------------------------------

void BBMgr_SAMSUNG_Pocketmory::BuildPage(u32 s, u32 b, bool context)
{
    u8* p = m_pPageBuf[s];
    const u8* r = Context(s, b);
    if (context) {
        std::memset(p, 0x00, m_mainarea_sz_bytes);
        std::memcpy(p, r, kCxtBytes);
    } else {
        std::memset(p, 0xFF, m_mainarea_sz_bytes);
        std::memcpy(p, r + kStatus, kCandidates);
    }
    MakeSpareData(p, m_mainarea_sz_bytes, p + m_mainarea_sz_bytes, m_spare_sz_bytes, context ? 1 : 0);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const bool system = block == m_dwBankLogStart[b] && page == kSystemPage;
        const bool context = block == m_dwBankLogStart[b] + Start(5) && page == 0;
        if (!system && !context)
            continue;
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < 4; ++s) {
            BuildPage(s, b, context);
            data[s] = m_pPageBuf[s];
        }
        return;
    }
    if (data[0] && std::memcmp(data[0], m_pBlankPage, m_page_sz_bytes) == 0)
        for (int s = 0; s < 4; ++s)
            data[s] = nullptr;
}
