#include "bbm/schemes/reserved_area/BBMgr_RBA4BCM.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(193, "BCM Rererved Style", BBMgrRBA4BCM)

namespace {

// Generator over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting 4 bits.
const codes::BchCode& Bch13()
{
    static const codes::BchCode code(codes::BchCode::GeneratorFromMask(0x14523043AB86ABull));
    return code;
}
}  // namespace

void BBMgrRBA4BCM::SetConstants()
{
    m_usRBABlkAmount = 32 * (m_dev_blocks / 1024);
    m_usRBAStart = m_dev_blocks - m_usRBABlkAmount;
    m_dwUserBlocks = m_usRBAStart;
    m_usUBAStartNo = 0;
    m_dwBBTBlock = m_page_size * m_dev_word_size <= 2048 ? m_usRBAStart - 32 : m_usRBAStart - 16;
    m_dwBBTDupBlock = m_usRBAStart - 1;
}

void BBMgrRBA4BCM::CalculateECC(const std::uint8_t* main512, const std::uint8_t* spare9, std::uint8_t* ecc7)
{
    // 4172 message bits: 512 main bytes, 9 spare bytes, 4 zero bits; the
    // 52 parity bits right-aligned in 7 bytes.
    codes::BchCode::State st;
    Bch13().Update(st, main512, 512, codes::BitOrder::MsbFirst);
    Bch13().Update(st, spare9, 9, codes::BitOrder::MsbFirst);
    Bch13().UpdateBits(st, 0, 4);
    Bch13().Pack(st, ecc7, 7, codes::ParityLayout{true, codes::BitOrder::MsbFirst, true});
}

void BBMgrRBA4BCM::SpareCode(std::uint8_t* page)
{
    const std::uint32_t chunks = (m_mainarea_sz_bytes + 511) / 512;
    std::uint8_t* spare = page + m_mainarea_sz_bytes;
    for (std::uint32_t i = 0; i < chunks; ++i) {
        std::uint8_t main[512];
        std::memset(main, 0x00, sizeof main);
        const std::uint32_t n = m_mainarea_sz_bytes - 512 * i < 512 ? m_mainarea_sz_bytes - 512 * i : 512;
        std::memcpy(main, page + 512 * i, n);
        CalculateECC(main, spare + 16 * i, spare + 16 * i + 9);
    }
}

void BBMgrRBA4BCM::Initialize()
{
    SetConstants();
    PostAreaLines(false);
    CheckLayout();
    CheckFits(m_dwBBTBlock, m_usRBABlkAmount < m_blk_bad_max ? m_usRBABlkAmount : m_blk_bad_max, ChunkSpareBytes());
    if (m_usRBABlkAmount < m_blk_bad_max)
        m_blk_bad_max = m_usRBABlkAmount;
    BadBlockMgr::Initialize();
    AllocateSocketBuffers(0x00);
    m_api_p->BlockEnableSet(1, m_dwBBTBlock, 1);
    m_api_p->BlockEnableSet(1, m_dwBBTDupBlock, 1);
    dbgprintf("%u & %u devices set enabled for BBT program", unsigned(m_dwBBTBlock), unsigned(m_dwBBTDupBlock));
    m_api_p->BlockEnableCommit();
    // The blocks between the two table blocks keep their own numbers, and
    // the primary moves up (the duplicate down) past bad blocks onto them:
    // they carry no data.
    for (std::uint32_t b = m_dwBBTBlock + 1; b < m_dwBBTDupBlock; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (std::uint32_t b = m_usRBAStart; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

void BBMgrRBA4BCM::MapBlocks()
{
    DumpBadBlockCounts();
    for (int s = 0; s < 4; ++s) {
        StartSocket(s, 0x8192A5A7);
        // The first RBA block is never handed out; a bad primary table
        // block is relocated like a user block.
        ReplaceIntoHeader(s, {m_dev_blocks - 1, m_usRBAStart, false, m_dwBBTBlock, false, true}, 0);
        MapWithReplacements(s, 0, m_dev_blocks, "Skt#%u: Rererved alloc Blk#%u to Blk#%u\n");
        dbgprintf("fill a dwBlockMap End\n");

        std::uint32_t primary = m_dwBBTBlock;
        while (primary < m_dwBBTDupBlock && Listed(s, primary))
            ++primary;
        m_dwBlockMap[s][m_dwBBTBlock] = primary;
        std::uint32_t dup = m_dwBBTDupBlock;
        for (;;) {
            if (dup <= primary) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %u on DUT%u \n",
                              unsigned(SocketNumChange(s + 1)), unsigned(dup));
                ReportSocket(s, line);
                dup = primary;
                break;
            }
            if (!Listed(s, dup))
                break;
            --dup;
        }
        m_dwBlockMap[s][m_dwBBTDupBlock] = dup;
    }
    DumpMaps();
}

void BBMgrRBA4BCM::BMPBufferGenerate()
{
    BBMgrRBALGE25::BMPBufferGenerate();
    for (int s = 0; s < 4; ++s)
        DumpPage(m_pPageBuf[s], 160, "=========== Bad Block Information Page View ===================\n");
}
