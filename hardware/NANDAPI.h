// Driver of the programmer's NAND-controller FPGA: register map and FPGA
// detection, pins and bus cycles, gang data write and compare, and the page
// operations the device algorithm asks for, which the driver runs on the
// FPGA's NAND state machine (with Super-Boost streaming from the board's
// mass storage through the page RAM) or by the CPU's data cycles.  One
// object per device algorithm, placed in the board services' object buffer.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/regs.h"

// The device as the FPGA state machine needs it.
struct NAND_API_PARMS {
    std::uint32_t PageSize;       // bus cycles per page: main words + spare words
    std::uint32_t NumAddrBytes;   // address cycles of a page access: 3, 4 or 5
    std::uint32_t DataWidth;      // bus width, 8 or 16
    std::uint32_t WaitStates;     // state-machine wait states, 3 bits used
    std::uint8_t TwoByteReadCmd;  // 1: the read needs READ CONFIRM
    std::uint8_t reserved[3];
    std::uint32_t uSdelayBusyPoll;  // delay before the first busy poll, microseconds
};
static_assert(sizeof(NAND_API_PARMS) == 24, "NAND_API_PARMS is 24 bytes");

// The board as a device needs it: the bus width; the state machine's page
// format and timing (taken on a board with the state machine); the NAND
// control lines' pins.
struct BoardSetUp {
    std::uint8_t bus_width = 8;
    NAND_API_PARMS parms = {};
    PIN_NAME_E ce = PIN_CE;
    PIN_NAME_E we = PIN_CE;
    PIN_NAME_E oe = PIN_CE;
    PIN_NAME_E ale = PIN_CE;
    PIN_NAME_E cle = PIN_CE;
};

// What the board's controller offers, as its set-up found it.
struct BoardFacts {
    bool speed_up;                     // the FPGA state machine
    bool super_boost;                  // Super-Boost streaming
    std::uint16_t fpga_version;        // the FPGA's type code
    std::uint8_t err_bits_per_sector;  // the per-sector bit-error allowance (0: not checked)
    bool err_bit_records;              // the FPGA records bit errors per sector
};

// Size of the Super-Boost page RAM; its two halves are half of it apart.
constexpr std::uint32_t SB_PAGE_RAM_SIZE = 0x4800;

// The control-register bit of an address-line pin; 0 for any other pin.
std::uint32_t GetAdxRegValue(PIN_NAME_E pin);

// ---- page operations ------------------------------------------------------
// The device algorithm says what is done with a page: which page on each
// socket, where its data come from, programmed or compared; the driver
// decides how: the FPGA state machine's runs through the page RAM, or the
// CPU's data cycles.

// Where a page's data come from.
struct PageData {
    enum class From : std::uint8_t {
        Buffer,     // one buffer, the page of every socket
        PerSocket,  // a buffer per socket; a socket without one takes all ones
        Stream,     // the Super-Boost image stream, at the pass's place in the page-RAM ring
        Erased,     // all ones: the page a blank-check pass has loaded
    };
    From from = From::Buffer;
    const std::uint8_t* buffer = nullptr;
    std::uint8_t* const* per_socket = nullptr;

    static PageData OneBuffer(const std::uint8_t* page) { return {From::Buffer, page, nullptr}; }
    static PageData PerSocketBuffers(std::uint8_t* const* pages) { return {From::PerSocket, nullptr, pages}; }
    static PageData FromStream() { return {From::Stream, nullptr, nullptr}; }
    static PageData ErasedPage() { return {From::Erased, nullptr, nullptr}; }
};

// One page of a pass: its address cycles (byte k of each word is socket k's
// cycle), its data and the data cycles of its run.
struct PageOp {
    std::uint32_t page = 0;        // the pass's number for it, told back when its run ends
    std::uint32_t address[5] = {};
    PageData data;
    std::uint32_t words = 0;       // bus words of the data
    std::uint32_t cycles = 0;      // data cycles of the run (a compare may leave the spare area out)
    std::uint8_t sockets = 0xF;    // a stream pass: the sockets of the page's run (0xF: every active one, 0: none)
};

