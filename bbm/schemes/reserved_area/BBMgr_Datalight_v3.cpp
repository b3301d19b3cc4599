/*
 * Keeps a reserve at the end of the device that takes two header copies and the replacements of
 * bad user blocks. Set-up splits the image into user blocks and the two header blocks. Once the
 * bad blocks are read, BadBlocksReadNotify() builds a map for each socket, which sets the
 * replacement in the bad-block list, the place of the headers and the header pages.
 * BlockNumTranslate() and PageDataGet() depend on those results, so they give valid header places
 * and data only after that step.
 */
#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(76, "Datalight FlashFX Pro 3.0", BBMgrDatalight_v3)

namespace {

const std::uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// Mark table of a 16-bit device: the low bytes of spare words 0 and 2.
const std::uint16_t kMarkTable16[9] = {BBMARK_LOW_GOOD, BBMARK_IGNORE, BBMARK_LOW_GOOD, BBMARK_IGNORE, BBMARK_IGNORE,
                                       BBMARK_IGNORE,   BBMARK_END,    BBMARK_END,      BBMARK_END};
}  // namespace

// ---- Set-up ----------------------------------------------------------------------

void BBMgrDatalight_v3::Initialize()
{
    // 24 blocks are reserved per 1024, rounded down: 2048 blocks give 48.
    m_blk_bad_max = (m_dev_blocks * 24) >> 10;
    BadBlockMgr::Initialize();
    SetUpAreas(m_blk_bad_max);
    if (!m_pSpecialBBmark && HasSpecialBBmark()) {
        m_pSpecialBBmark = static_cast<std::uint16_t*>(m_api_p->MemAlloc(sizeof kMarkTable16));
        if (m_pSpecialBBmark)
            std::memcpy(m_pSpecialBBmark, kMarkTable16, sizeof kMarkTable16);
    }
    const std::uint32_t page = m_prog_spare == 1 ? m_dev_page_sz_bytes : m_mainarea_sz_bytes;
    char line[64];
    std::snprintf(line, sizeof line, "Max user data size = %d bytes",
                  static_cast<int>(page * m_pages_per_blk * m_dwUserBlocks));
    m_api_p->EvtLogPost(line);
}

void BBMgrDatalight_v3::SetUpAreas(std::uint32_t reserved)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        m_bad_blk_num[s] = 0;
    m_dwPageBufSize = m_dev_page_sz_bytes;
    for (auto& pages : m_pBMPPageBuf)
        for (auto& p : pages)
            if (!p)
                p = new std::uint8_t[m_dwPageBufSize];
    if (!m_pBlankPage)
        m_pBlankPage = new std::uint8_t[m_dwPageBufSize];
    std::memset(m_pBlankPage, 0xFF, m_dwPageBufSize);

    m_usRBAStartNo = m_dev_blocks - reserved;
    m_usRBABlkAmount = reserved;
    m_usUBAStartNo = 0;
    if (m_img_blocks > m_dev_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    // The header copies are logical blocks U and U + 1.
    if (m_img_blocks < reserved)
        Raise(553, __LINE__, "Image blks fewer than reserved blks");
    // The image size includes the reserve. An image of 2048 blocks with 48 reserved leaves U =
    // 2000, and logical 2000 and 2001 carry the headers. The check before it keeps the subtraction
    // from wrapping.
    m_dwUserBlocks = m_img_blocks - reserved;
    m_api_p->BlockEnableSet(1, m_dwUserBlocks, 1);
    m_api_p->BlockEnableSet(1, m_dwUserBlocks + 1, 1);
    m_api_p->BlockEnableCommit();
}

BBMgrDatalight_v3::~BBMgrDatalight_v3()
{
    for (auto& pages : m_pBMPPageBuf)
        for (auto& p : pages)
            delete[] p;
    delete[] m_pBlankPage;
    // The mark table came from MemAlloc and the page buffers from new[], so each goes back its own
    // way.
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
    dbgprintf("BBMgrDatalight_v3: dtor\n");
}

