// "GBBM v2.2 for SMD Image Format" and "AMAX GBBM v2.2": the GBBM2 reserved
// area with six special blocks per socket (two blank blocks and the UPCB
// pair from the RBA start upward, the LPCB pair from the device end
// downward).  Seven page images per socket are built after each bad-block
// read: ULOCKPCH (one per UPCB block), XSRPARTI, LOCKPCHD, the UBMP and LBMP
// map pages and the EPIA information page; on large pages the special pages
// are composed from 512-byte sectors of these images, each written twice.
#pragma once

#include <cstdint>

#include "bbm/schemes/gbbm2/gbbm2_family.h"

class BBMgr_GBBM22_SMDImageFormat : public GBBM2Family {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(const SchemeArgs& args);
    ~BBMgr_GBBM22_SMDImageFormat() override;

    void Initialize() override;
    std::uint32_t NumBlocksReadGet() override { return m_dwUserBlocks; }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int PCBBufferGenerate() override;

    void InitializePartInfo();

    // Page images of socket s by page type 0..6.
    const std::uint8_t* Image(int s, int type) const;

    static constexpr std::uint32_t kMaxParts = 31;
    static constexpr std::uint32_t kEpiaTextBytes = 252;  // each of "EPIAInf1", "EPIAInf2"
    static constexpr std::uint32_t kMapSectorEntries = 127;

protected:
    struct Variant {
        const char* name;  // class name in the texts
        bool rebuild_at_first_page;
    };
    BBMgr_GBBM22_SMDImageFormat(const Variant& v, const SchemeArgs& args);

private:
    void SetUpLayout(const Variant& v);
    // The text of a byte-array setting into a field of `max` bytes: the
    // bytes before its terminator, at most `max`; the rest of the field is
    // left as it is.  The host's buffer goes back to the host.
    void CopyText(const char* name, std::uint8_t* field, std::uint32_t max);
    void CheckPageGeometry();
    void BuildMap(std::uint8_t* page, int s, std::uint32_t lo, std::uint32_t hi);
    void BuildPartPage(std::uint8_t* page);
    void BuildEpiaPage(std::uint8_t* page);
    void SetSpare(std::uint8_t* image, int type);
    // Large page of socket s from two 512-byte pieces and two spare sources
    // (null s2: the second half's spare stays 0xFF).
    std::uint8_t* Compose(int s, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* s1,
                          const std::uint8_t* s2);

    Variant m_variant;
    char m_dtor_text[64] = {};
    std::uint32_t m_dwEPIAID = 0;
    std::uint32_t m_dwEPIASize = 0;
    std::uint8_t m_byEPIAInfo[512] = {};
    std::uint32_t m_dwNumOfPartEntry = 0;
    std::uint32_t m_dwPartInfoID[kMaxParts] = {};
    std::uint32_t m_dwPartInfoAttr[kMaxParts] = {};
    std::uint32_t m_dwPartInfoStart[kMaxParts] = {};
    std::uint32_t m_dwPartInfoLength[kMaxParts] = {};
    std::uint8_t m_pPartTable[16 * kMaxParts] = {};
    std::uint8_t* m_pEPIAPage[4] = {};
    std::uint8_t* m_pULockPCH2Page[4] = {};
};

class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
public:
    explicit BBMgr_GBBM22_AMAX(const SchemeArgs& args);
};
