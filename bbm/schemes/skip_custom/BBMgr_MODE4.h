// "Techsonic Mode4 style" and its Mode5 sibling: the image is skipped over
// the bad blocks one block (plus "device blocks offset" blocks) above block
// 0, and block 0 carries a table page naming the device and listing the
// socket's bad blocks.  With a nonzero offset no table is written and the
// blocks below the image are left alone.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

// Fields of the table page that differ between the two products.
struct ModeTableLayout {
    const char* tag;            // 13 ASCII bytes at offset 0
    std::uint32_t count_bytes;  // bad-block count + 1 at offset 16, 1 or 2 bytes
    std::uint32_t list_offset;  // first 16-bit bad-block number
    bool enable_table_block;    // Initialize enables the table block
    const char* dtor_text;
};

// Common part of the two schemes; each product names its layout.
class BBMgr_ModeTable : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    static const char* const m_spec_func_offset;  // "device blocks offset"

    void Initialize() override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_ModeTable() override;

protected:
    virtual const ModeTableLayout& Layout() const = 0;
    // Logical blocks of image data (U).
    std::uint32_t ImageBlocks() const;
    bool IsTableBlock(std::uint32_t logical);
    void BuildTablePage(int s);

    std::uint8_t* m_pTablePage[4] = {};
    std::uint32_t m_dwDevBlocksOffset = 0;
};

class BBMgr_MODE4 : public BBMgr_ModeTable {
public:
    using BBMgr_ModeTable::BBMgr_ModeTable;
    ~BBMgr_MODE4() override;

protected:
    const ModeTableLayout& Layout() const override;
};
