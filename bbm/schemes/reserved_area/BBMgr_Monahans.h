// "Monahans BBM" and its relatives: every image block is programmed into
// the block of the same number, the top R blocks of the device are kept in
// reserve, and each socket's bad blocks are relocated into good blocks of
// the reserve.  The relocations of a socket are written into the Monahans
// relocation table, the last page of block 0:
//
//     0 'N', 1 'R', 2..3 count (LE), then per bad block {bad, replacement}
//     as two LE 16-bit words (replacement 0xFFFF for a reserved block),
//     0xFF up to offset 4 + 4R, the image's bytes after that,
//
// with an optional spare-area code over the table page.  The variants
// differ in that code, in their settings and in the replacement direction;
// they override the hooks below.  Large-page devices (64 spare bytes) only.
#pragma once

#include "bbm/BadBlockMgr.h"

// 6-byte software code of a 512-byte sector: even and odd bits of each
// 16-bit word form two streams, each with its line and column parities.
void ECC_Monahans_6BYTE(const std::uint8_t* data, std::uint8_t code[6], std::uint32_t width);
// 3-byte complemented line/column code of 256 bytes (SmartMedia order).
void Compute256(const std::uint8_t* data, std::uint8_t code[3]);
// Compute256 of both halves of a 512-byte sector, the bytes of every pair
// exchanged first.
void ECC_Monahans_2_3BByte(const std::uint8_t* data, std::uint8_t code[6]);

class BBMgr_Monahans : public BadBlockMgr {
public:
    // Texts that name the concrete scheme's class in console lines.
    struct Names {
        const char* cls;
        const char* dtor;
    };

    explicit BBMgr_Monahans(const SchemeArgs& a) : BadBlockMgr(a), m_dwNextReservedBlock(m_dev_blocks) {}

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Monahans() override;

    // phys[s] = logical, or its replacement when listed bad on DUT s;
    // `start` is not used.
    virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);

    std::uint32_t m_dwReservedBlocks = 16;
    std::uint32_t m_dwNextReservedBlock;
    bool m_bUpdateEcc = false;
    bool m_bForceFillFF = false;
    std::uint32_t* m_pdwReplBlock[4] = {};
    std::uint8_t* m_pTablePage[4] = {};

protected:
    // Byte at offset `at` of the page's 8-bit layout, as stored.
    std::uint8_t& At(std::uint8_t* page, std::uint32_t at) const { return page[m_dev_word_size == 2 ? (at ^ 1u) : at]; }

    // ---- variant hooks ----
    // Called right after the base set-up.
    virtual void ReadEarlySettings() {}
    // R, N and the flags; checks.
    virtual void ReadAreaSettings();
    // Replacement of the listed block with k listed blocks at or below it.
    virtual std::uint32_t Replacement(int s, std::uint32_t k) const;
    // Checks before the socket loop; true when the host ended the job.
    virtual bool PreCheckSockets() { return false; }
    virtual void SocketPassBegins(int /*s*/) {}
    // The spare-area code of a finished table page.
    virtual void WriteTableCode(std::uint8_t* page);
    // Whether pages P-24 .. P-2 of block 0 are left unprogrammed.
    virtual bool LeaveBelowTableErased() const { return m_bForceFillFF; }
    // Whether a device width other than 1 or 2 bytes is an error.
    virtual bool BadWidthIsError() const { return false; }

    // Listed blocks of DUT s within [lo, hi).
    std::uint32_t CountListed(int s, std::int64_t lo, std::int64_t hi) const;
    // The 6-byte code at spare 40 + 6k for every sector.
    void WriteSixByteCodes(std::uint8_t* page);
    // 0xFF at spare 8 + 16k .. 15 + 16k for every sector.
    void WriteOnChipRoom(std::uint8_t* page);
    // The reversed 30-byte boot-ROM code at spare 32 .. 61 over `data`.
    void WriteBootRomCode(std::uint8_t* page, const std::uint8_t* data);
    void BuildTable(int s);

    const Names* m_names = &kMonahansNames;
    static const Names kMonahansNames;
};
