#include "bbm/schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/spare_ecc.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(95, "GBBM v2.2 for SMD Image Format", BBMgr_GBBM22_SMDImageFormat)

namespace {

constexpr std::uint32_t kSector = 512;
constexpr int kTypes = 7;
constexpr std::uint32_t kSpecials = 6;
}  // namespace

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const SchemeArgs& args)
    : BBMgr_GBBM22_SMDImageFormat(Variant{"BBMgr_GBBM22_SMDImageFormat", false}, args)
{}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const Variant& v, const SchemeArgs& args)
    : GBBM2Family(SchemeArgs{args.params, 0, args.file}), m_variant(v)
{
    dbgprintf("%s::ctor\n", v.name);
    SetUpLayout(v);
}

void BBMgr_GBBM22_SMDImageFormat::SetUpLayout(const Variant& v)
{
    std::snprintf(m_dtor_text, sizeof m_dtor_text, "%s: dtor\n", v.name);
    m_layout.dtor_text = m_dtor_text;
    m_layout.specials = kSpecials;
    m_layout.upward[0] = m_first_blank_blk;
    m_layout.upward[1] = m_second_blank_blk;
    m_layout.upward[2] = m_first_UPCB_blk;
    m_layout.upward[3] = m_second_UPCB_blk;
    m_layout.n_upward = 4;
    m_layout.downward[0] = m_first_LPCB_blk;
    m_layout.downward[1] = m_second_LPCB_blk;
    m_layout.n_downward = 2;
    m_layout.logical[0] = m_first_blank_blk;
    m_layout.logical[1] = m_second_blank_blk;
    m_layout.logical[2] = m_first_UPCB_blk;
    m_layout.logical[3] = m_second_UPCB_blk;
    m_layout.logical[4] = m_first_LPCB_blk;
    m_layout.logical[5] = m_second_LPCB_blk;
    m_layout.report_blocks = true;
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat()
{
    for (int s = 0; s < 4; ++s) {
        HostFree(m_pEPIAPage[s]);
        HostFree(m_pULockPCH2Page[s]);
    }
}

void BBMgr_GBBM22_SMDImageFormat::InitializePartInfo()
{
    m_dwNumOfPartEntry = Setting("NumOfPartEntry", __LINE__);
    // The setting names, the records and the partition page hold 31.
    if (m_dwNumOfPartEntry > kMaxParts)
        return Raise(553, __LINE__, "NumOfPartEntry exceeds 31 partition entries.");
    char name[40];
    for (std::uint32_t n = 1; n <= m_dwNumOfPartEntry; ++n) {
        std::snprintf(name, sizeof name, "Partition %u ID", static_cast<unsigned>(n));
        m_dwPartInfoID[n - 1] = Setting(name, __LINE__);
        std::snprintf(name, sizeof name, "Partition %u Attribute", static_cast<unsigned>(n));
        m_dwPartInfoAttr[n - 1] = Setting(name, __LINE__);
        std::snprintf(name, sizeof name, "Partition %u Start", static_cast<unsigned>(n));
        m_dwPartInfoStart[n - 1] = Setting(name, __LINE__);
        std::snprintf(name, sizeof name, "Partition %u Length", static_cast<unsigned>(n));
        m_dwPartInfoLength[n - 1] = Setting(name, __LINE__);
    }
}

void BBMgr_GBBM22_SMDImageFormat::Initialize()
{
    InitializePartInfo();
    std::uint32_t unlocked = 0;
    ReadUnlockedAndBaseInit(unlocked);  // refuses an RBA smaller than the six special blocks
    AllocatePages(true, false);
    for (int s = 0; s < 4; ++s) {
        for (auto** p : {&m_pEPIAPage[s], &m_pULockPCH2Page[s]}) {
            HostFree(*p);
            *p = TakePage();
        }
    }

    char line[96];
    m_usRBAStartNo = Setting(m_spec_func_RBA_start, __LINE__);
    m_usRBABlkAmount = Setting(m_spec_func_RBA_size, __LINE__);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", static_cast<unsigned>(m_usRBAStartNo),
                  static_cast<unsigned>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    m_usUBAStartNo = Setting(m_spec_func_UBA_start, __LINE__);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%u", static_cast<unsigned>(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%u", static_cast<unsigned>(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogPost(line);

    m_dwEPIAID = Setting("EPIAID", __LINE__);
    m_dwEPIASize = Setting("EPIASize", __LINE__);
    std::memset(m_byEPIAInfo, 0xFF, sizeof m_byEPIAInfo);
    CopyText("EPIAInf1", m_byEPIAInfo, kEpiaTextBytes);
    CopyText("EPIAInf2", m_byEPIAInfo + kEpiaTextBytes, kEpiaTextBytes);

    CheckAreas();
    // The special blocks are the logical blocks after the user blocks.
    EnableSpecialBlocks();
}

void BBMgr_GBBM22_SMDImageFormat::CopyText(const char* name, std::uint8_t* field, std::uint32_t max)
{
    void* buf = nullptr;
    if (!m_api_p->SFDataGet(name, &buf) || !buf)
        return;
    // The host's buffer ends at the value's terminator (memchr reads no
    // further than the first match).
    const auto* text = static_cast<const std::uint8_t*>(buf);
    const void* end = std::memchr(text, 0, max);
    std::memcpy(field, text, end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - text) : max);
    m_api_p->MemFree(buf);
}

const std::uint8_t* BBMgr_GBBM22_SMDImageFormat::Image(int s, int type) const
{
    switch (type) {
    case 0:
        return m_pUPCBPage[s];
    case 1:
        return m_pPartPage[s];
    case 2:
        return m_pLPCBPage[s];
    case 3:
        return m_pUBMPPage[s];
    case 4:
        return m_pLBMPPage[s];
    case 5:
        return m_pULockPCH2Page[s];
    case 6:
        return m_pEPIAPage[s];
    default:
        return nullptr;
    }
}

void BBMgr_GBBM22_SMDImageFormat::CheckPageGeometry()
{
    const std::uint32_t w = m_dev_word_size;
    switch (m_page_size) {
    case 512:
        return;
    case 1024:  // 2,048 main bytes on a 16-bit bus, 64 spare bytes composed
        if (w == 2 && m_dwPageBytes >= 2048 + 64)
            return;
        break;
    case 2048:  // 2,048 main bytes on an 8-bit bus
        if (w == 1 && m_dwPageBytes >= 2048 + 64)
            return;
        break;
    default:
        return UnsupportedPageSize();
    }
    dbgprintf("m_page_size = %u\n", static_cast<unsigned>(m_page_size));
    Raise(552, __LINE__, "Not defined spare area.");
}

void BBMgr_GBBM22_SMDImageFormat::BuildMap(std::uint8_t* page, int s, std::uint32_t lo, std::uint32_t hi)
{
    const std::uint32_t main = m_page_size * m_dev_word_size;
    const std::uint32_t sectors = main / kSector < 4 ? main / kSector : 4;
    for (std::uint32_t j = 0; j < sectors; ++j) {
        std::uint8_t* h = page + kSector * j;
        h[0] = 0xFE;
        h[1] = 0xFC;
        h[2] = 0x01;
        h[3] = 0x00;
    }
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
        const BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
        if (e.bad_block < lo || e.bad_block >= hi)
            continue;
        const std::uint32_t sector = n / kMapSectorEntries;
        if (sector >= sectors)
            break;  // no room left in the page
        std::uint8_t* entry = page + kSector * sector + 4 + 4 * (n % kMapSectorEntries);
        codes::Store16LE(entry, static_cast<std::uint16_t>(e.bad_block));
        codes::Store16LE(entry + 2, static_cast<std::uint16_t>(e.repl_block - m_usRBAStartNo));
        ++n;
    }
}

