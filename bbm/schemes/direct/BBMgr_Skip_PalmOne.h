// "Skip PalmOne": the direct skip layout whose page 15 of logical block 0
// carries, on every socket, a list of that socket's bad blocks between two
// magic words, with a CRC of the main area in the spare area.  Sockets with
// more than two bad blocks among blocks 0 to 3 are reported.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_PalmOne : public DirectSkip {
public:
    explicit BBMgr_Skip_PalmOne(const SchemeArgs& args);
    ~BBMgr_Skip_PalmOne() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    // The page that carries the list.
    static constexpr u32 kListPage = 15;

    u8* m_pPageBuf[4] = {};
    u32* m_pBadList[4] = {};
    u32 m_dwBadCount[4] = {};
    u32 m_dwMagicHead = 0;
    u32 m_dwMagicTail = 0;

protected:
    void MapBlocks();
    // The list page of socket s into its buffer.
    void BuildPage(int s);
    // Bytes of a list page buffer: the whole device page.
    u32 PageBytes() const;
};
