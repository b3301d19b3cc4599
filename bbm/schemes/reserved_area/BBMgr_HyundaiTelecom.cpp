#include "bbm/schemes/reserved_area/BBMgr_HyundaiTelecom.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(218, "HYUNDAI", BBMgrHYUNDAI)

namespace {
constexpr std::uint32_t kSpareImage = 64;
}  // namespace

void BBMgrHYUNDAI::SetConstants()
{
    const std::uint32_t k = m_dev_blocks / 1024;
    m_usRBAStart = m_dev_blocks - 20 * k - 2;
    m_usRBABlkAmount = 20 * k;
    m_usUBAStartNo = 0;
    m_dwUserBlocks = m_dev_blocks - 2;
    m_dwBBTBlock = m_dev_blocks - 2;
    m_dwBBTDupBlock = m_dev_blocks - 1;
}

void BBMgrHYUNDAI::Initialize()
{
    SetConstants();
    dbgprintf("%u , %u \n", unsigned(m_dwBBTBlock), unsigned(m_dwBBTDupBlock));
    PostAreaLines(true);
    CheckLayout();
    // The table blocks are fixed for the three device sizes of the product.
    if (m_dev_blocks != 1024 && m_dev_blocks != 2048 && m_dev_blocks != 4096)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    CheckFits(0, m_usRBABlkAmount < m_blk_bad_max ? m_usRBABlkAmount : m_blk_bad_max, kSpareImage);
    if (m_usRBABlkAmount < m_blk_bad_max)
        m_blk_bad_max = m_usRBABlkAmount;
    BadBlockMgr::Initialize();
    AllocateSocketBuffers(0xFF);
    m_api_p->BlockEnableSet(1, m_dwBBTBlock, 1);
    dbgprintf("%u devices set enabled for BBT program\n", unsigned(m_dwBBTBlock));
    m_api_p->BlockEnableSet(1, m_dwBBTDupBlock, 1);
    dbgprintf("%u devices set enabled for BBT program\n", unsigned(m_dwBBTDupBlock));
    m_api_p->BlockEnableCommit();
    for (std::uint32_t b = m_usRBAStart; b + 2 < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

void BBMgrHYUNDAI::MapBlocks()
{
    DumpBadBlockCounts();
    const std::uint32_t T = m_dev_blocks == 2048 ? 2046 : m_dev_blocks == 4096 ? 4094 : 1022;
    for (int s = 0; s < 4; ++s) {
        StartSocket(s, 0x817E);
        std::uint32_t j = 0;
        bool exhausted = false;
        const std::uint32_t cnt =
            Replace(s, {m_dev_blocks - 3, m_usRBAStart, false, m_usRBAStart, false, true}, &j, &exhausted);
        if (exhausted)
            PostNotEnoughReserved(s);
        m_stBadBlkInfo[s].dwBadBlkCnt = cnt & 0xFFFF;
        m_stBadBlkInfo[s].dwReDirectBlkIdx = j;
        dbgprintf("dwBadBlkCnt : %4X \n", unsigned(cnt));
        dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", unsigned(cnt), unsigned(m_bad_blk_num[s]));
        MapWithReplacements(s, 0, m_dev_blocks, "Skt#%u: Rererved alloc Blk#%u to Blk#%u\n");
        dbgprintf("fill a dwBlockMap End\n");
        dbgprintf("dwDeviceBlk : %u\n", unsigned(m_dev_blocks));
        m_dwBlockMap[s][m_dev_blocks - 2] = T;
        m_dwBlockMap[s][m_dev_blocks - 1] = T + 1;
        if (Listed(s, T) || Listed(s, T + 1)) {
            char line[96];
            std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %u on DUT%u \n",
                          unsigned(SocketNumChange(s + 1)), unsigned(Listed(s, T) ? T : T + 1));
            ReportSocket(s, line);
        }
    }
    DumpMaps();
}

void BBMgrHYUNDAI::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int s = 0; s < 4; ++s) {
        dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
        std::uint8_t* page = m_pPageBuf[s];
        std::memset(page, 0xFF, m_mainarea_sz_bytes);
        page[0] = 0x81;
        page[1] = 0x7E;
        codes::Store16LE(page + 2, std::uint16_t(m_stBadBlkInfo[s].dwBadBlkCnt));
        std::uint8_t* out = page + 4;
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
            const BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
            if (e.bad_block >= m_dwBBTBlock)
                continue;
            codes::Store16LE(out, std::uint16_t(e.bad_block));
            codes::Store16LE(out + 2, std::uint16_t(e.repl_block));
            out += 4;
        }
        // The 512-byte Hamming code of the first main bytes, inverted.
        std::uint8_t spare[kSpareImage];
        std::memset(spare, 0xFF, sizeof spare);
        std::uint8_t ecc[3];
        codes::PackLineColumn3(codes::ComputeLineColumnParity(page, 512), ecc);
        for (int i = 0; i < 3; ++i)
            spare[6 + i] = std::uint8_t(~ecc[i]);
        std::memcpy(page + m_mainarea_sz_bytes, spare, sizeof spare);
        DumpPage(page, 160, "=========== Bad Block Information Page View ===================\n");
        DumpPage(spare, sizeof spare, "=========== Bad Block Information Spare View ===================\n");
    }
}
