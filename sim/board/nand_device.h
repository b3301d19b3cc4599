// A raw NAND flash device as the programmer's sockets see it: it decodes
// command, address and data cycles, keeps its array by block with the
// programmed pages allocated on first use (a page's bytes shared with other
// devices that hold the same bytes), is busy for the array times on the
// simulated clock and can be given faults.  One object is the whole
// package; its dies are selected by their own chip enables.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sim/clock.h"

namespace sim {

struct NandGeometry {
    std::uint32_t blocks = 1024;  // whole package
    std::uint32_t pages_per_block = 64;
    std::uint32_t main_bytes = 2048;
    std::uint32_t spare_bytes = 128;
    int bus_width = 8;         // 8 or 16
    std::uint32_t dies = 1;    // blocks are split evenly
    int col_cycles = 2;        // address cycles of the column
    int row_cycles = 2;        // address cycles of the row
    bool read_confirm = true;  // large page: 00h addr 30h; else 00h addr
    // READ ID answer (0x98 0xF1 and the further bytes); per die when
    // die_ids has an entry for it.
    std::vector<std::uint8_t> id = {0x98, 0xF1, 0x80, 0x15, 0x72};
    std::vector<std::vector<std::uint8_t>> die_ids;
    std::uint32_t mark_offset = 2048;  // byte of the factory bad-block mark in a page
    // OTP area: entered by this run of command cycles, left by RESET.
    std::vector<std::uint8_t> otp_entry;
    std::uint32_t otp_pages = 0;

    std::uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    std::uint32_t blocks_per_die() const { return blocks / (dies ? dies : 1); }
};

struct NandTiming {
    std::uint64_t program_ns = 300000;
    std::uint64_t read_ns = 25000;
    std::uint64_t erase_ns = 2500000;
    std::uint64_t reset_ns = 5000;
};

// Faults a test can give a device.  Each counts how often it struck.
enum class NandFaultKind {
    ProgramFail,  // page program ends with the status fail bit, array unchanged
    EraseFail,    // block erase ends with the status fail bit, array unchanged
    StuckBusy,    // the matching operation never completes (ready never returns)
    ReadBitFlip,  // the page register gets `mask` XORed into byte `offset` on each read
    MarkChange,   // after `after_programs` page programs the block's mark becomes `value`
};

struct NandFault {
    NandFaultKind kind;
    std::int64_t block = -1;           // -1 = any block
    std::int64_t page = -1;            // -1 = any page
    std::uint32_t offset = 0;          // ReadBitFlip, byte in the page
    std::uint8_t mask = 0x01;          // ReadBitFlip
    std::uint8_t value = 0x00;         // MarkChange, new mark byte
    std::uint32_t after_programs = 0;  // MarkChange
    std::int64_t times = -1;           // -1 = every time
    std::uint64_t hits = 0;            // how often it struck
};

// Where devices find a page's bytes to share: the page most recently
// programmed by any device that uses the pool.  A gang program gives every
// socket the same page in turn, so each socket after the first holds the
// first one's bytes rather than a copy of its own.  Shared bytes are never
// written: a device copies a shared page before it changes it.
class PagePool {
public:
    using Page = std::shared_ptr<std::uint8_t[]>;
    // A page with these bytes: the recent one when equal, else a new one.
    Page Intern(const std::uint8_t* bytes, std::uint32_t n);
    void Forget() { m_recent.reset(); }

private:
    Page m_recent;
    std::uint32_t m_bytes = 0;
};

class NandDevice {
public:
    NandDevice(const NandGeometry& g = NandGeometry(), const NandTiming& t = NandTiming());

    const NandGeometry& geometry() const { return m_geo; }
    NandTiming& timing() { return m_timing; }