bool BBMgrDatalight_v3::HasSpecialBBmark()
{
    return m_dev_word_size == 2;
}
std::uint16_t* BBMgrDatalight_v3::GetSpecialBBmark()
{
    return m_pSpecialBBmark;
}
void BBMgrDatalight_v3::NewImageDataNotify() {}

// ---- Block counts and translation ----------------------------------------------------

std::uint32_t BBMgrDatalight_v3::NumBlocksProgGet()
{
    // The two header copies are programmed but left out of the read count.
    return m_dwUserBlocks + 2;
}
std::uint32_t BBMgrDatalight_v3::NumBlocksReadGet()
{
    return m_dwUserBlocks;
}

std::uint32_t BBMgrDatalight_v3::NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t)
{
    // Header blocks always take full pages, spare included, even when the user data is programmed
    // without spare.
    if (block < m_dwUserBlocks && m_prog_spare == 0)
        return m_page_size;
    return m_page_size + m_spare_sz;
}

std::uint32_t BBMgrDatalight_v3::NumWordsReadPerPageGet(std::uint32_t, std::uint32_t)
{
    return m_prog_spare ? m_page_size + m_spare_sz : m_page_size;
}

void BBMgrDatalight_v3::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (logical == m_dwUserBlocks || logical == m_dwUserBlocks + 1) {
            // Copy 0 goes to the lower block of the pair and copy 1 to the one above it.
            phys[s] = m_dwBMPPhyBlock[s] + (logical - m_dwUserBlocks);
            continue;
        }
        phys[s] = logical;
        // Good blocks stay in place; only a listed one goes to its replacement, which must have
        // been set by the map generation.
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
            if (m_bad_blk_list[s][j].bad_block == logical) {
                phys[s] = m_bad_blk_list[s][j].repl_block;
                break;
            }
    }
}

void BBMgrDatalight_v3::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                    ImagePageInfo& window)
{
    if (block < m_dwUserBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    // Only page 0 of a header block has content, and it differs per socket because each socket has
    // its own bad blocks. The other pages share one erased page.
    if (page == 0) {
        const std::uint32_t copy = block - m_dwUserBlocks;
        if (copy >= 2)
            Raise(32, __LINE__, "assert failed: bmp_copy<2 && bmp_copy>=0");
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pBMPPageBuf[s][copy & 1];
        return;
    }
    mode = DATA_MODE_ALL_DUTS;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_pBlankPage;
}

// ---- Block map and BMP pages ---------------------------------------------------------

int BBMgrDatalight_v3::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    return BMPBufferGenerate() ? 1 : 0;
}

