// "Generic MPF NFC_IMX_ECC & BBT": the NFC table scheme's partitions for an
// i.MX controller that finds a single "Bbt0" table page in the last block.
// The image carries the table page; the scheme completes it per socket with
// the socket's cells, the signature at a quarter of the main area and the
// controller's Hamming code.  The last partition is programmed from its
// start; the debug level is read from the job again before each use.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_GMPF_NFC_IMX35_BBT {
public:
    using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;

    int BadBlocksReadNotify() override;
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;

protected:
    void BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void ReadSchemeSettings() override;
    bool ChecksAlloc() const override { return false; }
    const char* LengthText() const override { return nullptr; }
    void CheckTableLayout() override;
    void EnablePlan() override;
    bool HasMirror() const override { return false; }
    bool TableDataFromStart() const override { return true; }
    void OwnBlockMarked(u32 d, int block, int index, u32 i) override;

    // "Debug Messages in Eventlog" again (kept when the job has none).
    void RefreshDebug();
    virtual void PrintAllMapped();
    virtual const char* BuiltText() const { return "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s"; }
    // The table: header at a quarter of the main area, plain two-bit cells
    // from page byte 0.
    bbt::Descriptor Table() const override;
    // Table page of socket d, the main table's (main) or the mirror's: the
    // header, the socket's cells, the 16-bit swap and the two codes; the
    // rest of the buffer is left as it is.
    void CompleteTablePage(u32 d, bool main);
    // Offset of the signature: a quarter of the main area.
    u32 Q() const { return m_page_size / 4; }
    // The search line at the first page, the debug level read again; no
    // line for each page.
    void NoteSearch(int index, int block) override;
    void NotePage(u32, int, int, u16) override {}
    void NoteFound(u32 d, int block, int index) override;
};
