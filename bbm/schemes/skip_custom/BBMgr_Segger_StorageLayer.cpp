#include "bbm/schemes/skip_custom/BBMgr_Segger_StorageLayer.h"

#include <cstring>
#include <utility>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(310, "Skip with Segger StorageLayer", BBMgr_Segger_StorageLayer)

namespace {

constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kSector = 256;
// Spare offset of each sector's three bytes.
constexpr std::uint32_t kSpareAt[8] = {13, 8, 29, 24, 45, 40, 61, 56};
constexpr std::uint32_t kSpareBytes = 64;
}  // namespace

BBMgr_Segger_StorageLayer::BBMgr_Segger_StorageLayer(const SchemeArgs& args) : BBMgr_Skip(args)
{
    dbgprintf("BBMgr_Segger_StorageLayer: Ctor\n");
}

BBMgr_Segger_StorageLayer::~BBMgr_Segger_StorageLayer()
{
    for (auto& buf : m_pPageBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    dbgprintf("BBMgr_Segger_StorageLayer: dtor\n");
}

std::uint32_t BBMgr_Segger_StorageLayer::FS__ECC256_Calc(const std::uint8_t* sector)
{
    // Parities of the bits whose word index n or position b has a given
    // bit set, and of all bits.
    unsigned all = 0, pos[5] = {}, word[6] = {};
    for (unsigned n = 0; n < 64; ++n) {
        const std::uint32_t w = std::uint32_t(sector[4 * n]) << 24 | std::uint32_t(sector[4 * n + 1]) << 16 |
                                std::uint32_t(sector[4 * n + 2]) << 8 | sector[4 * n + 3];
        for (unsigned b = 0; b < 32; ++b) {
            if (!((w >> b) & 1u))
                continue;
            all ^= 1;
            for (int k = 0; k < 5; ++k)
                pos[k] ^= (b >> k) & 1u;
            for (int k = 0; k < 6; ++k)
                word[k] ^= (n >> k) & 1u;
        }
    }
    std::uint32_t code = 0;
    auto put = [&](int bit, unsigned v) {
        code |= std::uint32_t(v & 1u) << bit;                // parity of the bits with the index bit set
        code |= std::uint32_t((all ^ v) & 1u) << (bit - 1);  // and with it clear
    };
    put(1, pos[3]);
    put(3, pos[4]);
    for (int k = 0; k < 6; ++k)
        put(5 + 2 * k, word[k]);
    put(19, pos[0]);
    put(21, pos[1]);
    put(23, pos[2]);
    return code ^ 0xFCFFFFu;
}

void BBMgr_Segger_StorageLayer::FS__ECC256_Store(std::uint8_t* out, std::uint32_t code)
{
    out[0] = static_cast<std::uint8_t>(code >> 8);
    out[1] = static_cast<std::uint8_t>(code);
    out[2] = static_cast<std::uint8_t>((code >> 16) | 3u);
}

void BBMgr_Segger_StorageLayer::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes)
        Raise(553, __LINE__, "Current only support 2048 bytes devices.");
    // The codes are placed up to spare byte 63.
    if (m_spare_sz_bytes < kSpareBytes)
        Raise(553, __LINE__, "Spare area too small for the sector codes.");
    for (auto& buf : m_pPageBuf) {
        if (!buf) {
            buf = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
            if (!buf)
                Raise(553, __LINE__, "Malloc is not successful.\n");
        }
        std::memset(buf, 0xFF, m_dev_page_sz_bytes);
    }
}

void BBMgr_Segger_StorageLayer::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    BlockNumTranslate_Skip(logical, phys, 0);
}

void BBMgr_Segger_StorageLayer::CaculateEccAndStore(std::uint8_t* page)
{
    std::uint8_t* spare = page + kMainBytes;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t at = kSpareAt[i];
        FS__ECC256_Store(spare + at, FS__ECC256_Calc(page + kSector * i));
        // The storage layer reads the spare area as 16-bit words.
        for (std::uint32_t w = at & ~1u; w < at + 3; w += 2)
            std::swap(spare[w], spare[w + 1]);
    }
}

void BBMgr_Segger_StorageLayer::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                            std::uint8_t* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0)
        return;
    std::memcpy(m_pPageBuf[0], data[0], m_dev_page_sz_bytes);
    CaculateEccAndStore(m_pPageBuf[0]);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_pPageBuf[0];
}