// A pass of page operations on the state machine.
struct PagePass {
    enum class Kind : std::uint8_t {
        Program,        // programs the CPU's pages, each page's status read when the next one is set up
        Verify,         // compares pages with the CPU's
        Blank,          // compares pages with the erased page, each run ended before the next
        StreamProgram,  // Super-Boost: programs the pages of the image stream
        StreamCompare,  // Super-Boost: compares pages with the image stream
    };
    Kind kind = Kind::Verify;
    bool check = false;              // Program: each run compares its page back
    bool new_stream = false;         // a stream pass: each run sets the loader's counts
    std::uint16_t compare_mask = 0;  // the gang compare's mask for the runs
    std::uint16_t status_value = 0;  // a good program status, and the mask of the bits
    std::uint16_t status_mask = 0;   // the program runs leave out of it
};

// The device algorithm's steps in a pass of page operations, each called by
// the driver at its place in the pass.
class PageSteps {
public:
    using u8 = std::uint8_t;
    using u32 = std::uint32_t;
    // The run of `page` has ended with `result`: the DUTs whose compare
    // differed (a program run: that compared its page back, or a stream
    // program run's status), with the timeout bits of a run that failed.
    // last: the block's last run, ended with the block.  Answers a failure
    // code, 0 when none.
    virtual u32 RunEnded(u32 /*page*/, u8 /*result*/, bool /*last*/) { return 0; }
    // A program pass: the state machine's status check of the page
    // programmed before, read as `page` is set up (or as the block ends);
    // failed: the DUTs that did not program.
    virtual u32 StatusRead(u32 /*page*/, u8 /*failed*/) { return 0; }
    // A page whose data differ per socket, done by the CPU between two runs
    // with the bus switched back to it.
    virtual u32 CpuPage(const PageOp& /*op*/) { return 0; }
    // A stream pass: the page's sockets switched on for its run (on), and
    // every socket back afterwards.
    virtual void SelectSockets(const PageOp& /*op*/, bool /*on*/) {}
    // A stream pass: the loader's fill level and the level the pass has
    // required are apart after a whole block.
    virtual void StreamApart() {}

protected:
    ~PageSteps() = default;
};

// ---- bus operations -------------------------------------------------------
// A short sequence of bus cycles the device algorithm builds and hands to
// the driver whole (Exec); the driver runs its instructions in order.

struct BusInstr {
    enum class Kind : std::uint8_t {
        Cmd,             // a command cycle of `value` on every active DUT
        Addr,            // an address cycle of `value` on every active DUT
        AddrLanes,       // `count` address cycles from entry `first` of `lanes`, DUT k on lane k
                         // (no_irq: each cycle with interrupts masked)
        Ce,              // the die's CE pin `pin` driven to `level`
        Pause,           // `count` passes of the CPU's delay loop
        DataOut,         // a page's data cycles: `data`, `count` words (no_irq: interrupts masked through them)
        WordOut,         // one data cycle of `word` to every active DUT
        DataPins,        // a legacy adapter's data pins driven to `word` (other adapters: nothing)
        CmpValue,        // the gang compare's value register set to `word`
        CmpMask,         // the gang compare's mask register set to `word`
        CmpValueIn,      // the gang compare's value register read: BusResult::cmp
        CmpMaskIn,       // the gang compare's mask register read: BusResult::cmp
        GangIn,          // one gang read: BusResult::word, and into `into16` when given
        SingleIn,        // `count` reads of the selected DUT into `into`, in the target's byte order
        DutsIn,          // the word of the last data cycle of each DUT in `first` (a DUT mask): BusResult::duts
        CompareWords,    // gang reads of words `from` to `count`, each compared with the compare
                         // registers, up to one some DUT differs at: BusResult::at (`count`: none)
                         // and ::status (those DUTs)
        ComparePage,     // the page `data` (one buffer) compared with every DUT's, `count` words:
                         // BusResult::word the DUTs that differ (`allowed`, `out`: as ComparePage)
        CompareSockets,  // the per-socket page `data` compared from word `from` to `count`, up to
                         // the word after which some socket is past its `limit`: BusResult::at
                         // (`count`: none) and ::word (those sockets); as ComparePageSockets
        StatusPoll,      // up to `count` gang reads of the status until no DUT differs, READ STATUS
                         // (`value`) reissued after each when `reissue`, `pause` passes between them
    };
    enum class Level : std::uint8_t { High, Low, Pulse };  // Pulse: high, then low