    // Bus cycles; `dies` has bit d set for every die whose CE is low.
    void Command(std::uint32_t dies, std::uint8_t cmd);
    void Address(std::uint32_t dies, std::uint8_t value);
    void DataIn(std::uint32_t dies, std::uint16_t value)
    {
        // The page data of a gang write: one die, taking data, not busy.
        if (dies == 1 && m_geo.bus_width == 8) {
            Die& d = m_dies[0];
            if (d.mode == Mode::DataIn && !d.stuck && d.column < m_page_bytes && d.busy_until <= Now()) {
                d.reg[d.column++] = static_cast<std::uint8_t>(value);
                return;
            }
        }
        DataInSlow(dies, value);
    }
    std::uint16_t DataOut(std::uint32_t dies)
    {
        if (dies == 1 && m_geo.bus_width == 8) {
            Die& d = m_dies[0];
            if (d.mode == Mode::DataOut && !d.stuck && d.column < d.out_end && d.busy_until <= Now())
                return d.reg[d.column++];
        }
        return DataOutSlow(dies);
    }
    // n data cycles in one step, on an 8-bit bus to one die that takes or
    // outputs page data and is ready: the bytes written, or where the bytes
    // read lie (valid until the next cycle).  Anything else answers false or
    // null and has done nothing: the caller gives the cycles one by one.
    bool DataInBlock(std::uint32_t dies, const std::uint8_t* bytes, std::uint32_t n)
    {
        Die* d = BlockDie(dies, Mode::DataIn, n);
        if (!d)
            return false;
        std::copy(bytes, bytes + n, d->reg.begin() + d->column);
        d->column += n;
        return true;
    }
    const std::uint8_t* DataOutBlock(std::uint32_t dies, std::uint32_t n)
    {
        Die* d = BlockDie(dies, Mode::DataOut, n);
        if (!d)
            return nullptr;
        const std::uint8_t* at = d->reg.data() + d->column;
        d->column += n;
        return at;
    }
    // Where the next n bytes DataOutBlock would output lie, without
    // outputting them (null as DataOutBlock); the caller then outputs at
    // least one of them.
    const std::uint8_t* DataOutPeek(std::uint32_t dies, std::uint32_t n)
    {
        Die* d = BlockDie(dies, Mode::DataOut, n);
        return d ? d->reg.data() + d->column : nullptr;
    }
    // How many data cycles DataInBlock or DataOutBlock would serve in one
    // step now (0: none; the cycles go one by one).  Changes nothing.
    std::uint32_t DataInBlockLimit(std::uint32_t dies) const { return BlockLimit(dies, Mode::DataIn); }
    std::uint32_t DataOutBlockLimit(std::uint32_t dies) const { return BlockLimit(dies, Mode::DataOut); }
    // Some selected die is outputting its status register.
    bool StatusOutput(std::uint32_t dies) const
    {
        return dies == 1 ? m_dies[0].mode == Mode::Status : StatusOutputSlow(dies);
    }
    // Every selected die is ready at `now` (simulated ns).
    bool Ready(std::uint32_t dies, std::uint64_t now) const;
    // When the selected dies are ready again (max of them; ~0 = never).
    std::uint64_t ReadyAt(std::uint32_t dies) const;

    // Raw storage for tests and the programmer's set-up (no bus cycles).
    std::vector<std::uint8_t> ReadPage(std::uint32_t block, std::uint32_t page) const;
    void WritePage(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& data);
    bool PageErased(std::uint32_t block, std::uint32_t page) const;
    void EraseBlockRaw(std::uint32_t block);
    std::vector<std::uint8_t> ReadOtpPage(std::uint32_t page) const;
    // Factory bad block: the mark byte is 0x00 in pages 0 and 1.
    void MarkFactoryBad(std::uint32_t block);
    std::uint8_t MarkByte(std::uint32_t block, std::uint32_t page) const;

    // The read judgement.  While it is on, every byte the device shifts out
    // of its page register after a READ that differs from what was
    // programmed at that page and column is noted: the array as the pages
    // programmed since the last erase left it, with what a fault changed
    // there (a worn mark) taken back, against the register as a read left
    // it (a read bit flip).  OTP reads are not judged.
    struct ReadJudgement {
        std::uint64_t pages = 0;  // pages with a differing byte
        std::uint64_t bytes = 0;  // differing bytes shifted out
        std::uint32_t block = 0;  // the first one: physical block, page and byte
        std::uint32_t page = 0;
        std::uint32_t byte = 0;
        std::uint8_t got = 0, want = 0;
    };
    // Starts (clearing what was noted) or stops judging.
    void JudgeReads(bool on);
    const ReadJudgement& read_judgement() const { return m_judged; }

    // Faults.
    std::size_t AddFault(const NandFault& f);
    const NandFault& fault(std::size_t i) const { return m_faults[i]; }
    std::size_t fault_count() const { return m_faults.size(); }
    void ClearFaults() { m_faults.clear(); }

    // Work counters.
    struct Counters {
        std::uint64_t page_reads = 0, page_programs = 0, block_erases = 0, resets = 0;
        std::uint64_t program_fails = 0, erase_fails = 0;
        std::uint64_t busy_violations = 0;  // data cycles to a busy die
    };
    const Counters& counters() const { return m_count; }

    // The device's own record of where it failed and what it read: every
    // program or erase that ended with the status fail bit, in order, and
    // the page last read into a page register.
    struct PageAt {
        std::uint32_t block = 0, page = 0;
    };
    struct FailedOp {
        bool erase = false;
        PageAt at;  // page 0 for an erase
    };
    const std::vector<FailedOp>& failed_ops() const { return m_failed; }
    // false: no array page read yet.
    bool LastRead(PageAt& at) const
    {
        at = m_last_read;
        return m_read_any;
    }

    // Programmed pages held (erased pages take no memory).
    std::size_t allocated_pages() const;
    // Share page bytes with the other devices of this pool.
    void UsePagePool(std::shared_ptr<PagePool> pool) { m_pool = std::move(pool); }

