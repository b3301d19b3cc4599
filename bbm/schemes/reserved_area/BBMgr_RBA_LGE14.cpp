#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE14.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/rs.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(277, "RBALGE14", BBMgrRBALGE14)

void BBMgrRBALGE14::SetConstants()
{
    m_usRBAStart = 960;
    m_usRBABlkAmount = m_dev_blocks - 960;
    m_usUBAStartNo = 1;
    m_dwUserBlocks = 959;
    m_dwBBTBlock = 0;
    m_dwBBTDupBlock = 0;
}

void BBMgrRBALGE14::Calculate_ECC(const std::uint8_t* data, std::uint8_t* spare)
{
    // The sector read as little-endian 16-bit words, high byte first.
    std::uint16_t msg[518];
    for (int i = 0; i < 256; ++i) {
        msg[2 * i] = data[2 * i + 1];
        msg[2 * i + 1] = data[2 * i];
    }
    for (int i = 0; i < 3; ++i) {
        msg[512 + 2 * i] = spare[2 * i + 1];
        msg[513 + 2 * i] = spare[2 * i];
    }
    std::uint16_t parity[8];
    codes::Rs10Roots1To8().Encode(msg, 518, parity);
    // Highest-order check symbol first, 10 bits each, most significant bit
    // first, into five 16-bit words stored low byte first.
    std::uint8_t bits[80];
    for (int k = 0; k < 8; ++k)
        for (int b = 0; b < 10; ++b)
            bits[10 * k + b] = (parity[7 - k] >> (9 - b)) & 1;
    for (int w = 0; w < 5; ++w) {
        std::uint16_t v = 0;
        for (int b = 0; b < 16; ++b)
            v = std::uint16_t((v << 1) | bits[16 * w + b]);
        codes::Store16LE(spare + 6 + 2 * w, v);
    }
}

void BBMgrRBALGE14::BuildSectors(std::uint8_t* page, const std::uint8_t* table, std::uint32_t bytes)
{
    std::memset(page, 0x00, PageBytes());
    for (std::uint32_t i = 0; i < Sectors(); ++i) {
        std::uint8_t* sector = page + 528 * i;
        std::memset(sector + 512, 0xFF, 16);
        if (512 * i < bytes) {
            const std::uint32_t n = bytes - 512 * i < 512 ? bytes - 512 * i : 512;
            std::memcpy(sector, table + 512 * i, n);
        }
        Calculate_ECC(sector, sector + 512);
    }
}

void BBMgrRBALGE14::Initialize()
{
    SetConstants();
    PostAreaLines(true);
    CheckLayout();
    // The sectors must fit the page buffer, and every relocation the table.
    if (528 * Sectors() > PageBytes())
        Raise(553, __LINE__, "Spare area too small for the RBA table code.");
    CheckFits(0, m_usRBABlkAmount < m_blk_bad_max ? m_usRBABlkAmount : m_blk_bad_max, 0);
    if (m_usRBABlkAmount < m_blk_bad_max)
        m_blk_bad_max = m_usRBABlkAmount;
    BadBlockMgr::Initialize();
    AllocateSocketBuffers(0x00);
    if (!m_PBankpage) {
        m_PBankpage = static_cast<std::uint8_t*>(m_api_p->MemAlloc(PageBytes()));
        if (!m_PBankpage)
            Raise(553, __LINE__, "No enough space for malloc m_PBankpage.");
        BuildSectors(m_PBankpage, nullptr, 0);
    }
    m_api_p->BlockEnableSet(1, 0, 1);
    dbgprintf("%d devices set enabled for BBT program", 0);
    m_api_p->BlockEnableCommit();
    for (std::uint32_t b = 960; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

int BBMgrRBALGE14::BadBlocksReadNotify()
{
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        const std::uint32_t U = SocketNumChange(s + 1);
        char line[96];
        std::uint8_t answer = 1;
        if (m_bad_blk_num[s] > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "To many bad blocks on Skt%u, need:%u blocks", unsigned(U),
                          unsigned(m_bad_blk_num[s] + 1));
            m_bad_blk_num[s] = m_blk_bad_max;
            m_api_p->EvtLogPost(line);
            answer = m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1);
        } else {
            for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
                const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
                if (b != 0 && b >= m_needed_good_blk_start &&
                    std::uint64_t(b) < std::uint64_t(m_needed_good_blk_start) + m_needed_good_blk_size) {
                    std::snprintf(line, sizeof line, "Bad block in Required good block area on Skt%u", unsigned(U));
                    m_api_p->EvtLogPost(line);
                    answer = m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1);
                    break;
                }
            }
        }
        if (answer == 0)
            result = 1;
    }
    if (result == 0) {
        MapBlocks();
        BMPBufferGenerate();
    }
    return result;
}

void BBMgrRBALGE14::MapBlocks()
{
    DumpBadBlockCounts();
    for (int s = 0; s < 4; ++s) {
        StartSocket(s, 0x8192A5A6);
        ReportBadBlockZero(s);
        ReplaceIntoHeader(s, {m_dev_blocks - 1, m_usRBAStart, true, m_usRBAStart, true, false},
                          CountListedBelow(s, m_usRBAStart));
        MapWithReplacements(s, 1, m_usRBAStart, "Skt#%u: Reserved alloc Blk#%u to Blk#%u\n");
        m_dwBlockMap[s][0] = 0;
        dbgprintf("fill a dwBlockMap End\n");
    }
}

void BBMgrRBALGE14::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int s = 0; s < 4; ++s) {
        dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
        std::vector<std::uint8_t> table(12);
        codes::Store32LE(&table[0], m_stBadBlkInfo[s].dwSignature);
        codes::Store32LE(&table[4], m_stBadBlkInfo[s].dwBadBlkCnt);
        codes::Store32LE(&table[8], m_stBadBlkInfo[s].dwReDirectBlkIdx);
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
            const BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
            if (e.bad_block >= m_usRBAStart)
                continue;
            std::uint8_t pair[8];
            codes::Store32LE(pair, e.bad_block);
            codes::Store32LE(pair + 4, e.repl_block);
            table.insert(table.end(), pair, pair + 8);
        }
        BuildSectors(m_pPageBuf[s], table.data(), std::uint32_t(table.size()));
    }
}

void BBMgrRBALGE14::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (logical == 0) {
        for (int s = 0; s < 4; ++s)
            phys[s] = 0;
        return;
    }
    BBMgrRBALGE25::BlockNumTranslate(logical, phys);
}

// Logical 0 is the table block; user block b lands on b + 1, so the user
// blocks end at 958: logical 959 would land on block 960, the RBA's first
// block, which the product's table never relocates and its replacement
// search may hand out.
std::uint32_t BBMgrRBALGE14::NumBlocksProgGet()
{
    return m_usRBAStart - m_usUBAStartNo;
}