    Kind kind = Kind::Cmd;
    std::uint8_t value = 0;
    Level level = Level::Low;
    bool no_irq = false;
    bool reissue = false;
    std::uint8_t first = 0;
    std::uint16_t word = 0;
    std::uint16_t pin = 0;
    std::uint32_t count = 0;
    std::uint32_t pause = 0;
    const std::uint8_t (*lanes)[6] = nullptr;
    PageData data;
    std::uint8_t* into = nullptr;
    std::uint16_t* into16 = nullptr;
    std::uint32_t from = 0;
    std::uint32_t allowed = 0;
    std::uint32_t* out = nullptr;
    const std::uint32_t* limit = nullptr;
    std::int32_t* counts = nullptr;
};

class BusOp {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    static constexpr unsigned kMaxInstrs = 24;

    BusOp& Cmd(u8 cmd)
    {
        Push(BusInstr::Kind::Cmd).value = cmd;
        return *this;
    }
    BusOp& Addr(u8 value)
    {
        Push(BusInstr::Kind::Addr).value = value;
        return *this;
    }
    BusOp& AddrLanes(const u8 (*lanes)[6], unsigned first, unsigned count, bool no_irq)
    {
        BusInstr& i = Push(BusInstr::Kind::AddrLanes);
        i.lanes = lanes;
        i.first = static_cast<u8>(first);
        i.count = count;
        i.no_irq = no_irq;
        return *this;
    }
    BusOp& Ce(u32 pin, BusInstr::Level level)
    {
        BusInstr& i = Push(BusInstr::Kind::Ce);
        i.pin = static_cast<u16>(pin);
        i.level = level;
        return *this;
    }
    BusOp& Pause(u32 passes)
    {
        Push(BusInstr::Kind::Pause).count = passes;
        return *this;
    }
    BusOp& DataOut(const PageData& data, u32 words, bool no_irq = false)
    {
        BusInstr& i = Push(BusInstr::Kind::DataOut);
        i.data = data;
        i.count = words;
        i.no_irq = no_irq;
        return *this;
    }
    BusOp& WordOut(u16 word) { return Word(BusInstr::Kind::WordOut, word); }
    BusOp& DataPins(u16 word) { return Word(BusInstr::Kind::DataPins, word); }
    BusOp& CmpValue(u16 word) { return Word(BusInstr::Kind::CmpValue, word); }
    BusOp& CmpMask(u16 word) { return Word(BusInstr::Kind::CmpMask, word); }
    BusOp& CmpValueIn()
    {
        Push(BusInstr::Kind::CmpValueIn);
        return *this;
    }
    BusOp& CmpMaskIn()
    {
        Push(BusInstr::Kind::CmpMaskIn);
        return *this;
    }
    BusOp& GangIn(u16* into = nullptr)
    {
        Push(BusInstr::Kind::GangIn).into16 = into;
        return *this;
    }
    BusOp& SingleIn(u8* into, u32 words)
    {
        BusInstr& i = Push(BusInstr::Kind::SingleIn);
        i.into = into;
        i.count = words;
        return *this;
    }
    BusOp& DutsIn(u8 duts = 0xF)
    {
        Push(BusInstr::Kind::DutsIn).first = duts;
        return *this;
    }
    BusOp& CompareWords(u32 from, u32 words)
    {
        BusInstr& i = Push(BusInstr::Kind::CompareWords);
        i.from = from;
        i.count = words;
        return *this;
    }
    BusOp& ComparePage(const u8* page, u32 words, u32 allowed, u32* out)
    {
        BusInstr& i = Push(BusInstr::Kind::ComparePage);
        i.data = PageData::OneBuffer(page);
        i.count = words;
        i.allowed = allowed;
        i.out = out;
        return *this;
    }
    BusOp& CompareSockets(u8* const* pages, u32 from, u32 words, u32 allowed, const u32* limit, std::int32_t* counts)
    {
        BusInstr& i = Push(BusInstr::Kind::CompareSockets);
        i.data = PageData::PerSocketBuffers(pages);
        i.from = from;
        i.count = words;
        i.allowed = allowed;
        i.limit = limit;
        i.counts = counts;
        return *this;
    }
    BusOp& StatusPoll(u32 polls, bool reissue, u8 status_cmd, u32 pause)
    {
        BusInstr& i = Push(BusInstr::Kind::StatusPoll);
        i.count = polls;
        i.reissue = reissue;
        i.value = status_cmd;
        i.pause = pause;
        return *this;
    }
    // The ready wait: the compare registers set to `value` and `mask`,
    // READ STATUS, then its poll (10 passes between reads).
    BusOp& ReadyWait(u16 value, u16 mask, u32 polls, bool reissue)
    {
        return CmpValue(value).CmpMask(mask).Cmd(kReadStatus).StatusPoll(polls, reissue, kReadStatus, 10);
    }