    // The state machine drives cycles ahead of the CPU's clock: while set,
    // the device takes this as the time of its cycles (0 = the clock).
    void SetEventTime(std::uint64_t t) { m_time = t; }

private:
    enum class Mode { Idle, Id, Status, DataOut, AddrRead, AddrProgram, AddrErase, AddrId, DataIn };

    struct Die {
        Mode mode = Mode::Idle;
        Mode resume = Mode::Idle;  // data output to return to after a status read
        std::uint8_t last_cmd = 0xFF;
        int addr_count = 0;
        std::uint8_t addr[8] = {};
        std::uint32_t column = 0;  // in bus words
        std::uint32_t row = 0;     // die-local page row
        std::uint64_t busy_until = 0;
        bool stuck = false;
        bool failed = false;  // status bit 0
        bool otp = false;
        std::size_t otp_match = 0;  // entry commands matched so far
        std::uint32_t id_pos = 0;
        std::vector<std::uint8_t> reg;  // page register
        // While reads are judged: the bytes of the register that differ
        // from what was programmed (byte offset, programmed value), in
        // order, and the page they belong to.  Data output runs one step
        // at a time up to out_end: the next such byte, or the page's end.
        std::vector<std::pair<std::uint32_t, std::uint8_t>> differ;
        std::size_t next_differ = 0;
        std::uint32_t out_end = 0;
        std::uint32_t read_page = 0;
        bool noted = false;  // this read's page is counted
    };

    Die* BlockDie(std::uint32_t dies, Mode mode, std::uint32_t n)
    {
        if (dies != 1 || m_geo.bus_width != 8 || n == 0)
            return nullptr;
        Die& d = m_dies[0];
        // A read command without an address returns to data output at the
        // first output cycle.
        if (mode == Mode::DataOut && d.mode == Mode::AddrRead && d.addr_count == 0 && d.resume == Mode::DataOut)
            d.mode = Mode::DataOut;
        const std::uint32_t end = mode == Mode::DataOut ? d.out_end : m_page_bytes;
        if (d.mode != mode || d.stuck || d.column > end || n > end - d.column || d.busy_until > Now())
            return nullptr;
        return &d;
    }
    std::uint32_t BlockLimit(std::uint32_t dies, Mode mode) const
    {
        if (dies != 1 || m_geo.bus_width != 8)
            return 0;
        const Die& d = m_dies[0];
        const bool resumes =
            mode == Mode::DataOut && d.mode == Mode::AddrRead && d.addr_count == 0 && d.resume == Mode::DataOut;
        const std::uint32_t end = mode == Mode::DataOut ? d.out_end : m_page_bytes;
        if ((d.mode != mode && !resumes) || d.stuck || d.column > end || d.busy_until > Now())
            return 0;
        return end - d.column;
    }
    // Notes the differing bytes among bytes [from, to) of the die's
    // register, shifted out now, and moves out_end on.
    void NoteShiftOut(Die& d, std::uint32_t from, std::uint32_t to);
    void SetOutEnd(Die& d);
    void DataInSlow(std::uint32_t dies, std::uint16_t value);
    bool StatusOutputSlow(std::uint32_t dies) const;
    std::uint16_t DataOutSlow(std::uint32_t dies);
    std::uint32_t GlobalPage(std::uint32_t die, std::uint32_t row) const;
    // The page's bytes, null when erased.
    const std::uint8_t* PageData(std::uint32_t page_index) const;
    // The page's bytes to change, its own (an erased page reads all ones).
    std::uint8_t* PageForWrite(std::uint32_t page_index);
    PagePool::Page* Slot(std::uint32_t page_index, bool allocate);
    void StartRead(std::uint32_t d);
    void FinishProgram(std::uint32_t d);
    void FinishErase(std::uint32_t d);
    void LatchAddress(Die& die);
    bool Strikes(NandFault& f, std::uint32_t block, std::int64_t page);
    void ApplyMarkChanges();
    const std::vector<std::uint8_t>& IdBytes(std::uint32_t d) const;

    NandGeometry m_geo;
    NandTiming m_timing;
    std::uint32_t m_page_bytes;
    const SimClock* m_clock;
    std::vector<Die> m_dies;
    // By block; an erased block holds no page slots.
    std::vector<std::vector<PagePool::Page>> m_blocks;
    std::shared_ptr<PagePool> m_pool;
    std::vector<std::uint8_t> m_scratch;  // a page being committed
    std::unordered_map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> m_otp;
    std::vector<NandFault> m_faults;
    // What faults changed in the array: per page, the bytes changed and
    // what was programmed there (an overlay of the programmed bytes).
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint8_t>>> m_changed;
    bool m_judge = false;
    ReadJudgement m_judged;
    std::unordered_set<std::uint32_t> m_judged_pages;
    Counters m_count;
    std::vector<FailedOp> m_failed;
    PageAt m_last_read;
    bool m_read_any = false;
    std::uint64_t m_time = 0;

    std::uint64_t Now() const { return m_time ? m_time : m_clock->now_ns(); }
};

}  // namespace sim
