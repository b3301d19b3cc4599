// "HUMAX UBI Style": the blank-block UBI layout whose template pages the
// scheme builds: a UBI erase-counter header with every 32-bit word stored
// byte-reversed, and a 7-byte BCH code per 512-byte sector in the spare area.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_HUMAXUBI : public UbiBlankScheme {
public:
    explicit BBMgr_HUMAXUBI(const SchemeArgs& args);
    ~BBMgr_HUMAXUBI() override;

    // The template page of a partition whose first data page holds the
    // image sequence number seq (bytes 24..27, as the image holds them).
    static void BuildTemplate(std::uint8_t* page, std::uint32_t page_bytes, std::uint32_t main_bytes,
                              const std::uint8_t seq[4]);

protected:
    bool CheckGeometry() override;
    void LoadTemplates() override;
};
