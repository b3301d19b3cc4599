// Base class of every bad-block management scheme, and the scheme registry.
//
// A job uses one scheme object.  The NAND algorithm builds it by identifier
// through the registry (Construct), asks it how many blocks to program and
// read, where each logical block lies in each socket, which data each page
// gets and how bad-block marks are read, and tells it which blocks it found
// bad.  The object lives in the board services' object buffer and is
// destroyed only with DeleteObj.
//
// Per-socket arrays (four entries) are indexed by DUT index s = 0..3 (DUT
// s+1); a DUT mask has bit s for DUT s+1.  Texts name the socket number
// 4 - s (SocketNumChange(s + 1)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/dbgcon.h"

class FlashProgAPI;
struct ImagePageInfo;

// One listed bad block of a socket.
struct BB_LIST_ENTRY {
    std::uint32_t bad_block;   // physical block number
    std::uint32_t repl_block;  // replacement block; 0 unless a scheme relocates
};

// How the algorithm finds the bad blocks at power-up (BB_QueryStyle).
enum BBMARK_STYLE_E : std::uint32_t {
    BBMARK_DEFAULT = 0,    // factory marks, judged with SpecialBBmark if any
    BBMARK_PAGECHECK = 1,  // pages and compare patterns named by the scheme
    BBMARK_TABLE = 2,      // table pages named by the scheme, analysed by it
};

// Codes of a SpecialBBmark table: entry i judges bus word i of the spare
// area; the table ends with BBMARK_END.
enum BBMARK_CODE_E : std::uint16_t {
    BBMARK_IGNORE = 0,
    BBMARK_WORD_GOOD = 1,  // whole word all ones: block good
    BBMARK_WORD_MUST = 2,  // whole word must be all ones, else bad
    BBMARK_LOW_GOOD = 3,   // low byte (bits 0-7) 0xFF: block good
    BBMARK_LOW_MUST = 4,   // low byte must be 0xFF, else bad
    BBMARK_HIGH_GOOD = 5,  // high byte (bits 8-15) 0xFF: block good
    BBMARK_HIGH_MUST = 6,  // high byte must be 0xFF, else bad
    BBMARK_END = 15,
};

// Page-check result: bits 0-7 DUTs whose page shows a bad mark, bits 8-15
// DUTs whose check is finished.
typedef std::uint16_t BBMARK_RESULT;

class BadBlockMgr {
public:
    typedef ::BB_LIST_ENTRY BB_LIST_ENTRY;
    typedef ::BB_LIST_ENTRY BadBlkTable;

    enum { MAX_SOCKET_NUM = 4 };

    // Handed to every scheme's Construct; fields in this order.
    struct BB_SCHEME_PARAMS {
        std::uint32_t dev_blocks;  // blocks of the device
        std::uint32_t img_blocks;  // logical blocks of the image
        std::uint32_t pages_per_blk;
        std::uint32_t blk_bad_max;  // most bad blocks a socket may have
        std::uint32_t page_size;    // main area per page, bus words
        std::uint32_t spare_sz;     // spare area per page, bus words
        FlashProgAPI* api_p;
        std::uint8_t dev_width;  // bus width in bits, 8 or 16
        std::uint32_t die_avail_start;
        std::uint32_t die_data_start;
        std::uint32_t die_avail_end;
        std::uint32_t die_data_end;
        std::uint32_t dev_avail_size;
    };

    // What PageDataGet delivers.
    enum DATA_MODE_E : std::uint32_t {
        DATA_MODE_ALL_DUTS = 0,  // data[0] is the page of every socket
        DATA_MODE_PER_DUT = 1,   // data[s] is DUT s+1's page; null = nothing
    };

    // Questions a registered scheme answers.
    enum BB_SUPPORT_QUERY_E : std::uint32_t {
        BBQ_SCHEME_NAME = 0,  // const char* display name
        BBQ_UNIQUE_ID = 1,    // identifier, stored in the pointer-sized answer
        BBQ_FILE_NAME = 2,    // const char* source file ("..\BBMgr_None")
        BBQ_SCHEME_CTR = 3,   // the class's Construct
    };

    enum ALIGNED_BUF_E : std::uint32_t { ALIGNED_BUF_POOL = 1 };

