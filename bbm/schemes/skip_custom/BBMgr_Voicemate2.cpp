#include "bbm/schemes/skip_custom/BBMgr_Voicemate2.h"

#include <algorithm>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(51, "Voicemate2", BBMgr_Voicemate2)

namespace {

constexpr std::uint32_t kNoPointer = 0xFFFFFFFF;
constexpr std::uint32_t kListOffset = 256;
// Blocks of an area that have a copy per socket.
constexpr std::uint32_t kAreaCopies[6] = {0, 1, 2, 3, 68, 69};

using codes::ParityBit;
using namespace codes::layout;
// Bits 0..13: line parities of index bits 0..6 (bit clear, bit set);
// bits 16..21: column parities of bit-number bits 0..2.  A 4-byte word
// has index bits 0 and 1 only.
constexpr ParityBit kLayout128[22] = {L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1),
                                      L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), Z,       Z,
                                      C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1)};
constexpr ParityBit kLayout4[22] = {L(0, 0), L(0, 1), L(1, 0), L(1, 1), Z,       Z,      Z, Z, Z, Z, Z, Z, Z, Z, Z, Z,
                                    C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1)};
}  // namespace

std::uint32_t BBMgr_Voicemate2::tools_calculate_ecc(const std::uint8_t* data, std::uint32_t n)
{
    n = std::min<std::uint32_t>(n, 128);
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, n);
    return codes::PackParities(p, n > 4 ? kLayout128 : kLayout4, 22);
}

BBMgr_Voicemate2::~BBMgr_Voicemate2()
{
    dbgprintf("%s", DtorText());
    for (auto& page : m_pManagmentBlock) {
        if (page)
            m_api_p->MemFree(page);
        page = nullptr;
    }
}

// ---- layout ----------------------------------------------------------------

int BBMgr_Voicemate2::Regions(Region out[6]) const
{
    const std::uint32_t D = m_dev_blocks;
    out[0] = {1, 64};
    out[1] = {193, 448};
    out[2] = {449, 512};
    out[3] = {513, FirstAreaStart() - 1};
    out[4] = {D - 330, D - 1};
    return 5;
}

std::uint32_t BBMgr_Voicemate2::FixedTranslate(int s, std::uint32_t logical) const
{
    if (logical <= 78)
        return m_dwFixedRun[s][(logical - 65) / 2] + (logical - 65) % 2;
    if (logical <= 81)
        return m_dwFixedRun[s][7] + (logical - 79);
    return 192;
}

void BBMgr_Voicemate2::NewDeviceEntries(int s)
{
    const std::uint32_t D = m_dev_blocks;
    const std::uint32_t entries[][2] = {{1, 65}, {19, 193}, {21, 449}, {23, 513}, {24, D - 330}, {25, D}};
    for (const auto& e : entries)
        Store_Address_Into_Managment_Block(s, e[0], e[1]);
}

void BBMgr_Voicemate2::RunEntries(int s)
{
    std::uint32_t* run = m_dwFixedRun[s];
    Store_Address_Into_Managment_Block(s, 0, Search_Valid_Block(s, 1));
    std::uint32_t next = 65;
    for (int k = 0; k < 7; ++k) {
        run[k] = Assign_Dynamic_Region(s, next, 2);
        next = run[k] + 2;
        Store_Address_Into_Managment_Block(s, 2 + 2 * k, run[k]);
        Store_Address_Into_Managment_Block(s, 3 + 2 * k, next);
    }
    run[7] = Assign_Dynamic_Region(s, next, 3);
    Store_Address_Into_Managment_Block(s, 16, run[7]);
    Store_Address_Into_Managment_Block(s, 17, run[7] + 3);
    Store_Address_Into_Managment_Block(s, 18, run[7] + 3);
    Store_Address_Into_Managment_Block(s, 20, Search_Valid_Block(s, 193));
    Store_Address_Into_Managment_Block(s, 22, Search_Valid_Block(s, 449));
}

int BBMgr_Voicemate2::PointerBlocks(FixedPointers out[2]) const
{
    out[0] = {79, 80, 7};
    return 1;
}

int BBMgr_Voicemate2::AreaSlot(std::uint32_t base, std::uint32_t block, int s) const
{
    const std::uint32_t A = FirstAreaStart();
    if (block < A || block >= A + kAreaBlocks * Areas())
        return -1;
    const std::uint32_t q = (block - A) / kAreaBlocks;
    const std::uint32_t r = (block - A) % kAreaBlocks;
    for (int k = 0; k < 6; ++k)
        if (kAreaCopies[k] == r)
            return static_cast<int>(base + 30 * q + (s < 0 ? 0 : 6 * (s + 1)) + k);
    return -1;
}

