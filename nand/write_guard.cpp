// The write guard's record, and how the device algorithm's passes consult
// it and report what it refuses.
#include "nand/write_guard.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

// ---- the record ----

void WriteGuard::Open(const u8* listed, u32 blocks, u32 pagesPerBlock)
{
    m_listed = listed;
    m_blocks = blocks;
    m_pages = pagesPerBlock;
    m_overBadBlocks = false;
    m_lists = 0;
    m_found = 0;
    m_reached = 0;
    m_aimLogical = kNone;
    for (u32& p : m_aimPhys)
        p = kNone;
    m_owner.assign(static_cast<std::size_t>(4) * blocks, kNone);
    // One bit per page, rounded up to whole 64-bit words: 4 sockets of 2 blocks with 10 pages need
    // 80 bits, and (80 + 63) / 64 gives 2 words.
    m_programmed.assign((static_cast<std::size_t>(4) * blocks * pagesPerBlock + 63) / 64, 0);
}

void WriteGuard::ListsBuilt(u8 duts, bool overBadBlocks)
{
    // Without a table from Open no socket gets its list bit, so its writes are refused as kNoList,
    // and Listed, which its callers reach only past that bit, does not read through null.
    m_lists = m_listed ? static_cast<u8>(duts & 0xF) : 0;
    m_overBadBlocks = overBadBlocks;
    m_found = 0;
}

WriteGuard::u8 WriteGuard::ListedAmong(const u32 phys[4], u8 duts) const
{
    u8 listed = 0;
    for (int i = 0; i < 4; ++i)
        if ((duts >> i & 1u) && (m_lists >> i & 1u) && phys[i] < m_blocks && Listed(i, phys[i]))
            listed |= static_cast<u8>(1u << i);
    return listed;
}

void WriteGuard::Aim(u32 logical, const u32 phys[4])
{
    m_aimLogical = logical;
    for (int i = 0; i < 4; ++i)
        m_aimPhys[i] = phys[i];
}

bool WriteGuard::Listed(int dut, u32 block) const
{
    return !m_overBadBlocks && (m_listed[block] >> dut & 1u);
}

// Flattens socket, block and page into one bit index. With 1024 blocks of 64 pages, socket 1,
// block 2, page 3 gives (1024 + 2) * 64 + 3 = 65667, which is bit 3 of word 1026. Callers check
// the ranges first.
std::size_t WriteGuard::PageBit(int dut, u32 block, u32 page) const
{
    return (static_cast<std::size_t>(dut) * m_blocks + block) * m_pages + page;
}

// Fills found[dut] only for the socket's first refusal. Later ones leave the entry at kAllowed, so
// GuardReport stays silent while the caller's mask still withholds the write.
void WriteGuard::Refuse(int dut, Fault fault, u32 physical, u32 other, Finding found[4])
{
    const u8 bit = static_cast<u8>(1u << dut);
    if (m_found & bit)
        return;
    m_found |= bit;
    found[dut] = {fault, physical, other};
}

WriteGuard::u8 WriteGuard::ProgramPage(u32 page, u8 duts, Finding found[4])
{
    // Set before the checks, so a socket whose page is refused below counts as reached and Missed
    // does not blame it for the same block again.
    m_reached |= duts;
    u8 allowed = 0;
    for (int i = 0; i < 4; ++i) {
        const u8 bit = static_cast<u8>(1u << i);
        if (!(duts & bit))
            continue;
        const u32 p = m_aimPhys[i];
        if (!(m_lists & bit)) {
            Refuse(i, kNoList, p, kNone, found);
            continue;
        }
        // The translation addresses every socket inside the device.
        if (p >= m_blocks || page >= m_pages) {
            allowed |= bit;
            continue;
        }
        u32& owner = m_owner[static_cast<std::size_t>(i) * m_blocks + p];
        const std::size_t at = PageBit(i, p, page);
        if (Listed(i, p)) {
            Refuse(i, kListedBad, p, kNone, found);
        } else if (owner != kNone && owner != m_aimLogical) {
            // Logical block 5 takes physical block 9 with its first page; a page of logical block
            // 6 aimed at 9 then ends here with 5 as the other block, until 9 is erased.
            Refuse(i, kOtherLogical, p, owner, found);
        } else if (m_programmed[at / 64] >> (at % 64) & 1u) {
            Refuse(i, kPageTwice, p, kNone, found);
        } else {
            owner = m_aimLogical;
            m_programmed[at / 64] |= std::uint64_t(1) << (at % 64);
            allowed |= bit;
        }
    }
    return allowed;
}

// Both the owner and the page bits must go: a leftover owner would turn away another logical
// block, and a leftover bit would refuse the page as kPageTwice.
void WriteGuard::Erased(u32 block, u8 duts)
{
    if (block >= m_blocks)
        return;
    for (int i = 0; i < 4; ++i) {
        if (!(duts >> i & 1u))
            continue;
        m_owner[static_cast<std::size_t>(i) * m_blocks + block] = kNone;
        for (u32 page = 0; page < m_pages; ++page) {
            const std::size_t at = PageBit(i, block, page);
            m_programmed[at / 64] &= ~(std::uint64_t(1) << (at % 64));
        }
    }
}