    typedef BadBlockMgr* (*SchemeCtr)(BB_SCHEME_PARAMS* params);
    typedef bool (*BBQueryFunc)(BB_SUPPORT_QUERY_E query, void** answer);

    enum { MAX_BB_SCHEMES = 256 };

    // Setting names shared by the schemes.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // What every scheme's constructor takes: the record's thirteen values,
    // the mark offset and the source file name the registry holds for the
    // scheme, which its errors carry.  A scheme that adds nothing to its
    // base's construction inherits the base's constructor; one that does
    // takes these arguments and hands them on unchanged.
    struct SchemeArgs {
        BB_SCHEME_PARAMS params;
        std::uint32_t bbmark_offset;
        const char* file;  // "..\BBMgr_X"; null = not built through the registry
    };

    explicit BadBlockMgr(const SchemeArgs& args);

    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- The virtual interface, in slot order. ----------------------------

    // Settings and list allocation; every override calls this first.
    virtual void Initialize();
    virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) = 0;
    virtual std::uint32_t NumBlocksProgGet() = 0;
    virtual std::uint32_t NumBlocksReadGet() = 0;
    // Page plus spare when m_prog_spare is set, else the main area (words).
    virtual std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page);
    virtual std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page);
    // The page from the image window, one buffer for all sockets.
    virtual void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                             ImagePageInfo& window);
    // Where a page read back is stored: the base PageDataGet's data[0].
    virtual void PageDataGetRead(std::uint32_t block, std::uint32_t page, std::uint8_t*& data, ImagePageInfo& window);
    // Appends the block to the list of every DUT in the mask; 0 = accepted.
    virtual int ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block);
    virtual int ReportBackBadBlock(std::uint8_t* bb_bytes);
    // Empties the lists for a new set of devices.
    virtual void NewDevicesNotify();
    // Per-socket checks of count, block 0 and the required good area;
    // nonzero = the host ended the operation.
    virtual int BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual std::uint32_t GetBadBlockMarkOffset();
    // One event-log line per socket with its bad blocks.
    virtual void PostBadBlockInfo();
    // 2 = nothing to mark.
    virtual int GetBlocksToMarkBad(int counts[4], std::uint32_t* lists[4], std::uint8_t* mark_page, int* pages);
    virtual void CleanUpGetBlocksToMarkBad(int counts[4], std::uint32_t* lists[4]);
    virtual int FillBadBlocksWithZeros();
    virtual int EraseBadBlockBeforeFillWithZeros();
    virtual bool HasSpecialBBmark();
    virtual std::uint16_t* GetSpecialBBmark();
    virtual int GetNumBlocksPreProg();
    // Logical block of pre-programmed block `index`, phys filled per DUT;
    // 0xFFFFFFFF when there is none.
    virtual std::uint32_t GetPreProgBlock(std::uint32_t index, std::uint32_t phys[4]);
    // phys[s] = logical + listed bad blocks of DUT s from `start` up to the
    // result; error 40 for an active DUT whose result leaves the device.
    virtual void BlockNumTranslate_Skip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);
    // Byte-order conversion for a bus width (0 = device width); dst null =
    // in place, bytes 0 = one page with spare.
    virtual void BBMgr_SwapEndian(std::uint8_t* src, std::uint32_t bytes, std::uint8_t* dst, std::uint8_t width);
    virtual bool BBMDisturbBlankCheck();
    // A page read back as one 16-bit cell per bus word, turned into bytes.
    virtual void BBTable_Flexmemcpy(std::uint8_t* dst, std::uint8_t* src, std::uint32_t words, std::uint8_t width);
    virtual BBMARK_STYLE_E BB_QueryStyle();
    virtual int BB_InitialHandleBBMark();
    virtual int BB_MarkQueryPage(int index, int block, int& page, std::uint16_t* cmp_data, std::uint16_t* cmp_mask);
    virtual BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, std::uint16_t* result);
    virtual int BB_MarkGetNumPages(int block);
    virtual int BB_TableQueryPage(int index, int& block, int& page);
    // cells[s]: the page of DUT s+1 as one 16-bit cell per bus word; 0 = stop.
    virtual int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]);
    virtual int BB_TableGetNumPages();
    // true = the scheme filled the per-block bad-block bytes.
    virtual bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes);
    virtual int GetPIValue(std::uint32_t* value, std::uint32_t index);
    virtual std::uint8_t QueryExpOnChipECCState(int block);
    virtual bool NeedBBMStyleErase();
    virtual int ErrorBitsAllowedPerPage(int block);
    virtual int ErrorBitsAllowedPerSector(int block);
    virtual int TotallyErrorBitsAllowedInBlock(int block);
    virtual ~BadBlockMgr();

    // ---- Services for the schemes. -----------------------------------------

    // Reads a mandatory setting; missing: error 553 "Missing parameter: %s"
    // raised with the caller's line and file.
    int SFValueGetPrivate(const char* name, std::uint32_t* value, std::uint16_t line, const char* file);
    // Checks the job's image size against the available bytes (error 41);
    // returns the image size.
    std::uint32_t UserDataSizeCheck(std::uint32_t available);
    // Posts a long text in event-log pieces of at most 85 characters, cut
    // after the last comma of each piece.
    void MgrLogMsg(const char* text, int length);
    // A socket's listed bad blocks as a plain array owned by the scheme;
    // returns the count.
    std::uint32_t GetBadBlockTable(std::uint32_t dut_index, std::uint32_t** table);
    // 5 - n: DUT number to the socket number of the texts, and back.
    static std::uint32_t SocketNumChange(std::uint32_t n) { return 5 - n; }

    // Destroys the object and returns its block to the object buffer.
    void DeleteObj();

    static void* operator new(std::size_t size, ALIGNED_BUF_E where);
    static void operator delete(void* p, ALIGNED_BUF_E where);
    static void operator delete(void* p);

    // The constructor a registration gives the registry (bbm/registry.h):
    // places a T built from the record, the mark offset and the registered
    // file name of the scheme being built in the object buffer.
    template <class T>
    static BadBlockMgr* ConstructIn(BB_SCHEME_PARAMS* p, std::uint32_t bbmark_offset = 0)
    {
        return new (ALIGNED_BUF_POOL) T(SchemeArgs{*p, bbmark_offset, s_building_file});
    }

    // ---- The registry. ------------------------------------------------------

    // New number of entries, or -1 when the table is full.
    static int AddBBScheme(BBQueryFunc query);
    // Lists the registry on the debug console; returns the number of entries.
    static int GetAllBBSchemes();
    // Builds the scheme whose identifier the setting holds (null name =
    // "Bad block handling type").
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* setting_name);
    // For composite schemes: find, name and build an inner scheme.
    static bool GetBBSchemeCallBack(int unique_id, BBQueryFunc* query);
    static bool BBSchemeGetName(BBQueryFunc query, const char** name);
    static bool BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** scheme);

    // Answers one registry query from a registration's values; the body of
    // every scheme file's query function (see bbm/registry.h).
    static bool AnswerQuery(BB_SUPPORT_QUERY_E query, void** answer, const char* name, std::uint32_t unique_id,
                            const char* file, SchemeCtr ctr);