void BBMgr_GBBM22_SMDImageFormat::BuildPartPage(std::uint8_t* page)
{
    std::memcpy(page, "XSRPARTI", 8);
    codes::Store32LE(page + 8, 0x00011000);
    codes::Store32LE(page + 12, m_dwNumOfPartEntry);
    std::memcpy(page + 16, m_pPartTable, 16 * m_dwNumOfPartEntry);
}

void BBMgr_GBBM22_SMDImageFormat::BuildEpiaPage(std::uint8_t* page)
{
    codes::Store32LE(page, m_dwEPIAID);
    codes::Store32LE(page + 4, m_dwEPIASize);
    std::memcpy(page + 8, m_byEPIAInfo, 504);
}

void BBMgr_GBBM22_SMDImageFormat::SetSpare(std::uint8_t* image, int type)
{
    std::uint8_t* spare = image + m_page_size * m_dev_word_size;
    if (m_page_size == 512) {
        if (m_dev_word_size == 1) {
            // Types 5 and 6 take the layout without a page address.
            const std::uint8_t kind = type <= 4 ? static_cast<std::uint8_t>(type) : std::uint8_t(KIND_LBMP);
            SetSpareAreaValues(image, spare, kind);
        } else if (m_dev_word_size == 2) {
            SetSpareWide512(spare);
        }
    } else {
        if (type > 6) {
            dbgprintf("special_block = %d\n", type);
            return Raise(552, __LINE__, "Not a special block.");
        }
        SetSpareAreaValuesLargeDW(image, spare, static_cast<std::uint8_t>(type));
    }
}