int BBMgr_Voicemate2::Slot(std::uint32_t block, int s) const
{
    if (block == 79 || block == 80)
        return static_cast<int>((s < 0 ? 90 : 92 + 2 * s) + (block - 79));
    return AreaSlot(0, block, s);
}

// ---- run search and management page -------------------------------------------

bool BBMgr_Voicemate2::Listed(int s, std::uint32_t block) const
{
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

std::uint32_t BBMgr_Voicemate2::Search_Valid_Block(int s, std::uint32_t block) const
{
    while (Listed(s, block))
        ++block;
    return block;
}

std::uint32_t BBMgr_Voicemate2::Assign_Dynamic_Region(int s, std::uint32_t block, std::uint32_t count) const
{
    for (;;) {
        int highest = -1;
        for (std::uint32_t i = 0; i < count; ++i)
            if (Listed(s, block + i))
                highest = static_cast<int>(i);
        if (highest < 0)
            return block;
        block += static_cast<std::uint32_t>(highest) + 1;
    }
}

void BBMgr_Voicemate2::Store_Address_Into_Managment_Block(int s, std::uint32_t entry, std::uint32_t block)
{
    const std::uint32_t at = entry < 100 ? 10 + 4 * entry : 128 + 4 * (entry - 100);
    codes::Store32BE(m_pManagmentBlock[s] + at, block * AddressUnit());
}

void BBMgr_Voicemate2::Store_ECC_Into_Managment_Block(int s, int half, std::uint32_t ecc)
{
    codes::Store32BE(m_pManagmentBlock[s] + 128 * half + 124, ecc);
}

// ---- translation ------------------------------------------------------------------

std::uint32_t BBMgr_Voicemate2::Translate(int s, std::uint32_t logical) const
{
    const std::uint32_t A = FirstAreaStart();
    auto skip = [&](std::uint32_t block, std::uint32_t start, std::uint32_t cap) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(SkipTarget(s, block, start), cap));
    };
    if (logical == 0)
        return static_cast<std::uint32_t>(SkipTarget(s, 0, 0));
    if (logical >= 65 && logical <= FixedLast())
        return FixedTranslate(s, logical);
    if (logical >= A && logical < A + kAreaBlocks * Areas()) {
        const std::uint32_t q = (logical - A) / kAreaBlocks;
        const std::uint32_t r = (logical - A) % kAreaBlocks;
        const std::uint32_t base = A + kAreaBlocks * q;
        const std::uint32_t a = m_dwAreaRun[s][q][0], b = m_dwAreaRun[s][q][1];
        if (r < 2)
            return a + r;
        if (r < 4)
            return b + r - 2;
        if (r < 68)
            return skip(b + 2 + r - 4, b + 2, base + 67);
        return skip(logical, base + 68, base + 397);
    }
    Region regions[6];
    const int n = Regions(regions);
    for (int i = 0; i < n; ++i)
        if (logical >= regions[i].first && logical <= regions[i].last)
            return skip(logical, regions[i].first, regions[i].last);
    return logical;
}

void BBMgr_Voicemate2::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = Translate(s, logical);
}

// ---- operations ----------------------------------------------------------------------

void BBMgr_Voicemate2::Initialize()
{
    for (auto& page : m_pManagmentBlock) {
        if (!page) {
            page = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dwPageBytes));
            if (!page)
                Raise(553, __LINE__, "Out of memory");
        }
    }
    ReadSettings();
    // Every region must fit the device, and the bad-block list the page.
    if (m_dev_blocks < MinDevBlocks())
        Raise(553, __LINE__, "Device too small for the Voicemate2 layout");
    if (kListOffset + 4 * m_blk_bad_max > m_dwPageBytes)
        Raise(553, __LINE__, "Page too small for the management page");

    void* work = nullptr;
    const std::uint32_t work_bytes = m_api_p->WorkSpaceGet(&work);
    if (!work || std::uint64_t(work_bytes) < std::uint64_t(Slots()) * BlockBytes())
        Raise(545, __LINE__, "Work space too small for the Voicemate2 blocks");
    m_pWorkSpace = static_cast<std::uint8_t*>(work);

    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
        const int slot = Slot(b, -1);
        if (slot < 0)
            continue;
        std::uint8_t* dst = SlotBlock(slot);
        std::uint8_t* got = dst;
        const std::uint32_t n = m_api_p->ImageBufGet(b * BlockBytes(), &got, BlockBytes());
        if (n < BlockBytes() || !got)
            Raise(552, __LINE__, "Image too small for the Voicemate2 layout");
        if (got != dst)
            std::memcpy(dst, got, BlockBytes());
    }

    m_api_p->BlockEnableSet(1, 65, 1);
    m_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

