#include "bbm/schemes/skip_custom/BBMgr_Skip_Avaya.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(267, "Skip Avaya", BBMgr_Skip_Avaya)

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFF;
constexpr std::uint32_t kMagic = 0xB005F1AD;
constexpr std::uint32_t kHeaderAlloc = 1812;
constexpr std::uint32_t kSector = 512;
const char* const kNames[BBMgr_Skip_Avaya::kEntries] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                        "k1",    "root0", "root1", "AvayaFS"};

const codes::BchCode& CodeFor(int t)
{
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode t4(gf, 4), t8(gf, 8), t12(gf, 12);
    return t == 8 ? t8 : t == 12 ? t12 : t4;
}
}  // namespace

int BBMgr_Skip_Avaya::bch_ecc(const std::uint8_t* data, std::uint32_t len, std::uint8_t* code, std::uint32_t nbytes,
                              int t)
{
    const int m = 13;
    const long bits = 4096L + 8L * nbytes - long(m) * t;
    if (bits < 0 || long(len) != bits / 8)
        return -1;
    const codes::BchCode& bch = CodeFor(t);
    const codes::ParityLayout layout{true, codes::BitOrder::MsbFirst, false};
    return bch.Encode(data, len, codes::BitOrder::MsbFirst, code, nbytes, layout) ? 0 : -1;
}

void BBMgr_Skip_Avaya::SwapEndianBuff_4BYTE(std::uint8_t* buffer, std::uint32_t bytes)
{
    for (std::uint32_t i = 0; i + 4 <= bytes; i += 4)
        codes::Store32BE(buffer + i, codes::Load32LE(buffer + i));
}

void BBMgr_Skip_Avaya::Initialize()
{
    BadBlockMgr::Initialize();
    ReadPartitions();
    // The header page: the header in the main area, one code per 512-byte
    // sector in 16-byte steps of the spare area.
    const std::uint32_t sectors = m_mainarea_sz_bytes / kSector;
    if (m_mainarea_sz_bytes % kSector != 0 || m_mainarea_sz_bytes < kHeaderBytes || m_spare_sz_bytes < 16 * sectors)
        Raise(553, __LINE__, "Page size does not fit the partition header page");
    DisableGaps();
    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    dbgprintf("m_blocksize = 0x%X\n", static_cast<unsigned>(m_blocksize));
    m_api_p->BlockEnableSet(1, 0, 1);
    m_api_p->BlockEnableCommit();
    CheckContiguous();
    AllocateBuffers();
}

// "QMP Partition <n> Start", "End" and "Length" of the 16 partitions; a
// partition without a start is unused.
void BBMgr_Skip_Avaya::ReadPartitions()
{
    for (int n = 0; n < 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n + 1);
        m_dwPartStart[n] = kUnused;
        m_dwPartEnd[n] = kUnused;
        m_dwPartLength[n] = 0;
        m_api_p->SFValueGet((base + " Start").c_str(), &m_dwPartStart[n]);
        m_api_p->SFValueGet((base + " End").c_str(), &m_dwPartEnd[n]);
        m_api_p->SFValueGet((base + " Length").c_str(), &m_dwPartLength[n]);
    }
}

// Programming is switched off in the gaps between the partitions' data and
// above the last one.  A gap never reaches below block 0.
void BBMgr_Skip_Avaya::DisableGaps()
{
    const std::int64_t dev = m_dev_blocks;
    auto disable_below = [&](std::int64_t base, std::int64_t gap) {
        gap = std::min(std::max<std::int64_t>(gap, 0), std::max<std::int64_t>(base, 0));
        for (std::int64_t b = base - 1; b >= base - gap; --b)
            if (b < dev)
                m_api_p->BlockEnableSet(1, static_cast<std::uint32_t>(b), 0);
        return static_cast<std::uint32_t>(gap);
    };
    for (int n = 15; n >= 0; --n) {
        const bool used = m_dwPartStart[n] != kUnused;
        const bool prev_used = n > 0 && m_dwPartStart[n - 1] != kUnused;
        std::int64_t prev_end = n > 0 ? std::int64_t(m_dwPartStart[n - 1]) + m_dwPartLength[n - 1] : 0;
        if (!prev_used)
            prev_end = 0;
        if (!used) {
            m_dwPartGap[n] = prev_used ? disable_below(dev, dev - prev_end) : 0;
        } else {
            if (n == 15) {
                const std::int64_t data_end = std::int64_t(m_dwPartStart[15]) + m_dwPartLength[15];
                for (std::int64_t b = data_end; b < dev; ++b)
                    m_api_p->BlockEnableSet(1, static_cast<std::uint32_t>(b), 0);
            }
            // Below a used partition whose predecessor is unused there is
            // no data end to count from: nothing is switched off there.
            m_dwPartGap[n] =
                n > 0 && !prev_used ? 0 : disable_below(m_dwPartStart[n], std::int64_t(m_dwPartStart[n]) - prev_end);
        }
        m_api_p->BlockEnableCommit();
    }
}

