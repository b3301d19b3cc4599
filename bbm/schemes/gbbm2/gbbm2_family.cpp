/*
 * Common base for schemes that keep special blocks and replacements in an RBA at the device end. A
 * derived class fills m_layout, reads its settings and calls the set-up helpers;
 * BadBlocksReadNotify then has the page images built from the bad-block lists.
 * CalculateReplacementBlks writes the chosen blocks into the lists and the layout, where
 * BlockNumTranslate and the page builders find them. Pages for delivery are put together in one
 * buffer per socket, so a delivered page lasts until the next one is built for that socket.
 */
#include "bbm/schemes/gbbm2/gbbm2_family.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/spare_ecc.h"
#include "platform/dbgcon.h"

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kChunk = 16;
// The spare chunks start behind four 512-byte sectors, 4 * 512 = 0x800.
constexpr std::uint32_t kChunkBase = 0x800;
// Listed blocks a map page can hold besides its header.
constexpr std::uint32_t kMapEntries = 127;

}  // namespace

GBBM2Family::~GBBM2Family()
{
    if (m_layout.dtor_text)
        dbgprintf("%s", m_layout.dtor_text);
    FreePages();
}

void GBBM2Family::FreePages()
{
    for (int s = 0; s < 4; ++s)
        for (std::uint8_t** p :
             {&m_pUPCBPage[s], &m_pPartPage[s], &m_pLPCBPage[s], &m_pUBMPPage[s], &m_pLBMPPage[s], &m_pPageBuf[s]})
            HostFree(*p);
    for (std::uint8_t** p : {&m_pMapHeadPage, &m_pBlankPage, &m_pExtraPage})
        HostFree(*p);
    HostFree(m_pPartEntry);
}

// m_dwPageBytes must be set before. The 0xFF fill is the erased state of flash, so bytes no
// builder writes are left unprogrammed.
std::uint8_t* GBBM2Family::TakePage()
{
    auto* p = static_cast<std::uint8_t*>(HostAlloc(m_dwPageBytes, __LINE__));
    std::memset(p, 0xFF, m_dwPageBytes);
    return p;
}

// The value starts at 0, so a read that leaves it untouched yields 0.
std::uint32_t GBBM2Family::Setting(const char* name, std::uint16_t line)
{
    std::uint32_t value = 0;
    SFValueGetPrivate(name, &value, line, m_src_file);
    return value;
}

// ---- set-up -------------------------------------------------------------------

void GBBM2Family::ReadUnlockedAndBaseInit(std::uint32_t& unlocked)
{
    unlocked = Setting("Unlocked area: Start block", __LINE__);
    const std::uint32_t rba = Setting(m_spec_func_RBA_size, __LINE__);
    // The RBA must hold the special blocks; the rest absorbs bad blocks.
    const std::uint32_t specials = static_cast<std::uint32_t>(m_layout.specials);
    // Also keeps the subtraction below from wrapping: an RBA of 4 blocks with 6 specials would
    // give a huge unsigned count.
    if (rba < specials)
        Raise(553, __LINE__, "RBA area is too small for the special blocks.");
    // The count sizes the bad-block lists: an RBA the device cannot hold is
    // refused before anything is taken for it (the area checks after the
    // base set-up give the same answer for it).
    if (rba > m_dev_blocks)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    // Must be set before the base set-up, which sizes its lists by it. An RBA of 20 blocks with 6
    // specials leaves room for 14 bad blocks.
    m_blk_bad_max = rba - specials;
    BadBlockMgr::Initialize();
}

