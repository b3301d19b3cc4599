// "Samsung PocketMory Filesystem": the device prepared for the PocketMory
// flash file system.
//
// The device is split into 1, 2 or 4 banks ("PocketMory 1 Option"), each
// laid out by seven partitions given bank-relative by the "PocketMory n
// Start|End|Length" settings: 1 data, 2 the table of contents (one block,
// on the first good block of the partition), 3 a paired-block area (bank 0:
// good pairs only), 4 and 7 the two virtual-flash (VFL) areas whose bad
// blocks take blocks of the reserved pool 6, 5 the VFL context block (the
// first good of four candidates).  Per bank and socket the scheme writes a
// VFL context page (page 0 of the context block) and a system-block page
// (page 126 of the bank's first block); both carry a 7-byte BCH code per
// 512 bytes in the spare area.  Image pages that are all 0xFF are not
// programmed.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u32 = std::uint32_t;

    static constexpr u32 kParts = 7;
    static constexpr u32 kMaxBanks = 4;
    static constexpr u32 kSystemPage = 126;
    static constexpr u32 kCxtBytes = 2012;  // VFL context record
    static constexpr u32 kCandidates = 4;   // context block candidates
    static constexpr u32 kTableEntries = 800;

    explicit BBMgr_SAMSUNG_Pocketmory(const SchemeArgs& args);
    ~BBMgr_SAMSUNG_Pocketmory() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    // The 7-byte code of 512 bytes.
    static void Code7(const u8* data512, u8* code);
    // Spare area of a synthesized page: flag 1 for a VFL context page, 0
    // for a system-block page.
    static void MakeSpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, int flag);

    // The context record of socket s and bank b (kCxtBytes bytes).
    const u8* Context(u32 s, u32 b) const { return m_pVFLCxt[s] + b * kCxtBytes; }

    u32 m_dwPartStart[kParts] = {};
    u32 m_dwPartEnd[kParts] = {};
    u32 m_dwPartLength[kParts] = {};
    u32 m_dwPartOption[kParts] = {};
    u32 m_dwPad[kParts] = {};
    u32 m_dwTotBankNum = 1;
    u32 m_dwPlane = 1;
    u32 m_dwBankSize = 0;
    u32 m_dwBankLogStart[kMaxBanks] = {};
    u32 m_dwBankPhyStart[kMaxBanks] = {};
    u32* m_dwBlockMap[4] = {};
    u8* m_pPageBuf[4] = {};
    u8* m_pVFLCxt[4] = {};
    u8* m_pBlankPage = nullptr;

private:
    u32 Start(u32 p) const { return m_dwPartStart[p - 1]; }
    u32 End(u32 p) const { return m_dwPartEnd[p - 1]; }
    u32 Length(u32 p) const { return m_dwPartLength[p - 1]; }
    [[noreturn]] void Refuse(int line, const char* text);
    void ReadSettings();
    void CheckLayout();
    void EnablePlan();
    void* Take(u32 bytes);
    u32 PoolSize() const { return Start(7) - Start(6); }
    bool Bad(u32 s, u32 block) const;
    // Reports socket s with the line; false when the host ends the operation.
    bool FailSocket(u32 s, const char* line);
    void MakeVFLCxtLs(u32 s, u32 b);
    // The maps of socket s; a socket already reported is not reported
    // again.  Returns false when the host ends the operation.
    bool MapBlocks(u32 s, bool failed);
    void BuildPage(u32 s, u32 b, bool context);
};