protected:
    // Raises a fatal error through the host with the scheme's registered
    // source file name and the caller's line.  The host's error service does
    // not return; should it (no host at all), nothing goes on either.
    [[noreturn]] void Raise(std::uint32_t code, std::uint16_t line, const char* text) const;
    // The same naming `file`: the base classes' own errors name their own
    // source file, and a few errors give a text in its place.
    [[noreturn]] void Raise(std::uint32_t code, std::uint16_t line, const char* file, const char* text) const;
    // Raise with a text formatted as printf does (at most 255 characters).
    [[noreturn]] void RaiseF(std::uint32_t code, std::uint16_t line, const char* format, ...) const
        NANDALGO_PRINTF(4, 5);
    // `bytes` bytes from the host's allocator, whose limit applies to all
    // memory a setting, the image or the device sizes; a refusal is error
    // 553 with `text` ("No Enough memory allocated\n" when null).  Blocks
    // are returned with HostFree.
    void* HostAlloc(std::uint64_t bytes, std::uint16_t line, const char* text = nullptr)
    {
        return HostAllocFor(m_src_file, bytes, line, text);
    }
    // Returns a block of HostAlloc (null: nothing) and clears the pointer.
    template <class T>
    void HostFree(T*& p)
    {
        HostRelease(p);
        p = nullptr;
    }
    void HostRelease(void* p);
    // The skip translation of one socket, unbounded: logical plus the
    // listed bad blocks of DUT s from `start` up to the result.
    std::uint64_t SkipTarget(int s, std::uint32_t logical, std::uint32_t start) const;
    // Pre-programmed block `index` of schemes whose two table copies are
    // logical blocks D - 1 and D - 2: the host walks only as far as the
    // image, so a table past a shorter image would never be written.
    std::uint32_t TopTablePreProgBlock(std::uint32_t index, std::uint32_t phys[4])
    {
        const std::uint32_t logical = m_dev_blocks - 1 - index;
        BlockNumTranslate(logical, phys);
        return logical;
    }
    // "Bad Block Marker Offset" naming one of the scheme's other places of
    // the factory mark, which pages of `page_words` main words have: the
    // setting's value `setting` moves the mark to `offset`.  A value the
    // list names on pages of another size is refused (553 "Invalid setting
    // for \"BB Marker Offset\"" from `line` of `file`); no setting, or a
    // value the list does not name, leaves the mark where it is.
    struct MarkPlace {
        std::uint32_t setting;
        std::uint32_t offset;
    };
    void TakeMarkPlace(std::initializer_list<MarkPlace> places, std::uint32_t page_words, std::uint16_t line,
                       const char* file);