// Releases the pages of an earlier set-up first, so Initialize may run again.
void GBBM2Family::AllocatePages(bool with_part, bool with_maphead)
{
    FreePages();
    // Page and spare size are in device words: (1024 + 32) words of 2 bytes make 2112 bytes.
    m_dwPageBytes = (m_page_size + m_spare_sz) * m_dev_word_size;
    auto page = [this] { return TakePage(); };
    for (int s = 0; s < 4; ++s) {
        m_pUPCBPage[s] = page();
        if (with_part)
            m_pPartPage[s] = page();
        m_pLPCBPage[s] = page();
        m_pUBMPPage[s] = page();
        m_pLBMPPage[s] = page();
        m_pPageBuf[s] = page();
    }
    if (with_maphead)
        m_pMapHeadPage = page();
    m_pBlankPage = page();
    m_pExtraPage = page();
    if (with_part) {
        m_pPartEntry =
            static_cast<XsrPartEntry*>(HostAlloc(sizeof(XsrPartEntry) * XsrPartitions::MAX_PARTS, __LINE__));
        std::memset(m_pPartEntry, 0xFF, sizeof(XsrPartEntry) * XsrPartitions::MAX_PARTS);
    }
}

// Accepts only UBA start <= unlocked start < RBA start, with the RBA ending exactly at the device
// end. For 1024 device blocks, an RBA of 20 must start at 1004. The sums are taken in 64 bits so
// that large settings cannot wrap past the comparisons.
void GBBM2Family::CheckAreas()
{
    const std::uint64_t rba_end = std::uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks)
        return Raise(553, __LINE__, "Image blks exceed device blks");
    if (m_usUBAStartNo >= m_dev_blocks)
        return Raise(553, __LINE__, "UBA area exceeds device size.");
    if (rba_end > m_dev_blocks)
        return Raise(553, __LINE__, "RBA area exceeds device size.");
    if (rba_end != m_dev_blocks)
        return Raise(553, __LINE__, "RBA area is not at the end of the device");
    if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end)
        return Raise(553, __LINE__, "UBA start block is in RBA area.");
    if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        return Raise(553, __LINE__, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        return Raise(553, __LINE__, "Start of second partition overlaps with RBA area");
    // The image must reach past the UBA start and the RBA, or the user
    // block count wraps.
    if (std::uint64_t(m_usUBAStartNo) + m_usRBABlkAmount > m_img_blocks)
        return Raise(553, __LINE__, "Image blks too few for UBA and RBA area");
    // With 1024 image blocks, UBA start 0 and an RBA of 20, this gives 1004 user blocks. The check
    // that follows needs the count.
    m_dwUserBlocks = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
    CheckImageReachesSpecials();
}

// Compares the real image length with the blocks to be programmed. The length comes as decimal
// text, and a partly filled last block counts as a whole one because of the rounding up.
void GBBM2Family::CheckImageReachesSpecials()
{
    // (No image at all yet: nothing to judge.)
    const char* size_text = m_api_p->ParamStrGet(18);
    const std::uint64_t image_bytes = size_text ? std::strtoull(size_text, nullptr, 10) : 0;
    const std::uint64_t block_bytes = std::uint64_t(m_pages_per_blk) * m_page_sz_bytes;
    const std::uint64_t image_blocks = block_bytes ? (image_bytes + block_bytes - 1) / block_bytes : 0;
    if (image_bytes != 0 && image_blocks < NumBlocksProgGet())
        RaiseF(553, __LINE__,
               "The image ends at block %u: it must hold the %u user blocks and the %u special blocks after them.",
               static_cast<unsigned>(image_blocks), static_cast<unsigned>(m_dwUserBlocks),
               static_cast<unsigned>(NumBlocksProgGet() - m_dwUserBlocks));
}

// Goes through the blocks that are programmed but not read back, if there are such. Both counts
// depend on m_dwUserBlocks, so CheckAreas has to run first.
void GBBM2Family::EnableSpecialBlocks()
{
    for (std::uint32_t b = NumBlocksReadGet(); b < NumBlocksProgGet(); ++b) {
        m_api_p->BlockEnableSet(1, b, 1);
        m_api_p->BlockEnableSet(0, b, 1);
    }
    m_api_p->BlockEnableCommit();
}

// ---- bad blocks and replacements -------------------------------------------

bool GBBM2Family::IsBad(int s, std::uint32_t block) const
{
    // A socket without a list has no bad blocks.
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    if (!list)
        return false;
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (list[i].bad_block == block)
            return true;
    return false;
}