// Fills the map, where entry i describes block T - i, and returns the upper block of the header
// pair. It also writes repl_block for the socket's bad user blocks. Without a free pair it returns
// T and no entry is kHeader, which the caller has to test.
std::uint32_t BBMgrDatalight_v3::BlockMapGenerate(int s, std::uint32_t* map, bool fromTop)
{
    const std::uint32_t entries = MapEntries();
    const std::uint32_t T = m_dwTopBlock;
    const std::uint32_t first = m_usRBAStartNo;
    std::fill(map, map + entries, kFree);
    // A block of the reserved area whose entry the map cannot hold is
    // never used.
    auto free_block = [&](std::uint32_t b) { return T - b < entries && map[T - b] == kFree; };

    const std::uint32_t n = m_bad_blk_num[s];
    // Going from the end of the list lets the loop stop at the first block below the reserve, so
    // the list must be in ascending order.
    for (std::uint32_t j = n; j-- > 0;) {
        const std::uint32_t b = m_bad_blk_list[s][j].bad_block;
        if (b < first)
            break;
        if (T - b < entries)
            map[T - b] = kBadReserved;
        char line[64];
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(s),
                      static_cast<unsigned>(T - b));
        m_api_p->EvtLogPost(line);
    }

    std::uint32_t upper = T;
    // The first adjacent free pair from the top wins. With T = 2047 and blocks 2047 and 2045 bad,
    // block 2046 stands alone, so the pair is 2044 and 2043 and upper is 2044.
    for (std::uint32_t i = 0; i + 3 <= m_usRBABlkAmount && i + 1 < entries; ++i) {
        if (map[i] == kFree && map[i + 1] == kFree) {
            map[i] = map[i + 1] = kHeader;
            upper = T - i;
            break;
        }
    }

    // Searching from the top also uses good blocks above the pair, such as 2046 in that case;
    // otherwise the search begins directly below the pair. It is signed so that it can fall below
    // a reserve starting at 0.
    std::int64_t search = fromTop ? T : std::int64_t(upper) - 2;
    for (std::uint32_t j = 0; j < n; ++j) {
        BB_LIST_ENTRY& e = m_bad_blk_list[s][j];
        if (e.bad_block >= first)
            continue;
        while (search >= first && !free_block(static_cast<std::uint32_t>(search)))
            --search;
        if (search < first)
            Raise(553, __LINE__, "BlockMapGenerate found too many blocks!\n");
        e.repl_block = static_cast<std::uint32_t>(search);
        // Marking the entry takes the block out of the free ones, so no two bad blocks share a
        // replacement.
        map[T - search] = kRelocated + e.bad_block;
        --search;
    }
    return upper;
}

bool BBMgrDatalight_v3::FailSocket(int s, const char* line)
{
    m_api_p->EvtLogPost(line);
    // True tells the caller that the miscompare call returned 0; BadBlocksReadNotify() passes this
    // on as 1.
    return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
}

bool BBMgrDatalight_v3::CheckCounts(int s, std::uint32_t n, std::uint32_t reserved)
{
    bool ended = false;
    char line[96];
    auto report = [&](const char* fmt) {
        std::snprintf(line, sizeof line, fmt, static_cast<int>(n), s + 1);
        ended |= FailSocket(s, line);
    };
    // Every bad block costs one reserve block, either as a bad one inside the reserve or through
    // its replacement, and the headers need two more. With 48 reserved, 46 bad blocks pass and 47
    // are reported.
    if (n + 2 > reserved)
        report("Reserved block array too small, need:%d blocks on DUT%d \n");
    if (n + 2 > MapEntries())
        report("Map table is too small for %d blocks on DUT%d \n");
    return ended;
}

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    auto* map = static_cast<std::uint32_t*>(m_api_p->MemAlloc(4 * MapEntries()));
    if (!map)
        Raise(553, __LINE__, "Malloc is not successful.");
    bool ended = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        ended |= CheckCounts(s, m_bad_blk_num[s], m_usRBABlkAmount);
        // The map is one scratch buffer for all sockets, refilled on each call, so the socket's
        // pages must be written before the next round.
        m_dwBMPPhyBlock[s] = BlockMapGenerate(s, map, true) - 1;
        // Without two adjacent good blocks the header copies would land on
        // a bad block and on a relocated user block: the socket cannot
        // take the layout.
        if (std::find(map, map + MapEntries(), kHeader) == map + MapEntries()) {
            char line[96];
            std::snprintf(line, sizeof line, "No two adjacent good blocks for the headers on DUT%d \n", s + 1);
            ended |= FailSocket(s, line);
        }
        WriteBmpPages(s, map, WithParity(m_dev_blocks - m_usRBABlkAmount, 31), BlockSizeCode(),
                      static_cast<std::uint16_t>(WithParity(m_usRBABlkAmount & 0x7FFF, 15)));
    }
    m_api_p->MemFree(map);
    return ended;
}

