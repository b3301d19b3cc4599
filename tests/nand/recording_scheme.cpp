/*
 * Gives tests a bad-block scheme whose answers they choose and whose notifications they can
 * inspect afterwards. Every override consults one process-wide log, which carries settings from
 * test to scheme and observations back. Overrides that notify or fetch data also run the skip
 * scheme, so block skipping stays real beneath the altered answers. A test selects the scheme by
 * number in the host settings, fills the log before the operation concerned, and resets it
 * afterwards.
 */
#include "recording_scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

namespace nandtest {

// The log is built on the first call and lives until the process ends, so settings left by one
// test reach the next unless a fresh RecordingLog is assigned.
RecordingLog& Recording()
{
    static RecordingLog log;
    return log;
}

}  // namespace nandtest

class BBMgr_Recording : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void NewDevicesNotify() override
    {
        // Logged before the base runs, so a notification raised from inside the base call would
        // follow this one in the list.
        Log("NewDevicesNotify");
        BBMgr_Skip::NewDevicesNotify();
    }
    int ReportBadBlock(std::uint16_t mask, std::uint32_t block) override
    {
        // The longest text, "ReportBadBlock(0xFFFF,4294967295)", has 33 characters, so 64 bytes
        // leave room for the terminator.
        char t[64];
        std::snprintf(t, sizeof t, "ReportBadBlock(0x%X,%u)", mask, block);
        Log(t);
        return BBMgr_Skip::ReportBadBlock(mask, block);
    }
    int ReportBackBadBlock(std::uint8_t* bytes) override
    {
        Log("ReportBackBadBlock");
        return BBMgr_Skip::ReportBackBadBlock(bytes);
    }
    void PostBadBlockInfo() override
    {
        Log("PostBadBlockInfo");
        BBMgr_Skip::PostBadBlockInfo();
    }
    int BadBlocksReadNotify() override
    {
        Log("BadBlocksReadNotify");
        return BBMgr_Skip::BadBlocksReadNotify();
    }
    int GetBlocksToMarkBad(int counts[4], std::uint32_t* lists[4], std::uint8_t* page, int* pages) override
    {
        auto& r = nandtest::Recording();
        // With result 2 the outputs stay untouched, so the caller must not read them.
        if (r.markResult == 2)
            return 2;
        for (int i = 0; i < 4; ++i) {
            counts[i] = static_cast<int>(r.toMark[i].size());
            // The lists point into the log's own vectors without copying; changing toMark or
            // resetting the log invalidates them.
            lists[i] = r.toMark[i].data();
        }
        page[0] = 0x00;  // the mark byte sits at the start of the page here
        *pages = r.markPages;
        return r.markResult;
    }
    // The base fills mode and pointers first, then the log's switches alter them in a fixed order.
    // A later switch sees what an earlier one left.
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override
    {
        BBMgr_Skip::PageDataGet(block, page, mode, data, window);
        const auto& r = nandtest::Recording();
        if (r.fetchPages && data[0]) {
            std::vector<std::uint8_t> page_bytes(m_page_sz_bytes);
            std::uint8_t* to = page_bytes.data();
            // Byte offset of the logical page in the image: with 64 pages of 2176 bytes, block 1
            // page 2 starts at (64 + 2) * 2176 = 143616.
            const std::uint64_t at = (std::uint64_t(block) * m_pages_per_blk + page) * m_page_sz_bytes;
            m_api_p->ImageBufGet(static_cast<std::uint32_t>(at), &to, m_page_sz_bytes);
            std::memcpy(data[0], page_bytes.data(), page_bytes.size());
        }
        // Returns before the per-DUT switch below, so the mode stays all-DUT even when perDut is
        // set.
        if (r.noDataBlock >= 0 && block == r.noDataBlock) {
            mode = DATA_MODE_ALL_DUTS;
            for (int s = 0; s < 4; ++s)
                data[s] = nullptr;
            return;
        }
        if (r.firstEntryOnly)
            for (int s = 1; s < 4; ++s)
                data[s] = nullptr;
        if (r.markInLastEntry && mode == DATA_MODE_ALL_DUTS && data[0]) {
            // Static because data[3] still points here after the return; the next marked page
            // overwrites it. Running after firstEntryOnly lets this entry survive when both
            // switches are set.
            static std::vector<std::uint8_t> marked;
            marked.assign(data[0], data[0] + m_page_sz_bytes);
            marked[2048] = 0x00;
            data[3] = marked.data();
        }
        if (!r.perDut)
            return;
        mode = DATA_MODE_PER_DUT;
        if (r.nullDut >= 0 && block == r.nullBlock)
            data[r.nullDut] = nullptr;
    }
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, phys);
        const auto& r = nandtest::Recording();
        if (r.outsideBlock < 0 || logical != r.outsideBlock)
            return;
        // Zero means "keep the base translation", so physical block 0 cannot be requested here.
        for (int s = 0; s < 4; ++s)
            if (r.outsidePhys[s])
                phys[s] = r.outsidePhys[s];
    }
    int GetNumBlocksPreProg() override { return nandtest::Recording().preProgBlock >= 0 ? 1 : 0; }
    std::uint32_t GetPreProgBlock(std::uint32_t index, std::uint32_t phys[4]) override
    {
        const auto& r = nandtest::Recording();
        if (index != 0 || r.preProgBlock < 0)
            return 0xFFFFFFFF;
        for (int i = 0; i < 4; ++i)
            phys[i] = r.preProgPhys;
        return static_cast<std::uint32_t>(r.preProgBlock);
    }
    bool BBMDisturbBlankCheck() override { return nandtest::Recording().disturbBlankCheck; }
    bool NeedBBMStyleErase() override { return nandtest::Recording().schemeErase; }
    int BB_TableGetNumPages() override { return nandtest::Recording().tableBlock >= 0 ? 1 : 0; }
    int BB_TableQueryPage(int, int& block, int& page) override
    {
        block = static_cast<int>(nandtest::Recording().tableBlock);
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int, std::uint16_t* cells[4]) override
    {
        // Eight words per DUT are copied, so a test can check them after the caller's buffers are
        // gone.
        for (int s = 0; s < 4; ++s)
            nandtest::Recording().tableWords[s].assign(cells[s], cells[s] + 8);
        return 1;
    }
    int BB_MarkGetNumPages(int block) override { return block == nandtest::Recording().checkBlock ? 1 : 0; }
    int BB_MarkQueryPage(int, int, int& page, std::uint16_t* data, std::uint16_t* mask) override
    {
        page = 0;
        for (std::uint32_t w = 0; w < m_page_sz; ++w) {
            data[w] = 0xFFFF;
            // The mask takes the high byte out of the comparison, leaving the low byte to be held
            // against 0xFF.
            mask[w] = 0xFF00;
        }
        return 1;
    }
    BBMARK_RESULT BB_MarkAnalyzePageResult(int, int, std::uint16_t* result) override
    {
        nandtest::Recording().checkResults.assign(result, result + 8);
        return 0;
    }
    bool BB_GetBadBlockInfo(std::uint8_t* bytes) override
    {
        const auto& r = nandtest::Recording();
        if (r.bbInfo.empty())
            return false;
        // No buffer length is passed in, so bbInfo must fit what the caller provides.
        std::copy(r.bbInfo.begin(), r.bbInfo.end(), bytes);
        return true;
    }
    bool HasSpecialBBmark() override { return !nandtest::Recording().specialMark.empty(); }
    std::uint16_t* GetSpecialBBmark() override { return nandtest::Recording().specialMark.data(); }
    int TotallyErrorBitsAllowedInBlock(int) override { return nandtest::Recording().blockAllowance; }
    BBMARK_STYLE_E BB_QueryStyle() override { return static_cast<BBMARK_STYLE_E>(nandtest::Recording().style); }

private:
    static void Log(const char* t) { nandtest::Recording().calls.emplace_back(t); }
};

// The number must equal kRecordingSchemeId, which tests put in "Bad block handling type".
BBM_REGISTER(900, "Recording test scheme", BBMgr_Recording)