// A block that is not listed stands for itself, so callers need no separate test for good blocks.
std::uint32_t GBBM2Family::Replacement(int s, std::uint32_t block) const
{
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    if (list)
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
            if (list[i].bad_block == block)
                return list[i].repl_block;
    return block;
}

// The lists must be complete before pages are built from them, so the base goes first and its
// error ends the sequence.
int GBBM2Family::BadBlocksReadNotify()
{
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    return PCBBufferGenerate();
}

// Nothing to rebuild: the special pages come from settings and bad-block lists, not from the image
// content.
void GBBM2Family::NewImageDataNotify() {}

// Takes good blocks from both ends of the device's last area, separately for each socket. Example
// with two upward and one downward special, RBA 1004-1023, unlocked start 512 and bad blocks 50,
// 700, 1005, 1023: the LPCB lands on 1022, the UPCB pair on 1004 and 1006, block 50 is replaced by
// 1021 and block 700 by 1007.
int GBBM2Family::CalculateReplacementBlks()
{
    for (int s = 0; s < 4; ++s) {
        std::uint32_t t = m_dev_blocks - 1;
        // Special blocks are picked before any replacement, which gives them the outermost good
        // blocks at both ends.
        for (int i = 0; i < m_layout.n_downward; ++i) {
            while (IsBad(s, t))
                --t;
            m_layout.downward[i][s] = t;
            --t;
        }
        std::uint32_t u = m_usRBAStartNo;
        for (int i = 0; i < m_layout.n_upward; ++i) {
            while (IsBad(s, u))
                ++u;
            m_layout.upward[i][s] = u;
            ++u;
        }
        BB_LIST_ENTRY* list = m_bad_blk_list[s];
        for (std::uint32_t i = 0; list && i < m_bad_blk_num[s]; ++i) {
            BB_LIST_ENTRY& e = list[i];
            if (e.bad_block < m_layout.boot_blocks) {
                // Boot blocks are skipped, not replaced.
            } else if (e.bad_block < m_UnlockedAreaStartBlk) {
                // Blocks of the locked part draw from the top downward, those of the unlocked part
                // from the bottom upward, so each part has its own run of replacements.
                while (IsBad(s, t))
                    --t;
                e.repl_block = t;
                --t;
            } else if (e.bad_block < m_usRBAStartNo) {
                while (IsBad(s, u))
                    ++u;
                e.repl_block = u;
                ++u;
            } else {
                // A bad block inside the RBA gets no replacement and maps to itself; the searches
                // above step over it.
                e.repl_block = e.bad_block;
            }
        }
        // The blocks taken upward must stay below those taken downward.
        if (u - 1 >= t + 1)
            Raise(552, __LINE__, "RBA table overflow");
        if (m_layout.report_blocks)
            dbgprintf(" m_first_UPCB_blk[%d] = %u m_first_LPCB_blk[%d] = %u\n", s,
                      static_cast<unsigned>(m_first_UPCB_blk[s]), s, static_cast<unsigned>(m_first_LPCB_blk[s]));
    }
    return 0;
}

// ---- translation and counts -------------------------------------------------

std::uint32_t GBBM2Family::NumBlocksProgGet()
{
    return m_dwUserBlocks + static_cast<std::uint32_t>(m_layout.specials);
}

// Turns a logical block into the physical block of each socket, which can differ because every
// socket has its own bad blocks. Valid after CalculateReplacementBlks has filled the replacements
// and the special block numbers.
void GBBM2Family::BlockNumTranslate(std::uint32_t log, std::uint32_t phys[4])
{
    if (log > NumBlocksProgGet())
        return Raise(40, __LINE__, nullptr);
    if (log < m_dwUserBlocks) {
        std::uint32_t p = log + m_usUBAStartNo;
        // With the RBA ending at the device end, as CheckAreas demands, a block moved past it
        // reaches the device size and is refused in the loop below.
        if (p >= m_usRBAStartNo)
            p += m_usRBABlkAmount;  // image blocks never land in the RBA
        for (int s = 0; s < 4; ++s) {
            if (p >= m_dev_blocks)
                return Raise(553, __LINE__, "effective block number exceeds device size");
            phys[s] = Replacement(s, p);
        }
        return;
    }
    const std::uint32_t k = log - m_dwUserBlocks;
    // Catches log equal to NumBlocksProgGet, which the first test lets through.
    if (k >= static_cast<std::uint32_t>(m_layout.specials))
        return Raise(40, __LINE__, nullptr);
    for (int s = 0; s < 4; ++s)
        phys[s] = m_layout.logical[k][s];
}