    unsigned size() const { return m_count; }
    const BusInstr& operator[](unsigned k) const { return m_instrs[k]; }
    // More instructions were added than an operation holds.
    bool overflowed() const { return m_overflow; }

    static constexpr u8 kReadStatus = 0x70;

private:
    BusInstr& Push(BusInstr::Kind kind)
    {
        if (m_count == kMaxInstrs) {
            m_overflow = true;
            m_spare = BusInstr{};
            return m_spare;
        }
        BusInstr& i = m_instrs[m_count++];
        i.kind = kind;
        return i;
    }
    BusOp& Word(BusInstr::Kind kind, u16 word)
    {
        Push(kind).word = word;
        return *this;
    }

    BusInstr m_instrs[kMaxInstrs];
    BusInstr m_spare;
    unsigned m_count = 0;
    bool m_overflow = false;
};

// What an operation read, and where it stopped.
struct BusResult {
    std::uint16_t word = 0;      // the last gang read
    std::uint16_t duts[4] = {};  // the last DutsIn
    std::uint16_t cmp = 0;       // the last compare register read
    std::uint32_t at = 0;        // the word the last CompareWords or CompareSockets stopped at
    std::uint8_t status = 0;     // the last status poll's DUTs that still differed (0: none)
    bool timed_out = false;      // a status poll spent its count with DUTs differing; the op stopped after it
    unsigned next = 0;           // the instruction after the one the op stopped at (its size: ran through)
};