public:
    // Data, in declaration order.
    std::uint32_t m_dev_blocks;
    std::uint32_t m_img_blocks;
    std::uint32_t m_die_avail_start;
    std::uint32_t m_die_data_start;
    std::uint32_t m_dev_avail_size;
    std::uint32_t m_die_avail_end;
    std::uint32_t m_die_data_end;
    std::uint32_t m_pages_per_blk;
    std::uint32_t m_page_size;    // main area, bus words
    std::uint32_t m_mainarea_sz;  // the same
    std::uint32_t m_spare_sz;     // spare area, bus words
    std::uint32_t m_page_sz;      // main + spare, bus words
    std::uint32_t m_mainarea_sz_bytes;
    std::uint32_t m_spare_sz_bytes;
    std::uint32_t m_dev_page_sz_bytes;  // sizes page buffers
    std::uint32_t m_page_sz_bytes;      // stride of one page in the image
    std::uint32_t m_dev_word_size;      // bytes per bus word
    std::uint32_t m_dev_width;          // bits
    std::uint32_t m_prog_spare;
    std::uint32_t m_blk_bad_max;
    std::uint32_t m_needed_good_blk_start;
    std::uint32_t m_needed_good_blk_size;
    bool m_init_done;
    FlashProgAPI* m_api_p;
    BB_LIST_ENTRY* m_bad_blk_list[4];  // m_bad_blk_cap entries each, host memory
    std::uint32_t* m_bb_table_buf;     // m_bad_blk_cap block numbers, host memory
    std::uint32_t m_bad_blk_num[4];    // entries used
    std::uint32_t m_bad_blk_found[4];  // reported, also beyond the list
    std::uint32_t m_bbmark_offset;
    std::uint32_t m_post_cnt;
    const char* m_src_file;  // registered source file name, "..\BBMgr_X"
    // Entries of each list: m_blk_bad_max + 1, but never more than the
    // device has blocks plus one (a socket lists each block once at most).
    std::uint32_t m_bad_blk_cap;

private:
    // "Required good block area: Start block" and "Number of blocks".
    struct NeededGoodArea {
        std::uint32_t start = 0, size = 0;
    };
    // The steps of Initialize, in their order.
    NeededGoodArea ReadNeededGoodArea() const;
    void TakeNeededGoodArea(const NeededGoodArea& a);
    void PostSpareAreaSetting();
    void AllocateBadBlockLists();

    // HostAlloc with the source file its error names.
    void* HostAllocFor(const char* file, std::uint64_t bytes, std::uint16_t line, const char* text);
    void FreeLists();
    // The registered file name of the scheme the registry is building, for
    // ConstructIn; null outside a build through the registry.
    static const char* s_building_file;
    // Runs the registered constructor with its file name as s_building_file.
    static BadBlockMgr* BuildRegistered(BBQueryFunc query, SchemeCtr ctr, BB_SCHEME_PARAMS* params);
    static BBQueryFunc BBQ_Ptrs[MAX_BB_SCHEMES];
    static int iNumBBQEntries;
};

typedef BadBlockMgr::BBQueryFunc BBQueryFunc;