// Special blocks are programmed with their spare area whatever m_prog_spare says, since their
// marks and codes lie there.
std::uint32_t GBBM2Family::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t)
{
    if (m_prog_spare == 0 && block < m_dwUserBlocks)
        return m_page_size;
    return m_page_size + m_spare_sz;
}

// Unlike programming, reading applies the same rule to user and special blocks, and only the value
// 1 includes the spare.
std::uint32_t GBBM2Family::NumWordsReadPerPageGet(std::uint32_t, std::uint32_t)
{
    return m_page_size + (m_prog_spare == 1 ? m_spare_sz : 0);
}

// ---- page images --------------------------------------------------------------

void GBBM2Family::BuildControlPage(std::uint8_t* page, const char* signature, std::uint32_t block)
{
    // Writes exactly 20 bytes: signature in 0-7, the value 1 in 8-9, the block number in 10-11 and
    // zeros in 12-19. The rest of the page and the spare are left to the caller.
    std::memcpy(page, signature, 8);
    codes::Store16LE(page + 8, 1);
    codes::Store16LE(page + 10, static_cast<std::uint16_t>(block));
    std::memset(page + 12, 0x00, 8);
}

// Lists the bad blocks from lo up to but not including hi. Replacements must already be computed,
// and the spare is set afterwards by the caller.
void GBBM2Family::BuildMapPage(std::uint8_t* page, int s, std::uint32_t lo, std::uint32_t hi, std::uint16_t version)
{
    std::memset(page, 0xFF, m_mainarea_sz_bytes);
    page[0] = 0xFE;
    page[1] = 0xFC;
    codes::Store16LE(page + 2, version);
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    std::uint32_t n = 0;
    // With 127 entries of 4 bytes behind the 4-byte header, the table ends at byte 512, exactly
    // one sector; a further entry would run past it.
    for (std::uint32_t i = 0; list && i < m_bad_blk_num[s] && i < kMapEntries; ++i) {
        const BB_LIST_ENTRY& e = list[i];
        if (e.bad_block < lo || e.bad_block >= hi)
            continue;
        std::uint8_t* entry = page + 4 + 4 * n++;
        codes::Store16LE(entry, static_cast<std::uint16_t>(e.bad_block));
        // The replacement is stored relative to the RBA start. Bad block 50 replaced by 1021 with
        // the RBA at 1004 gives 50 and 17, stored as 32 00 11 00.
        codes::Store16LE(entry + 2, static_cast<std::uint16_t>(e.repl_block - m_usRBAStartNo));
    }
}

bool GBBM2Family::SwapNeeded()
{
    return m_dev_word_size == 2 && m_api_p->ParamGet(8) == 0;
}

// Covers main and spare area, so it has to run once per built page and after its spare is set; a
// second call would undo the first.
void GBBM2Family::SwapPage(std::uint8_t* page)
{
    codes::SwapPairs16(page, m_dwPageBytes);
}

// Returns true when the socket's pages must not be built. Every entry of the list counts here,
// including bad blocks that a map page would filter out.
bool GBBM2Family::MapTableTooSmall(int s, int& result)
{
    if (m_bad_blk_num[s] <= kMapEntries)
        return false;
    char line[96];
    std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                  static_cast<unsigned>(m_bad_blk_num[s]), s + 1);
    m_api_p->EvtLogPost(line);
    // One bit per socket: s = 2 gives mask 0x04 and is logged as DUT3. The result turns into an
    // error only when MisCompare returns 0, otherwise the run goes on without this socket.
    if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
        result = 1;
    return true;
}