int BBMgr_GBBM22_SMDImageFormat::PCBBufferGenerate()
{
    CheckPageGeometry();
    for (std::uint32_t i = 0; i < m_dwNumOfPartEntry; ++i) {
        std::uint8_t* r = m_pPartTable + 16 * i;
        codes::Store32LE(r, m_dwPartInfoID[i]);
        codes::Store32LE(r + 4, m_dwPartInfoAttr[i]);
        codes::Store32LE(r + 8, m_dwPartInfoStart[i]);
        codes::Store32LE(r + 12, m_dwPartInfoLength[i]);
    }
    int result = CalculateReplacementBlks();
    if (result)
        return result;
    for (int s = 0; s < 4; ++s) {
        for (std::uint8_t* p : {m_pUBMPPage[s], m_pLBMPPage[s], m_pPartPage[s], m_pEPIAPage[s]})
            std::memset(p, 0xFF, m_dwPageBytes);
        if (m_bad_blk_num[s] >= 2 * kMapSectorEntries + 1) {
            char line[96];
            std::snprintf(line, sizeof line, "Map table is too small for %u blocks on DUT%d \n",
                          static_cast<unsigned>(m_bad_blk_num[s]), s + 1);
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
            continue;
        }
        for (int t = 0; t < kTypes; ++t) {
            std::uint8_t* img = const_cast<std::uint8_t*>(Image(s, t));
            switch (t) {
            case 0:
                BuildControlPage(img, "ULOCKPCH", m_second_UPCB_blk[s]);
                break;
            case 1:
                BuildPartPage(img);
                break;
            case 2:
                BuildControlPage(img, "LOCKPCHD", m_second_LPCB_blk[s]);
                break;
            case 3:
                BuildMap(img, s, m_UnlockedAreaStartBlk, m_usRBAStartNo);
                break;
            case 4:
                BuildMap(img, s, 0, m_UnlockedAreaStartBlk);
                break;
            case 5:
                BuildControlPage(img, "ULOCKPCH", m_first_UPCB_blk[s]);
                break;
            case 6:
                BuildEpiaPage(img);
                break;
            }
            SetSpare(img, t);
            if (SwapNeeded())
                SwapPage(img);
        }
    }
    return result;
}