std::uint16_t BBMgrDatalight_v3::BlockSizeCode() const
{
    const std::uint32_t bytes = m_page_size * m_pages_per_blk * m_dev_word_size;
    // Sizes from 2^15 to 2^21 bytes are coded as their exponent, others as the low 16 bits of the
    // byte count. A block of 131072 bytes gives 17; its two set bits are even in number, so the
    // parity bit makes it 0x8011.
    std::uint32_t code = bytes;
    for (std::uint32_t log = 15; log <= 21; ++log)
        if (bytes == (1u << log))
            code = log;
    return static_cast<std::uint16_t>(WithParity(code & 0xFFFF, 15));
}

std::uint32_t BBMgrDatalight_v3::WithParity(std::uint32_t v, int bit) const
{
    // The position picks the field width: bit 31 works on all 32 bits, any other position cuts the
    // value to 16 bits first.
    if (bit == 31) {
        InsertParityBit(v, 1, 31);
        return v;
    }
    std::uint16_t f = static_cast<std::uint16_t>(v);
    InsertParityBit(f, 1, bit);
    return f;
}

void BBMgrDatalight_v3::WriteBmpPages(int s, const std::uint32_t* map, std::uint32_t area, std::uint16_t blk_size,
                                      std::uint16_t reserved)
{
    // The copies differ only in the half word at offset 14. Bytes not stored here stay 0xFF, and
    // 32 + 4 * MapEntries() bytes must fit into the page buffer.
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        std::uint8_t* p = m_pBMPPageBuf[s][copy];
        std::memset(p, 0xFF, m_dwPageBufSize);
        std::memcpy(p, kSignature, sizeof kSignature);
        codes::Store32LE(p + 8, area);
        codes::Store16LE(p + 12, blk_size);
        codes::Store16LE(p + 14, copy ? 0xFFFF : 0x0000);
        codes::Store32LE(p + 16, area);
        codes::Store16LE(p + 20, blk_size);
        codes::Store16LE(p + 22, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
        codes::Store16LE(p + 26, reserved);
        codes::Store16LE(p + 28, reserved);
        for (std::uint32_t i = 0; i < MapEntries(); ++i)
            codes::Store32LE(p + 32 + 4 * i, map[i]);
        // The exchange has to come last, because the fields above are stored at their byte
        // positions before swapping.
        if (m_dev_word_size == 2)
            codes::SwapPairs16(p, m_dwPageBufSize);
    }
}

// Builds the map in one pass from the top and returns the lower block of the header pair, whereas
// BlockMapGenerate() returns the upper one. The list must be in ascending order.
std::uint32_t BBMgrDatalight_v3::TopDownWalk(int s, std::uint32_t* map, std::uint32_t entries, std::uint32_t first,
                                             std::uint32_t (*entry)(const BBMgrDatalight_v3&, std::uint32_t))
{
    std::fill(map, map + entries, kFree);
    std::uint32_t k = 0;
    // k advances even when the map is full, so entries that do not fit are dropped without
    // overwriting others.
    auto put = [&](std::uint32_t v) {
        if (k < entries)
            map[k] = v;
        ++k;
    };
    const std::int64_t T = m_dwTopBlock;
    std::int64_t c = T;
    std::uint32_t u = 2;
    const std::uint32_t n = m_bad_blk_num[s];
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];

    // Header pair under the bad blocks at the top.
    bool placed = false;
    for (std::uint32_t j = n; j-- > 0;) {
        const std::int64_t b = list[j].bad_block;
        if (b == c) {
            put(kBadReserved);
            c -= 1;
            u += 1;
        } else if (b == c - 1) {
            // Block c is good but has no good neighbour below, so it is given up and marked like
            // the bad one. With T = 2047 and 100, 2045 and 2047 bad, three entries are marked, the
            // pair is 2044 and 2043, and u becomes 5.
            put(kBadReserved);
            put(kBadReserved);
            c -= 2;
            u += 2;
        } else {
            put(kHeader);
            put(kHeader);
            placed = true;
            break;
        }
    }
    if (!placed) {
        if (k < entries)
            map[k] = kHeader;
        if (k + 1 < entries)
            map[k + 1] = kHeader;
        if (n == 0)
            k = 2;
    }

    // Replacements strictly below the pair.
    const std::int64_t reserve = m_usRBAStartNo;
    std::uint32_t t = 0;
    std::uint32_t jj = 0;
    for (std::uint32_t j = 0; j < n && list[j].bad_block <= reserve; ++j) {
        const std::uint32_t b = list[j].bad_block;
        if (b < first)
            continue;
        // u covers the pair and everything above it, jj the replacements given out and t the bad
        // blocks passed over. In that case block 100 gets 2047 - 5 = 2042.
        std::int64_t cand = T - u - jj - t;
        // The descending scan also passes a run of adjacent bad blocks, since each match lowers
        // the candidate to the next value it can meet.
        for (std::uint32_t i = n; i-- > 0;)
            if (list[i].bad_block == cand) {
                put(kBadReserved);
                ++t;
                --cand;
            }
        m_bad_blk_list[s][j].repl_block = static_cast<std::uint32_t>(cand);
        if (b < reserve)
            put(entry(*this, b));
        ++jj;
    }
    return static_cast<std::uint32_t>(c - 1);
}