void GBBM2Family::SetSpareAreaValues(std::uint8_t* page, std::uint8_t* spare, std::uint8_t kind)
{
    EccGen3(page, false);
    // The partition page keeps its spare as the caller prepared it.
    if (kind == KIND_PART)
        return;
    std::uint8_t* f = spare;
    if (kind == KIND_UPCB || kind == KIND_LPCB || kind == KIND_UBMP) {
        // A page number, block times pages per block, stored low byte first. An RBA start of 1004
        // with 32 pages per block gives 32128 = 0x7D80, stored as 80 7D 00.
        std::uint32_t address = m_usRBAStartNo * m_pages_per_blk;
        if (kind == KIND_LPCB)
            address = (m_dev_blocks - 1) * m_pages_per_blk;
        else if (kind == KIND_UBMP)
            address += 2;
        spare[0] = static_cast<std::uint8_t>(address);
        spare[1] = static_cast<std::uint8_t>(address >> 8);
        spare[2] = static_cast<std::uint8_t>(address >> 16);
        // Three address bytes and the 13 fixed ones fill 16 bytes. Without an address the fixed
        // part ends at byte 12, and bytes 13-15 are left as they were.
        f = spare + 3;
    }
    // The map pages without an address start the fixed part at byte 0.
    f[0] = 0xFE;
    f[1] = 0xFF;
    f[2] = 0xFF;
    f[3] = ecc_gen[0];
    f[4] = ecc_gen[1];
    f[5] = ecc_gen[2];
    f[6] = 0x00;
    f[7] = 0x00;
    std::memset(f + 8, 0xFF, 5);
}

// Sets the first 8 bytes and leaves the rest of the spare unchanged.
void GBBM2Family::SetSpareAreaValuesLargeDW(std::uint8_t*, std::uint8_t* spare, std::uint8_t)
{
    static const std::uint8_t kMarks[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare, kMarks, sizeof kMarks);
}

void GBBM2Family::SetSpareWide512(std::uint8_t* spare)
{
    std::memset(spare, 0xFF, m_spare_sz_bytes);
    // Byte 21 is byte 5 of the second 16-byte chunk, one mark per sector of the page. A spare of
    // 21 bytes or less has no such byte and stays blank.
    if (m_spare_sz_bytes > 21) {
        spare[5] = 0xFE;
        spare[21] = 0xFE;
    }
}

void GBBM2Family::UnsupportedPageSize()
{
    if (m_page_size == 256)
        return Raise(552, __LINE__, "Under development.");
    dbgprintf("m_page_size = %u\n", static_cast<unsigned>(m_page_size));
    Raise(552, __LINE__, "Not defined spare area.");
}

// ---- page delivery ------------------------------------------------------------

void GBBM2Family::CheckAssemblyFits()
{
    // Four sectors in the main area and four chunks behind them.
    if (m_dwPageBytes < kChunkBase + 4 * kChunk || m_mainarea_sz_bytes < kChunkBase)
        Raise(552, __LINE__, "Not defined spare area.");
}

// Builds a large page from four sectors and their chunks; a null pointer leaves that place at
// 0xFF. The sources must not lie in m_pPageBuf[s], which is cleared before they are copied.
std::uint8_t* GBBM2Family::Assemble(int s, const std::uint8_t* const sectors[4], const std::uint8_t* const chunks[4])
{
    // The smallest page accepted has 0x800 + 4 * 16 = 2112 bytes.
    CheckAssemblyFits();
    std::uint8_t* out = m_pPageBuf[s];
    std::memset(out, 0xFF, m_dwPageBytes);
    for (int j = 0; j < 4; ++j) {
        if (sectors[j])
            std::memcpy(out + kSector * j, sectors[j], kSector);
        if (chunks[j])
            std::memcpy(out + kChunkBase + kChunk * j, chunks[j], kChunk);
    }
    return out;
}