WriteGuard::u8 WriteGuard::EraseAimed(u8 duts, Finding found[4])
{
    u8 allowed = 0;
    for (int i = 0; i < 4; ++i) {
        const u8 bit = static_cast<u8>(1u << i);
        if (!(duts & bit))
            continue;
        const u32 p = m_aimPhys[i];
        if (!(m_lists & bit)) {
            Refuse(i, kNoList, p, kNone, found);
            continue;
        }
        if (p < m_blocks && Listed(i, p)) {
            Refuse(i, kListedBad, p, kNone, found);
            continue;
        }
        // The record is cleared when permission is given, before the caller erases. An aimed block
        // outside the device is allowed too, and Erased then changes nothing.
        Erased(p, bit);
        allowed |= bit;
    }
    return allowed;
}

// Relies on Name having cleared m_reached, since bits left from an earlier block would hide a
// miss. The answer includes sockets that already had a finding, though their found entry stays at
// kAllowed.
WriteGuard::u8 WriteGuard::Missed(u8 duts, Finding found[4])
{
    u8 missed = 0;
    for (int i = 0; i < 4; ++i) {
        const u8 bit = static_cast<u8>(1u << i);
        if (!(duts & bit) || (m_reached & bit))
            continue;
        Refuse(i, kNotProgrammed, m_aimPhys[i], kNone, found);
        missed |= bit;
    }
    return missed;
}

// ---- the device algorithm's side ----

void StdNand::GuardListsBuilt(u8 duts)
{
    // The scheme None lays the image over bad blocks by design.
    m_Guard.ListsBuilt(duts, m_BBHandlingType == 0);
}

// Posts one line per finding and passes it to MisCompare for that socket alone. A 0 from
// MisCompare makes the result false, but the loop goes on so that the remaining sockets are
// reported too.
bool StdNand::GuardReport(DEV_OP_E op, u32 logical, u32 page, const WriteGuard::Finding* found)
{
    const char* name = nullptr;
    BBQueryFunc query = nullptr;
    if (BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(m_BBHandlingType), &query))
        BadBlockMgr::BBSchemeGetName(query, &name);
    bool goOn = true;
    for (int i = 0; i < 4; ++i) {
        const WriteGuard::Finding& f = found[i];
        if (f.fault == WriteGuard::kAllowed)
            continue;
        char head[128];
        // Printed socket numbers run against the index: index 0 is Skt4 and index 3 is Skt1.
        std::snprintf(head, sizeof head, "Write guard: scheme %u \"%s\", Skt%d: ", m_BBHandlingType, name ? name : "",
                      4 - i);
        char line[256];
        const char* what = op == AlgorithmTypes::ERASE ? "erased" : "programmed";
        switch (f.fault) {
        case WriteGuard::kNoList:
            std::snprintf(line, sizeof line,
                          "%sno bad-block list (not powered up); logical block %u not %s, socket failed", head, logical,
                          what);
            break;
        case WriteGuard::kListedBad:
            std::snprintf(line, sizeof line, "%slogical block %u goes to bad block %u; not %s, socket failed", head,
                          logical, f.physical, what);
            break;
        case WriteGuard::kOtherLogical:
            std::snprintf(line, sizeof line,
                          "%slogical blocks %u and %u both go to block %u; not programmed, socket failed", head,
                          f.other, logical, f.physical);
            break;
        case WriteGuard::kPageTwice:
            std::snprintf(line, sizeof line,
                          "%slogical block %u programs page %u of block %u a second time; not programmed, "
                          "socket failed",
                          head, logical, page, f.physical);
            break;
        default:
            std::snprintf(line, sizeof line,
                          "%sblock %u named for pre-programming (logical block %u) not programmed; socket failed", head,
                          f.physical, logical);
            break;
        }
        PostLine(line);
        stdnand::Dbg("%s\n", line);
        if (MisCompare(op, static_cast<u8>(1u << i), DeviceAddrCompute(logical, page), 0) == 0)
            goOn = false;
    }
    return goOn;
}

// Answers the selection the page may still go to, -1 when no socket may take it, or -2 when
// GuardReport says to stop. With sel 0xF, sockets 0 to 2 active and socket 1 refused, duts is 0x7
// and the answer 0x5.
int StdNand::GuardPage(u32 block, u32 page, int sel)
{
    if (!m_Guard.AimedAt(block))
        return sel;
    const u8 duts = static_cast<u8>(sel == 0xF ? ActiveDuts() : sel);
    WriteGuard::Finding found[4];
    const u8 allowed = m_Guard.ProgramPage(page, duts, found);
    if (allowed == duts)
        return sel;
    if (!GuardReport(AlgorithmTypes::PROGRAM, block, page, found))
        return -2;
    return allowed ? allowed : -1;
}

StdNand::u8 StdNand::GuardErase(u32 logical, const u32* phys, bool& goOn)
{
    m_Guard.Aim(logical, phys);
    const u8 active = static_cast<u8>(ActiveDuts());
    WriteGuard::Finding found[4];
    const u8 allowed = m_Guard.EraseAimed(active, found);
    // GuardReport runs only when a socket was refused. If the refused sockets had their finding
    // before, it has nothing to post and answers true.
    goOn = allowed == active || GuardReport(AlgorithmTypes::ERASE, logical, 0, found);
    return allowed;
}

bool StdNand::GuardNamedMissed(u32 logical)
{
    WriteGuard::Finding found[4];
    // The aim is tested first because m_aimPhys describes the aimed logical block alone; for
    // another one Missed would name the wrong physical block.
    if (!m_Guard.AimedAt(logical) || !m_Guard.Missed(static_cast<u8>(ActiveDuts()), found))
        return true;
    return GuardReport(AlgorithmTypes::PROGRAM, logical, 0, found);
}