// ---- Parity and header code ---------------------------------------------------------

void BBMgrDatalight_v3::InsertParityBit(std::uint32_t& field, int mode, int bit) const
{
    if (bit < 0 || bit > 31)
        Raise(553, __LINE__, "parity bit location invalid");
    // The bit is cleared first so that an old parity value does not count. Mode 1 makes the total
    // number of set bits odd, other modes make it even.
    field &= ~(1u << bit);
    unsigned ones = 0;
    for (std::uint32_t v = field; v; v &= v - 1)
        ++ones;
    const bool set = mode == 1 ? (ones % 2 == 0) : (ones % 2 == 1);
    if (set)
        field |= 1u << bit;
}

void BBMgrDatalight_v3::InsertParityBit(std::uint16_t& field, int mode, int bit) const
{
    // The narrower limit matters because a bit above 15 would be lost in the cast back.
    if (bit < 0 || bit > 15)
        Raise(553, __LINE__, "parity bit location invalid");
    std::uint32_t v = field;
    InsertParityBit(v, mode, bit);
    field = static_cast<std::uint16_t>(v);
}

std::uint32_t BBMgrDatalight_v3::DclEccGenerate(const unsigned char* data, std::uint32_t length)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, length);
    // X collects the indices of the odd-parity bytes, Y their complements,
    // both from all ones; C the column parities from 0xFF.
    std::uint32_t x = ~p.line1;
    // With odd total parity y is the complement of x, otherwise the two are equal.
    std::uint32_t y = p.total ? p.line1 : ~p.line1;
    const unsigned cp[6] = {p.Column(0, 0), p.Column(0, 1), p.Column(1, 0),
                            p.Column(1, 1), p.Column(2, 0), p.Column(2, 1)};
    std::uint32_t c = 0;
    for (int i = 0; i < 6; ++i)
        c |= cp[i] << i;
    c = (~c) & 0x3F;
    std::uint32_t lines = 0;
    // Interleaves the line bits: bit i of y goes to position 2i and bit i of x to 2i + 1, four
    // index bits per result byte.
    for (int k = 0; k < 4; ++k) {
        std::uint32_t nk = 0;
        for (int j = 0; j < 4; ++j) {
            nk |= ((y >> (4 * k + j)) & 1u) << (2 * j);
            nk |= ((x >> (4 * k + j)) & 1u) << (2 * j + 1);
        }
        lines |= nk << (8 * k);
    }
    // The six column bits fill the bottom, and the shift drops the top six line bits. When all
    // parities are zero the result is 0xFFFFFFFF.
    return (lines << 6) | c;
}