std::uint8_t* GBBM2Family::MapSectorPage(int s, const std::uint8_t* map)
{
    const std::uint8_t* spare = map + 0x800;
    const std::uint8_t* const sectors[4] = {map, map, nullptr, nullptr};
    const std::uint8_t* const chunks[4] = {spare, spare, spare, spare};
    std::uint8_t* out = Assemble(s, sectors, chunks);
    // The second sector pair carries the map header only.
    std::memcpy(out + 0x400, map, 4);
    std::memcpy(out + 0x600, map, 4);
    return out;
}

// Repeats the first sector in the second half for pages that hold two. x must be a different
// buffer from m_pPageBuf[s], as it is copied into that one.
std::uint8_t* GBBM2Family::Doubled(int s, const std::uint8_t* x)
{
    std::uint8_t* out = m_pPageBuf[s];
    std::memcpy(out, x, m_dwPageBytes);
    if (m_dwPageBytes >= 2 * kSector)
        std::memcpy(out + kSector, x, kSector);
    return out;
}

// Passes pointers on without copying, so the pages must remain unchanged until the data has been
// used.
void GBBM2Family::PerDut(DATA_MODE_E& mode, std::uint8_t* data[4], std::uint8_t* const page[4])
{
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s)
        data[s] = page[s];
}

// All sockets share the one blank page in both modes; it must not be written to, or every later
// blank page would change.
void GBBM2Family::Blank(DATA_MODE_E& mode, std::uint8_t* data[4], bool all_duts)
{
    mode = all_duts ? DATA_MODE_ALL_DUTS : DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s)
        data[s] = m_pBlankPage;
}

std::uint32_t GBBM2Family::SpecialIndex(std::uint32_t log, std::uint32_t page)
{
    // Pages run 0 .. m_pages_per_blk - 1.
    if (log > NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    // A user block makes this subtraction wrap to a large number, which the test below refuses as
    // well; the result is an index into m_layout.logical.
    const std::uint32_t k = log - m_dwUserBlocks;
    if (k >= static_cast<std::uint32_t>(m_layout.specials))
        Raise(40, __LINE__, nullptr);
    return k;
}

// Returns a pointer into the host's current window if the whole page lies there, otherwise a copy.
// Offsets are in bytes and taken in 64 bits, so the range test cannot wrap.
std::uint8_t* GBBM2Family::ImagePage(std::uint32_t block, std::uint32_t page, ImagePageInfo& window)
{
    const std::uint64_t stride = m_page_sz_bytes;
    const std::uint64_t offset = (std::uint64_t(block) * m_pages_per_blk + page) * stride;
    if (offset >= std::uint64_t(m_img_blocks) * m_pages_per_blk * stride || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    const std::uint64_t win_offset = window.beg_offset_lo;
    // end_data_p points at the last valid byte, hence the + 1; a missing or reversed window counts
    // as empty.
    const std::uint64_t win_bytes = window.beg_data_p && window.end_data_p >= window.beg_data_p
                                        ? std::uint64_t(window.end_data_p - window.beg_data_p) + 1
                                        : 0;
    // A page that begins in the window but ends beyond it is fetched whole instead.
    if (offset >= win_offset && offset - win_offset + stride <= win_bytes)
        return window.beg_data_p + (offset - win_offset);
    // Outside the window: the host copies the page into our own buffer.
    std::uint8_t* p = m_pExtraPage;
    const std::uint32_t got = m_api_p->ImageBufGet(static_cast<std::uint32_t>(offset), &p, m_page_sz_bytes);
    // A short read is refused, as the rest of the buffer would still hold an earlier page.
    if (got < m_page_sz_bytes)
        Raise(40, __LINE__, nullptr);
    return p;
}

// ---- partitions -----------------------------------------------------------------

void GBBM2Family::BuildPartEntries()
{
    // The block size counts main-area bytes without spare: 64 pages of 1024 words of 2 bytes give
    // 131072.
    const std::uint32_t block_bytes = m_pages_per_blk * m_page_size * m_dev_word_size;
    m_parts.Entries(*this, block_bytes, m_pPartEntry);
}
