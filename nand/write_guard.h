// The write guard of the device algorithm.  Whatever layout a scheme's
// translation and page data make, the passes that program or erase ask it
// first, socket by socket:
//  - a socket whose bad-block list no power-up has built (none yet, or
//    power-down has cleared it) is never programmed or erased;
//  - a block the socket lists as bad is never programmed or erased (unless
//    the scheme manages no bad blocks and writes its image over them);
//  - no page is programmed twice between erases, and no physical block
//    receives the data of two logical blocks;
//  - a block the scheme names for programming before the image is
//    programmed.
// The record of what each socket's blocks hold lives as long as the
// bad-block table it is kept beside: the devices keep their pages across a
// power cycle, so only an erase of a block clears what the record holds of
// it.  Only the offending writes are refused; each socket's first refusal
// since power-up is its finding (the socket has failed; further refusals
// add nothing to the report).  The guard keeps the record and answers;
// StdNand reports.
#pragma once

#include <cstdint>
#include <vector>

class WriteGuard {
public:
    using u8 = std::uint8_t;
    using u32 = std::uint32_t;

    static constexpr u32 kNone = 0xFFFFFFFF;

    enum Fault : u8 {
        kAllowed,
        kNoList,         // no power-up has built the socket's bad-block list
        kListedBad,      // the block is on the socket's bad-block list
        kOtherLogical,   // the block holds data of another logical block
        kPageTwice,      // the page was programmed since the last erase
        kNotProgrammed,  // a block named for pre-programming got no page
    };

    // What the guard found on one DUT; `other` is the logical block that
    // wrote the block first (kOtherLogical).
    struct Finding {
        Fault fault = kAllowed;
        u32 physical = kNone;
        u32 other = kNone;
    };

    // The record begins with the bad-block table: nothing written, no
    // socket's list built.  `listed` is the per-block bad-block byte table
    // (bit i for DUT i+1), kept by the caller for the life of the record.
    void Open(const u8* listed, u32 blocks, u32 pagesPerBlock);
    // A power-up has built the bad-block lists of the DUTs in `duts`;
    // `overBadBlocks` exempts listed blocks.  Findings start afresh.
    void ListsBuilt(u8 duts, bool overBadBlocks);
    // The lists are gone (a power-up rebuilds them, power-down has cleared
    // them): every write is refused until the next ListsBuilt.  The record
    // of the blocks stays.
    void ListsDropped() { m_lists = 0; }
    // The DUTs of `duts` whose block phys[dut] is on their list, as the
    // guard refuses it.
    u8 ListedAmong(const u32 phys[4], u8 duts) const;

    // The physical block of every DUT that the pass's next pages of
    // `logical` go to.
    void Aim(u32 logical, const u32 phys[4]);
    bool AimedAt(u32 logical) const { return m_aimLogical == logical; }
    u32 AimedBlock(int dut) const { return m_aimPhys[dut]; }

    // Page `page` of the aimed block is about to be programmed on the DUTs
    // in `duts`; answers the DUTs that may take it and records them.  A
    // refused DUT gets its finding unless it has one already.
    u8 ProgramPage(u32 page, u8 duts, Finding found[4]);
    // The aimed block is about to be erased on the DUTs in `duts`; answers
    // the DUTs that may erase it and forgets what they held.
    u8 EraseAimed(u8 duts, Finding found[4]);
    // Block `block` was erased on the DUTs in `duts` (the device's own
    // numbering, no translation).
    void Erased(u32 block, u8 duts);

    // A block named for pre-programming: Name() before its pages, then
    // Missed() answers the DUTs of `duts` that no page reached, with their
    // findings.  Free pages (all 0xFF, left erased) count as reached.
    void Name() { m_reached = 0; }
    void Reached(u8 duts) { m_reached |= duts; }
    u8 Missed(u8 duts, Finding found[4]);

private:
    bool Listed(int dut, u32 block) const;
    void Refuse(int dut, Fault fault, u32 physical, u32 other, Finding found[4]);
    std::size_t PageBit(int dut, u32 block, u32 page) const;

    const u8* m_listed = nullptr;
    u32 m_blocks = 0;
    u32 m_pages = 0;
    bool m_overBadBlocks = false;
    u8 m_lists = 0;    // DUTs whose bad-block list a power-up has built
    u8 m_found = 0;    // DUTs with a finding since power-up
    u8 m_reached = 0;  // DUTs a page of the named block reached
    u32 m_aimLogical = kNone;
    u32 m_aimPhys[4] = {kNone, kNone, kNone, kNone};
    std::vector<u32> m_owner;                 // per DUT and block: the logical block written there
    std::vector<std::uint64_t> m_programmed;  // per DUT, block and page: programmed since its erase
};