class NANDHardwareAPI {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    static NANDHardwareAPI* CreateObj();
    void DeleteObj();

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    // Controller object, register map and FPGA detection.
    int Initialize(FlashProgAPI* host, bool legacy);
    // Puts the board back as found; never raises (the destructor runs it).
    void RestoreHWDefaults();
    void FPGARegisterTest();
    void FPGATest_BRAM();
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);
    BoardFacts Facts() const
    {
        return {SpeedUpInstalled(), IsSBSupported(), m_FPGAVersion, m_ErrBitsAllowedPerSector, HasErrBitRecords()};
    }

    // The board set up for the device before its power-up: the bus width;
    // with the state machine, its defaults and the device's page format and
    // timing; then the control pins.  BoardDown puts the Super-Boost loader
    // back to its defaults after the power-down (a board with the state
    // machine).
    void SetUpBoard(const BoardSetUp& s);
    void BoardDown();

    // Runs the instructions of `op` from `from` on, in order, up to a status
    // poll that times out (the op stops after it; Exec again from `next`
    // goes on) or to the end.
    BusResult Exec(const BusOp& op, unsigned from = 0);

    // Spreads the last compare run's bit errors over the sectors of the
    // page: rows is the number of rows the table has.
    u32 GetBitErrStatus(u8 (*table)[4], u16 main_size, u32 rows);

    // The state machine's status check of the page the CPU has programmed
    // last (the compare registers holding the good status): the DUTs that
    // did not program.
    u8 ProgramStatus() { return SM_ProgData_GetResult(); }

    // Page operations.  A pass of them opens with PagesBegin and closes
    // with PagesEnd; PagesBlock announces each block it takes, and the
    // pages of the block on each of its dies run between BlockPagesBegin
    // and BlockPagesEnd, a RunPage each (a stream pass's page that no
    // socket takes too: its bytes pass through the ring).  BlockPagesEnd
    // ends the last run (page: where the block's pages stopped; failed:
    // they stopped on a failure) and answers its failure.  A blank-check
    // pass loads its erased page with PagesLoad.
    void PagesBegin(const PagePass& pass);
    void PagesLoad(const u8* page, u32 bytes);
    void PagesBlock();
    void BlockPagesBegin();
    // Answers the first failure code of the page's steps; a program pass
    // starts no run after one.
    u32 RunPage(const PageOp& op, PageSteps& steps);
    u32 BlockPagesEnd(PageSteps& steps, u32 page, bool failed);
    void PagesEnd();
    // The Super-Boost image stream of a stream pass: StreamWait waits for
    // the loader before the host's stream is positioned, StreamOpen takes
    // it from where the loader stands; StreamPassBlock draws a block of the
    // stream through the ring unused; StreamLoaded answers the 512-byte
    // pages loaded since StreamOpen.
    void StreamWait();
    void StreamOpen(u32 page_bytes, u32 pages_per_block);
    void StreamPassBlock(PageSteps& steps);
    u32 StreamLoaded() const { return static_cast<u32>(m_StreamLoaded); }