// Each used partition must start right after the one before it ends.
void BBMgr_Skip_Avaya::CheckContiguous()
{
    for (int j = 0; j + 1 < 16; ++j) {
        if (m_dwPartStart[j] == kUnused || m_dwPartStart[j + 1] == kUnused)
            continue;
        if (m_dwPartStart[j + 1] != m_dwPartEnd[j] + 1) {
            char msg[160];
            m_api_p->EvtLogPost("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
            std::snprintf(msg, sizeof msg, "Partition %d start %d not contiguous with Parition %d end %d\n", j + 1,
                          static_cast<int>(m_dwPartStart[j + 1]), j, static_cast<int>(m_dwPartEnd[j]));
            m_api_p->EvtLogPost(msg);
            Raise(40, __LINE__, nullptr);
        }
    }
}

void BBMgr_Skip_Avaya::AllocateBuffers()
{
    if (!m_pHeader) {
        m_pHeader = static_cast<std::uint8_t*>(m_api_p->MemAlloc(kHeaderAlloc));
        if (!m_pHeader)
            Raise(553, __LINE__, "Out of memory");
    }
    for (auto& buf : m_pPageBuf) {
        if (!buf) {
            buf = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_page_sz_bytes + 100));
            if (!buf)
                Raise(553, __LINE__, "Out of memory");
        }
    }
}

void BBMgr_Skip_Avaya::GenerateHead()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* h = m_pHeader + s * kHeaderBytes;
        std::memset(h, 0, kHeaderBytes);
        codes::Store32LE(h, kMagic);
        codes::Store32LE(h + 4, kEntries);
        std::uint64_t start = 0;
        for (std::uint32_t j = 0; j < kEntries; ++j) {
            std::uint32_t phys[4] = {};
            if (j == 0) {
                BlockNumTranslate(m_dwPartStart[0], phys);
                start = std::uint64_t(m_blocksize) * phys[s];
            }
            BlockNumTranslate(m_dwPartEnd[j], phys);
            const std::uint64_t start_block = start / m_blocksize;
            const std::uint64_t size = std::uint64_t(m_blocksize) * (phys[s] - start_block + 1);
            std::uint8_t* e = h + 8 + 28 * j;
            codes::Store32LE(e, static_cast<std::uint32_t>(start));
            codes::Store32LE(e + 4, m_blocksize * m_dwPartLength[j]);
            codes::Store32LE(e + 8, static_cast<std::uint32_t>(size));
            std::strncpy(reinterpret_cast<char*>(e + 12), kNames[j], 16);
            start += size;
        }
    }
}

int BBMgr_Skip_Avaya::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    GenerateHead();
    return 0;
}

void BBMgr_Skip_Avaya::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                   ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0 || page != 0)
        return;
    mode = DATA_MODE_PER_DUT;
    const std::uint32_t main = m_mainarea_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pPageBuf[s];
        std::memset(p, 0xFF, m_dev_page_sz_bytes);
        std::memcpy(p, m_pHeader + s * kHeaderBytes, kHeaderBytes);
        p[main + 1] = 0x85;
        p[main + 2] = 0x19;
        for (std::uint32_t k = 0; k < main / kSector; ++k)
            bch_ecc(p + k * kSector, kSector, p + main + 16 * k + 3, 13, 8);
        data[s] = p;
    }
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya()
{
    if (m_pHeader)
        m_api_p->MemFree(m_pHeader);
    m_pHeader = nullptr;
    for (auto& buf : m_pPageBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    dbgprintf("BBMgr_Skip: dtor\n");
}