std::uint8_t* BBMgr_GBBM22_SMDImageFormat::Compose(int s, const std::uint8_t* p1, const std::uint8_t* p2,
                                                   const std::uint8_t* s1, const std::uint8_t* s2)
{
    std::uint8_t* out = m_pPageBuf[s];
    std::memset(out, 0xFF, m_dwPageBytes);
    const std::uint32_t spare = 2048;
    const std::uint8_t* piece[2] = {p1, p2};
    const std::uint8_t* source[2] = {s1, s2};
    for (int h = 0; h < 2; ++h) {
        std::memcpy(out + 1024 * h, piece[h], kSector);
        std::memcpy(out + 1024 * h + kSector, piece[h], kSector);
        if (!source[h])
            continue;
        std::uint8_t* chunk = out + spare + 32 * h;
        std::memcpy(chunk, source[h] + spare, 16);
        EccGen3(piece[h], true);
        std::memcpy(chunk + 8, ecc_gen, 3);
        std::memcpy(chunk + 16, chunk, 16);
    }
    return out;
}

void BBMgr_GBBM22_SMDImageFormat::PageDataGet(std::uint32_t log, std::uint32_t page, DATA_MODE_E& mode,
                                              std::uint8_t* data[4], ImagePageInfo& window)
{
    // Pages run 0 .. m_pages_per_blk - 1.
    if (log > NumBlocksProgGet() || page >= m_pages_per_blk)
        return Raise(40, __LINE__, nullptr);
    if (m_variant.rebuild_at_first_page && log == 0 && page == 0)
        (void)PCBBufferGenerate();
    if (log < m_dwUserBlocks)
        return BadBlockMgr::PageDataGet(log, page, mode, data, window);
    const std::uint32_t k = log - m_dwUserBlocks;
    if (k >= kSpecials)
        return Raise(40, __LINE__, nullptr);
    if (log == 511)
        dbgprintf("block_num = 511, blk_num = %u\n", static_cast<unsigned>(k));
    CheckPageGeometry();
    if (k < 2)
        return Blank(mode, data, true);

    std::uint8_t* out[4];
    const std::uint8_t* blank = m_pBlankPage;
    auto pick = [&](auto f) {
        for (int s = 0; s < 4; ++s)
            out[s] = f(s);
        PerDut(mode, data, out);
    };
    auto image = [&](int type) { pick([&](int s) { return const_cast<std::uint8_t*>(Image(s, type)); }); };
    if (m_page_size == 512 && m_dev_word_size == 1) {
        if (k == 2)
            return page < 2 ? image(0) : page < 4 ? Blank(mode, data, false) : image(3);
        if (k == 4)
            return page < 2 ? image(2) : page < 4 ? image(1) : image(4);
        return Blank(mode, data, false);
    }
    if (m_page_size == 512) {
        auto doubled = [&](int type) { pick([&](int s) { return Doubled(s, Image(s, type)); }); };
        if (k == 2)
            return page == 0   ? doubled(0)
                   : page == 1 ? Blank(mode, data, false)
                   : page < 4  ? doubled(3)
                               : Blank(mode, data, true);
        if (k == 4)
            return page == 0 ? doubled(2) : page == 1 ? doubled(1) : page < 4 ? doubled(4) : Blank(mode, data, true);
        return Blank(mode, data, false);
    }
    // 2,048-byte main areas.
    auto composed = [&](int t1, std::uint32_t o1, int t2, std::uint32_t o2, int st1, int st2) {
        pick([&](int s) {
            const std::uint8_t* a = Image(s, t1);
            const std::uint8_t* b = t2 < 0 ? blank : Image(s, t2);
            return Compose(s, a + o1, b + o2, Image(s, st1), st2 < 0 ? nullptr : Image(s, st2));
        });
    };
    const bool wide = m_page_size == 1024;
    if (k == 2 && page == 1)
        return composed(3, 0, 3, 512, 3, 3);
    if (k == 4 && page == 0)
        return composed(2, 0, 1, 0, 2, 1);
    if (k == 4 && page == 1)
        return composed(4, 0, 4, 512, 4, 4);
    if (k == 2 && page == 0)
        return wide ? composed(0, 0, -1, 0, 0, -1) : composed(0, 0, 6, 0, 0, 0);
    if (!wide && k == 3 && page == 0)
        return composed(5, 0, 6, 0, 0, 0);
    if (!wide && k == 3 && page == 1)
        return composed(3, 0, 3, 512, 3, 3);
    Blank(mode, data, false);
}