protected:
    // The driver's own pieces, which the set-up, the bus operations and the
    // page operations above are made of.
    void SetFPGADefaults();
    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsSBSupported() const { return m_SBRevision >= 2 || m_FPGAVersion == 0xF117; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision >= 5; }
    u16 FPGAVersion() const { return m_FPGAVersion; }
    // The per-sector bit-error allowance set up from the host's setting (0:
    // not checked) and whether the FPGA records bit errors per sector.
    u8 ErrBitsAllowedPerSector() const { return m_ErrBitsAllowedPerSector; }
    bool HasErrBitRecords() const { return static_cast<bool>(m_ErrBRecord_p); }

    // Pins and bus cycles.
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dut_mask);
    void ExtPinEnable(bool on);
    void SetDataPins(u16 value, bool write);
    void AddrWriteSet(const u16 bytes[4]);
    void SetCLE(bool high) { high ? m_FPGA_CTRL_REG.set(m_CleMask) : m_FPGA_CTRL_REG.clear(m_CleMask); }
    void SetALE(bool high) { high ? m_FPGA_CTRL_REG.set(m_AleMask) : m_FPGA_CTRL_REG.clear(m_AleMask); }
    // A command or address cycle on every active DUT at once.
    void CmdCycle(u8 cmd);
    void AddrCycle(u8 value);
    // One data word to or from every active DUT at once (the gang port), or
    // from the selected DUT alone (the single-socket port).
    u16 GangRead() { return m_GANG_SKT_REG.read(); }
    void GangWrite(u16 value) { m_GANG_SKT_REG.write(value); }
    u16 SingleRead() { return m_SINGLE_SKT_REG.read(); }
    // count reads of the single-socket port in a row, the words in order
    // (or their low bytes, an 8-bit bus's data).
    void SingleReadRun(u16* words, u32 count) { platform::InRun16(m_SINGLE_SKT_REG.addr(), words, count); }
    void SingleReadRun(u8* low_bytes, u32 count) { platform::InRun16(m_SINGLE_SKT_REG.addr(), low_bytes, count); }
    // words reads of the single-socket port into page bytes, on the bus
    // width set up (a 16-bit bus's words big-endian).
    void SingleReadPage(u8* dest, u32 words);
    // The word DUT dut (0-3) put on the bus in the last data cycle.
    u16 DutDataRead(int dut) { return m_DUT_DATA_REG[dut].read(); }

    // Gang data write and compare.
    void DataWriteBuff8(const u8* data, u32 count);
    void DataWriteBuff16(const u16* data, u32 count);
    u16 DataCompareBuff8(const u8* expected, u32 count);
    u16 DataCompareBuff16(const u16* expected, u32 count);
    u16 DataCompareBuff8(const u8* expected, u32 count, int allowed, u32* out);
    u16 DataCompareBuff16(const u16* expected, u32 count, int allowed, u32* out);

    // The state machine set up for the device's page format and timing;
    // the Super-Boost loader put back to its defaults.
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SB_Reset();

    // The CPU's data cycles of a page, on the bus width set up (a 16-bit
    // bus takes the pages' bytes as big-endian words).  WritePage writes
    // the page's words to every active DUT (each DUT its own of a per-socket
    // page).  ComparePage compares one page with every DUT's and answers the
    // DUTs that differ: with allowed 0 at any bit, else (counting) at more
    // than allowed bit errors, out[k] then holding the word index and, in
    // bits 24-31, the count DUT k failed at.  ComparePageSockets compares a
    // per-socket page from word `from` on, counting each socket's bit errors
    // into counts (a socket's count stops once past allowed), up to the
    // word after which some socket's count is past its limit: answers that
    // word (words when none) and those sockets in *over.
    // CompareWords makes gang reads from word `from` on, each answering the
    // DUTs whose word differs from the compare registers, up to one some
    // DUT differs at: answers that word (words when none) and those DUTs.
    void SetBusWidth(u8 bits) { m_DataWidth = bits; }
    void WritePage(const PageData& data, u32 words);
    u16 ComparePage(const u8* page, u32 words, u32 allowed, u32* out);
    u32 ComparePageSockets(const u8* const* pages, u32 from, u32 words, u32 allowed, const u32 limit[4],
                           std::int32_t counts[4], u16* over);
    u32 CompareWords(u32 from, u32 words, u8* differ);

    // The controller's own steps, which the page operations above are made
    // of: the FPGA state machine, the Super-Boost loader, the per-DUT lanes.
    void SM_Clear();
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetNandAddr(const u32 words[5], bool second);
    void CopyData2BRAM(const u8* data, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 cycles, bool second);
    int SM_DataCompareBuff8(u32 cycles, bool second, bool mode);
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    // The interleaved compare of a program run: waits until the run has
    // ended and answers the DUTs whose page read back differed (0 when the
    // run does not end; its result then tells why).
    u8 SM_ProgCompare_GetResult();

    // Super-Boost streaming.
    void SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 cycles, u32 position, bool compare_mode, bool set_counts,
                    bool second);
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool half);
    void SD_MassStorageSetNumPages(int pages);
    void SB_MassStorageSetBRAMAddr(u32 position);
    void SB_MassStorageSetAddrWrapMode(int mode);
    u8 SB_MassStorageGetCurrentBRAMBuffer();
    void SB_CopyBRAMBuffer(u32* destination, u32 bytes, u32 position, bool set_counts);
    void SB_SetBRAM_Mux(int mux);
    void SB_DataInputSel(int input);
    // One data-in cycle, each DUT taking its own word.
    void DataWriteSet(const u16 words[4]);
    // One data-out cycle, each DUT's word compared with its own expected
    // one; answers the DUTs that differ (low four bits).
    u16 DataCompareSet(const u16 expected[4]);

    // Registers, in declaration order.
    platform::Reg16 m_SINGLE_SKT_REG;
    platform::Reg16 m_GANG_SKT_REG;
    platform::Reg16 m_CMP_DATA_REG;
    platform::Reg16 m_CMP_MASK_REG;
    platform::Reg32 m_FPGA_CTRL_REG;
    platform::Reg16 m_DUT_ADDR_REG[4];
    platform::Reg16 m_DUT_DATA_REG[4];
    platform::Reg16 m_DUT_ADDR_EN_REG;
    platform::Reg16 m_NAND_MODE_REG;
    platform::Reg16 m_OSC_REG;
    platform::Reg32 m_DATA_PIN_CTRL_REG;
    platform::Reg16 m_AUX_CTRL_REG;
    platform::Reg16 m_MODE_CTRL_REG;
    platform::Reg32 m_EXT_PIN_REG;
    platform::Mem32 m_FPGA_BRAM_p;
    platform::Mem32 m_FPGA_BRAM2_p;
    platform::Mem32 m_FPGA_BRAM3_p;
    platform::Reg32 m_SM_CTRL_REG;
    platform::Reg32 m_SM_COUNT_REG;
    platform::Reg32 m_SM_START_ADDR_REG;
    platform::Reg32 m_SM_DATA_MASK_REG;
    platform::Reg32 m_SM_ADDR_MASK_REG;
    platform::Reg32 m_SM_PIN_MASK_REG;
    platform::Reg32 m_PIN_OWNER_REG;
    platform::Reg32 m_SM_COMP_Q_REG;
    platform::Reg32 m_SM_BITERR_REG;
    platform::Mem32 m_ErrBRecord_p;
    platform::Reg32 m_SM_BUSYWAIT_REG;
    platform::Reg32 m_MS_CTRL_REG;
    platform::Reg32 m_SB_COUNT1_REG;
    platform::Reg32 m_SB_COUNT2_REG;
    platform::Reg32 m_MS_BRAM_ADDR_REG;
    platform::Reg32 m_SM_BRAM_ADDR_REG;
    u32 m_SecondBufAddr;
    u32 m_DataSwitchMask;
    u32 m_AddrSwitchMask;
    u32 m_PinSwitchMask;
    u32 m_AleMask;
    u32 m_CleMask;
    u32 m_SecondBufOffset;
    FlashProgAPI* m_flashapi_p;
    PIN_NAME_E m_pinCE;
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinOE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;
    u16 m_FPGAVersion;
    u8 m_FPGARevision;
    u8 m_SBRevision;
    u8 m_DataWidth;
    bool m_bLegacy;
    bool m_bSpeedUp;
    u8 m_ErrBitsAllowedPerSector;
    u8 m_SectorStructure;
    // The pass of page operations: its kind, the page-RAM half the next
    // page goes into, the run started and not yet ended and its page.
    PagePass m_Pass;
    bool m_SecondHalf;
    bool m_RunOpen;
    u32 m_RunPage;
    // The image stream: page geometry, the loader's fill level and the
    // level the pass requires (bytes), pages loaded, the place in the ring.
    u32 m_StreamPageBytes;
    u32 m_StreamPages;
    int m_StreamFill;
    int m_StreamRequired;
    int m_StreamLoaded;
    u32 m_StreamRing;

private:
    [[noreturn]] void Fail(u32 code, int line, const char* text);
    void Post(const char* text);
    u8 GetResult(bool compare);
    // One gang write with each DUT taking its own word (ale: as an address cycle).
    void LaneWriteSet(const u16 words[4], bool ale);
    u32 MsBusyWait();
    // Page-operation helpers: whether the pass runs on the image stream;
    // a page of it; the start of a run of the page in the free half; the
    // end of the run started (a program pass: with the status read for
    // report_page); the CPU's page; the loader topped up to the level
    // required; the stream moved on by a page.
    bool Streaming() const
    {
        return m_Pass.kind == PagePass::Kind::StreamProgram || m_Pass.kind == PagePass::Kind::StreamCompare;
    }
    u32 RunStreamPage(const PageOp& op, PageSteps& steps);
    void StartRun(const PageOp& op);
    u32 EndRun(PageSteps& steps, u32 report_page, bool last);
    u32 ByCpu(const PageOp& op, PageSteps& steps);
    void StreamTopUp();
    void StreamNext(u32 page);
    template <typename T>
    u16 CountingCompare(const T* expected, u32 count, int allowed, u32* out, u32 width_mask);
    template <typename T>
    u16 PlainCompare(const T* expected, u32 count);
};