void BBMgr_Voicemate2::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pManagmentBlock[s]) {
            std::memset(m_pManagmentBlock[s], 0xFF, m_dwPageBytes);
            std::memcpy(m_pManagmentBlock[s], "Voicemate2", 10);
            NewDeviceEntries(s);
        }
        if (!m_pWorkSpace)
            continue;
        for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
            const int slot = Slot(b, -1);
            if (slot >= 0)
                std::memcpy(SlotBlock(Slot(b, s)), SlotBlock(slot), BlockBytes());
        }
    }
}

template <class Target>
void BBMgr_Voicemate2::Relocate(std::uint32_t block, std::uint32_t companion, Target to)
{
    const std::uint32_t W = AddressUnit();
    const std::uint8_t* src = SlotBlock(Slot(block, 0));
    for (std::uint32_t off = 0; off + 4 <= BlockBytes(); off += 4) {
        const std::uint32_t v = codes::Load32BE(src + off);
        if (v == kNoPointer)
            continue;
        const std::uint32_t b = v / W;
        std::uint32_t target[4];
        if (!to(b, target))
            continue;
        for (int u = 0; u < MAX_SOCKET_NUM; ++u) {
            if (target[u] == b)
                continue;
            const std::uint32_t moved = v + W * (target[u] - b);
            std::uint8_t* word = SlotBlock(Slot(block, u)) + off;
            codes::Store32BE(word, moved);
            codes::Store32BE(SlotBlock(Slot(companion, u)) + off, tools_calculate_ecc(word, 4));
        }
    }
}

int BBMgr_Voicemate2::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    const std::uint32_t A = FirstAreaStart();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* page = m_pManagmentBlock[s];
        RunEntries(s);
        std::memset(page + 124, 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 0, tools_calculate_ecc(page, 128));
        for (std::uint32_t q = 0; q < Areas(); ++q) {
            const std::uint32_t base = A + kAreaBlocks * q;
            std::uint32_t* run = m_dwAreaRun[s][q];
            run[0] = Assign_Dynamic_Region(s, base, 2);
            run[1] = Assign_Dynamic_Region(s, run[0] + 2, 2);
            const std::uint32_t good = Search_Valid_Block(s, base + 68);
            const std::uint32_t e = 100 + 6 * q;
            Store_Address_Into_Managment_Block(s, e, run[0]);
            Store_Address_Into_Managment_Block(s, e + 1, run[1]);
            Store_Address_Into_Managment_Block(s, e + 2, base + 68);
            Store_Address_Into_Managment_Block(s, e + 3, good);
            Store_Address_Into_Managment_Block(s, e + 4, Search_Valid_Block(s, good + 1));
            Store_Address_Into_Managment_Block(s, e + 5, base + kAreaBlocks);
        }
        std::memset(page + 252, 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 1, tools_calculate_ecc(page + 128, 128));
        std::memset(page + kListOffset, 0xFF, m_dwPageBytes - kListOffset);
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
            codes::Store32BE(page + kListOffset + 4 * i, m_bad_blk_list[s][i].bad_block * AddressUnit());
    }

    // Pointers in the area blocks follow their target block; a word that
    // names no block of the device is no pointer.
    auto translated = [&](std::uint32_t b, std::uint32_t target[4]) {
        if (b >= m_dev_blocks)
            return false;
        for (int u = 0; u < MAX_SOCKET_NUM; ++u)
            target[u] = Translate(u, b);
        return true;
    };
    for (std::uint32_t q = 0; q < Areas(); ++q) {
        const std::uint32_t base = A + kAreaBlocks * q;
        Relocate(base + 0, base + 2, translated);
        Relocate(base + 1, base + 3, translated);
        Relocate(base + 68, base + 69, translated);
    }
    // Every pointer of a fixed block goes to the third block of its run.
    FixedPointers fixed[2];
    const int n = PointerBlocks(fixed);
    for (int i = 0; i < n; ++i) {
        const int run = fixed[i].run;
        Relocate(fixed[i].block, fixed[i].companion, [&](std::uint32_t, std::uint32_t target[4]) {
            for (int u = 0; u < MAX_SOCKET_NUM; ++u)
                target[u] = m_dwFixedRun[u][run] + 2;
            return true;
        });
    }
    return 0;
}

void BBMgr_Voicemate2::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                   ImagePageInfo& window)
{
    if (page == 0 && (block == 0 || block == 65)) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pManagmentBlock[s];
        return;
    }
    if (m_pWorkSpace && page < m_pages_per_blk && Slot(block, 0) >= 0) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = SlotBlock(Slot(block, s)) + page * m_page_sz_bytes;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}
