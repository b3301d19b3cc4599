// "HUMAX IP8855E Ubi Style": the generated-template UBI layout for a target
// with 2,112-byte image pages and a 13-byte BCH code per 512-byte sector.
// The erase-counter header is stored in UBI's own byte order, and page 0
// of block 0 of every device receives a boot record that points at the
// second and third partitions as that device's bad blocks move them.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_IP8855E_MICRON_UBI : public UbiBlankScheme {
public:
    explicit BBMgr_IP8855E_MICRON_UBI(const SchemeArgs& args);
    ~BBMgr_IP8855E_MICRON_UBI() override;

    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    static void BuildTemplate(std::uint8_t* page, std::uint32_t page_bytes, std::uint32_t main_bytes,
                              const std::uint8_t seq[4]);

    std::uint8_t* m_pZeroPage[4];  // per socket, page 0 of physical block 0
    std::uint8_t m_BootRecord[4][ubi::kBootRecordBytes];
    std::uint32_t m_dwZeroBlock;

protected:
    bool CheckGeometry() override;
    void LoadTemplates() override;
    void InitializeMore() override;
    void MapSocketBegin(std::uint32_t s) override;
    void MapSocketEnd(std::uint32_t s) override;
};
