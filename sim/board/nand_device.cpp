/*
 * Simulates a NAND flash device of one or more dies as seen from its bus. Command, address and
 * data cycles carry a bit mask of dies and drive a mode machine in each selected die; confirm
 * commands move whole pages between the die's register and the array. Work is done at once and
 * only a busy-until time models the delay. Array pages exist once written, and a null page reads
 * as 0xFF. Listed faults strike during reads, programs and erases, while a side table remembers
 * what was programmed under worn bytes so that shifted-out data can be judged. Direct page access
 * bypasses bus, timing and faults.
 */
#include "sim/board/nand_device.h"

#include <algorithm>
#include <cstring>

#include "sim/clock.h"

namespace sim {
namespace {

constexpr std::uint8_t kCmdRead = 0x00;
constexpr std::uint8_t kCmdReadConfirm = 0x30;
constexpr std::uint8_t kCmdProgram = 0x80;
constexpr std::uint8_t kCmdProgramConfirm = 0x10;
constexpr std::uint8_t kCmdErase = 0x60;
constexpr std::uint8_t kCmdEraseConfirm = 0xD0;
constexpr std::uint8_t kCmdReadId = 0x90;
constexpr std::uint8_t kCmdStatus = 0x70;
constexpr std::uint8_t kCmdReset = 0xFF;

// The largest 64-bit time, returned for a stuck die so that it compares later than any real ready
// time.
constexpr std::uint64_t kNever = ~0ull;

}  // namespace

// Remembers just the last page handed in, so equal pages share one buffer only when they arrive
// back to back. The pool keeps a reference of its own, which makes the use count of a freshly
// stored page at least 2 and forces PageForWrite to copy it.
PagePool::Page PagePool::Intern(const std::uint8_t* bytes, std::uint32_t n)
{
    // The length is compared before the bytes; otherwise std::equal could run past the end of a
    // shorter remembered page.
    if (!m_recent || m_bytes != n || !std::equal(bytes, bytes + n, m_recent.get())) {
        // A new buffer is needed here: array slots may still point at the old one, and overwriting
        // it would change their pages.
        m_recent = Page(new std::uint8_t[n]);
        m_bytes = n;
        std::copy(bytes, bytes + n, m_recent.get());
    }
    return m_recent;
}

// A geometry that gives zero dies still gets one, so die 0 exists in any device.
NandDevice::NandDevice(const NandGeometry& g, const NandTiming& t)
    : m_geo(g), m_timing(t), m_page_bytes(g.page_bytes()), m_clock(&Clock()), m_dies(g.dies ? g.dies : 1),
      m_blocks(g.blocks), m_pool(std::make_shared<PagePool>()), m_scratch(g.page_bytes())
{
    for (Die& d : m_dies) {
        d.reg.assign(m_geo.page_bytes(), 0xFF);
        d.out_end = m_page_bytes;
    }
}

// A die without an entry, or with an empty one, answers with the id common to the device. The
// result can still be empty, which DataOutSlow handles.
const std::vector<std::uint8_t>& NandDevice::IdBytes(std::uint32_t d) const
{
    if (d < m_geo.die_ids.size() && !m_geo.die_ids[d].empty())
        return m_geo.die_ids[d];
    return m_geo.id;
}

// Lays the dies end to end in one page index. Rows beyond the die wrap: with 65536 rows a die, row
// 65541 on die 2 becomes 131072 + 5 = 131077.
std::uint32_t NandDevice::GlobalPage(std::uint32_t die, std::uint32_t row) const
{
    const std::uint32_t die_rows = m_geo.blocks_per_die() * m_geo.pages_per_block;
    return die * die_rows + row % die_rows;
}

// Finds the holder of a page, not its bytes. With allocate set, the result is never null, but the
// page in it may be, which stands for erased. The pointer is good until the block's page list is
// released by EraseBlockRaw.
PagePool::Page* NandDevice::Slot(std::uint32_t index, bool allocate)
{
    const std::uint32_t block = index / m_geo.pages_per_block;
    if (block >= m_blocks.size()) {
        if (!allocate)
            return nullptr;
        m_blocks.resize(block + 1);
    }
    std::vector<PagePool::Page>& pages = m_blocks[block];
    if (pages.empty()) {
        if (!allocate)
            return nullptr;
        pages.resize(m_geo.pages_per_block);
    }
    return &pages[index % m_geo.pages_per_block];
}

// Null means the page holds nothing but 0xFF, whether its block was never touched, was erased, or
// merely has other pages written. Callers must supply the 0xFF themselves.
const std::uint8_t* NandDevice::PageData(std::uint32_t index) const
{
    const std::uint32_t block = index / m_geo.pages_per_block;
    if (block >= m_blocks.size() || m_blocks[block].empty())
        return nullptr;
    return m_blocks[block][index % m_geo.pages_per_block].get();
}

// Copy on write: any direct change to array bytes has to go through here, or it would show up in
// every slot that shares the buffer. A missing page starts out as all 0xFF.
std::uint8_t* NandDevice::PageForWrite(std::uint32_t index)
{
    PagePool::Page& p = *Slot(index, true);
    const std::uint32_t n = m_geo.page_bytes();
    if (!p || p.use_count() > 1) {
        PagePool::Page own(new std::uint8_t[n]);
        if (p)
            std::copy(p.get(), p.get() + n, own.get());
        else
            std::fill(own.get(), own.get() + n, std::uint8_t(0xFF));
        p = std::move(own);
    }
    return p.get();
}

// Counts filled slots, not buffers: a buffer shared by two slots counts twice.
std::size_t NandDevice::allocated_pages() const
{
    std::size_t n = 0;
    for (const auto& pages : m_blocks)
        for (const auto& p : pages)
            n += p ? 1 : 0;
    return n;
}

// Tests a fault and uses it up in the same call, so callers check the kind and other conditions
// first. A negative times never runs out; times of 2 gives two hits and then false.
bool NandDevice::Strikes(NandFault& f, std::uint32_t block, std::int64_t page)
{
    if (f.times == 0)
        return false;
    if (f.block >= 0 && static_cast<std::uint32_t>(f.block) != block)
        return false;
    // A negative page on either side matches. Erases pass -1, so a fault bound to one page still
    // strikes when its block is erased.
    if (f.page >= 0 && page >= 0 && f.page != page)
        return false;
    if (f.times > 0)
        --f.times;
    ++f.hits;
    return true;
}

// Column cycles come first, then row cycles, low byte first in both. With 2 + 3 cycles, the bytes
// 00 08 41 01 00 give column 0x800 and row 0x141 = 321, which at 64 pages a block is block 5, page
// 1.
void NandDevice::LatchAddress(Die& die)
{
    die.column = 0;
    for (int i = 0; i < m_geo.col_cycles; ++i)
        die.column |= std::uint32_t(die.addr[i]) << (8 * i);
    die.row = 0;
    for (int i = 0; i < m_geo.row_cycles; ++i)
        die.row |= std::uint32_t(die.addr[m_geo.col_cycles + i]) << (8 * i);
}

// Loads the die's register straight away and lets busy_until stand for the array time. When
// judging is on, it then lists the offsets where the register departs from what was programmed,
// for NoteShiftOut to walk.
void NandDevice::StartRead(std::uint32_t d)
{
    Die& die = m_dies[d];
    const std::uint32_t index = GlobalPage(d, die.row);
    const std::uint32_t block = index / m_geo.pages_per_block;
    const std::uint32_t page = index % m_geo.pages_per_block;
    const std::uint8_t* src = nullptr;
    if (die.otp) {
        // The max keeps the modulo from dividing by zero when the geometry has no OTP pages; the
        // lookup then uses page 0.
        auto it = m_otp.find(die.row % std::max<std::uint32_t>(m_geo.otp_pages, 1));
        if (it != m_otp.end())
            src = it->second.get();
    } else {
        src = PageData(index);
        m_last_read = {block, page};
        m_read_any = true;
    }
    if (src)
        std::memcpy(die.reg.data(), src, m_geo.page_bytes());
    else
        std::fill(die.reg.begin(), die.reg.end(), 0xFF);
    die.busy_until = Now() + m_timing.read_ns;
    die.differ.clear();
    for (NandFault& f : m_faults) {
        // OTP reads neither suffer faults nor use up their counts.
        if (die.otp)
            break;
        // The offset is tested before Strikes, so a flip outside the page doesn't spend a count.
        if (f.kind == NandFaultKind::ReadBitFlip && f.offset < m_geo.page_bytes() && Strikes(f, block, page)) {
            // Flips the register copy alone. The array keeps its bytes, so a later read is right
            // again once the fault has run out.
            die.reg[f.offset] ^= f.mask;
            if (m_judge)
                die.differ.emplace_back(f.offset, 0);
        } else if (f.kind == NandFaultKind::StuckBusy && Strikes(f, block, page)) {
            die.stuck = true;
        }
    }
    ++m_count.page_reads;
    die.mode = Mode::DataOut;
    if (m_judge && !die.otp) {
        // The register against what was programmed: it differs only where
        // a fault changed the array or this read.
        const auto changed = m_changed.find(index);
        if (changed != m_changed.end())
            for (const auto& c : changed->second)
                die.differ.emplace_back(c.first, 0);
        // One offset can be listed twice, by a flip and by a worn byte or by two flips; sorting
        // also gives the ascending order that next_differ relies on.
        std::sort(die.differ.begin(), die.differ.end());
        die.differ.erase(std::unique(die.differ.begin(), die.differ.end()), die.differ.end());
        // Keeps just the candidates that really differ, packed in place. Two flips with mask 0x01
        // at one offset cancel out, so that offset is dropped.
        std::size_t kept = 0;
        for (const auto& c : die.differ) {
            // The stored byte is the expected one unless the side table holds what was programmed
            // before the array changed.
            std::uint8_t want = src ? src[c.first] : 0xFF;
            if (changed != m_changed.end())
                for (const auto& o : changed->second)
                    if (o.first == c.first)
                        want = o.second;
            if (die.reg[c.first] != want)
                die.differ[kept++] = {c.first, want};
        }
        die.differ.resize(kept);
        die.read_page = index;
        die.noted = false;
    }
    // Bytes before the column are never shifted out of this read.
    const std::uint32_t first = die.column * static_cast<std::uint32_t>(m_geo.bus_width / 8);
    // Columns count bus units: on a 16-bit bus column 1024 starts at byte 2048, and differences
    // below that are skipped.
    die.next_differ = 0;
    while (die.next_differ < die.differ.size() && die.differ[die.next_differ].first < first)
        ++die.next_differ;
    SetOutEnd(die);
}

// Keeps out_end at the next differing byte still ahead, or at the page size if there is none. It
// must be called after differ or next_differ changes.
void NandDevice::SetOutEnd(Die& d)
{
    d.out_end = d.next_differ < d.differ.size() ? d.differ[d.next_differ].first : m_page_bytes;
}

// Records the differing bytes in the range from up to but not including to. next_differ only moves
// forward, so a byte counts once per read; reading the page again adds to the byte count, while
// the set keeps the page count from growing.
void NandDevice::NoteShiftOut(Die& d, std::uint32_t from, std::uint32_t to)
{
    for (; d.next_differ < d.differ.size() && d.differ[d.next_differ].first < to; ++d.next_differ) {
        const auto& c = d.differ[d.next_differ];
        if (c.first < from)
            continue;
        if (!d.noted) {
            d.noted = true;
            if (m_judged_pages.insert(d.read_page).second)
                ++m_judged.pages;
        }
        // Only the first mismatch since judging was switched on leaves its position and values.
        if (m_judged.bytes++ == 0) {
            m_judged.block = d.read_page / m_geo.pages_per_block;
            m_judged.page = d.read_page % m_geo.pages_per_block;
            m_judged.byte = c.first;
            m_judged.got = d.reg[c.first];
            m_judged.want = c.second;
        }
    }
    SetOutEnd(d);
}

// Starts a fresh tally either way. A page already in a register is not judged; that begins with
// the next read. The table of worn bytes stays, since it is kept whether judging is on or off.
void NandDevice::JudgeReads(bool on)
{
    m_judge = on;
    m_judged = ReadJudgement();
    m_judged_pages.clear();
    for (Die& d : m_dies) {
        d.differ.clear();
        d.next_differ = 0;
        SetOutEnd(d);
    }
}

// Runs at the confirm command. The result is settled here, though status reports the die busy
// until the program time is over.
void NandDevice::FinishProgram(std::uint32_t d)
{
    Die& die = m_dies[d];
    die.mode = Mode::Idle;
    die.busy_until = Now() + m_timing.program_ns;
    ++m_count.page_programs;
    die.failed = false;
    if (die.otp) {
        // Without OTP pages the program still takes time and is counted, but stores nothing.
        if (m_geo.otp_pages == 0)
            return;
        auto& p = m_otp[die.row % m_geo.otp_pages];
        if (!p) {
            p = std::make_unique<std::uint8_t[]>(m_geo.page_bytes());
            std::memset(p.get(), 0xFF, m_geo.page_bytes());
        }
        // Programming can only clear bits: 0xF0 followed by 0x3C leaves 0x30.
        for (std::uint32_t i = 0; i < m_geo.page_bytes(); ++i)
            p[i] &= die.reg[i];
        return;
    }
    const std::uint32_t index = GlobalPage(d, die.row);
    const std::uint32_t block = index / m_geo.pages_per_block;
    const std::uint32_t page = index % m_geo.pages_per_block;
    for (NandFault& f : m_faults) {
        if (f.kind == NandFaultKind::StuckBusy && Strikes(f, block, page))
            die.stuck = true;
        if (f.kind == NandFaultKind::ProgramFail && Strikes(f, block, page))
            die.failed = true;
    }
    // A failed program leaves the array as it was and logs the page; the flag false marks it as a
    // program, true as an erase.
    if (die.failed) {
        ++m_count.program_fails;
        m_failed.push_back({false, {block, page}});
    } else {
        // Only a programmed page takes memory; an all-ones register changes
        // nothing.  The bytes the cells keep (old AND new) are shared with a
        // device that has just programmed the same.
        const std::uint32_t n = m_geo.page_bytes();
        const auto changed = m_changed.find(index);
        // The expected value of a worn byte follows the same AND rule, as if the byte had never
        // changed.
        if (changed != m_changed.end())
            for (auto& c : changed->second)
                c.second &= die.reg[c.first];
        const bool any = std::any_of(die.reg.begin(), die.reg.end(), [](std::uint8_t b) { return b != 0xFF; });
        if (any) {
            const std::uint8_t* old = PageData(index);
            const std::uint8_t* bytes = die.reg.data();
            // The merge goes to a scratch buffer because the old page may be shared.
            if (old) {
                for (std::uint32_t i = 0; i < n; ++i)
                    m_scratch[i] = old[i] & die.reg[i];
                bytes = m_scratch.data();
            }
            *Slot(index, true) = m_pool->Intern(bytes, n);
        }
    }
    // Comes after the store, so a mark change that falls due with this program overwrites the new
    // data as well.
    ApplyMarkChanges();
}

// Dividing by the pages per block drops the page part of the row, so any row in a block erases
// that block. A failed erase keeps the contents.
void NandDevice::FinishErase(std::uint32_t d)
{
    Die& die = m_dies[d];
    die.mode = Mode::Idle;
    die.busy_until = Now() + m_timing.erase_ns;
    ++m_count.block_erases;
    die.failed = false;
    const std::uint32_t block = GlobalPage(d, die.row) / m_geo.pages_per_block;
    for (NandFault& f : m_faults) {
        if (f.kind == NandFaultKind::StuckBusy && Strikes(f, block, -1))
            die.stuck = true;
        if (f.kind == NandFaultKind::EraseFail && Strikes(f, block, -1))
            die.failed = true;
    }
    if (die.failed) {
        ++m_count.erase_fails;
        m_failed.push_back({true, {block, 0}});
    } else {
        EraseBlockRaw(block);
    }
}

// Wears the mark byte in the first two pages of the fault's block once the count of programs,
// failed ones included, reaches after_programs. It happens once per fault, since times ends at 0
// whatever it was.
void NandDevice::ApplyMarkChanges()
{
    for (NandFault& f : m_faults) {
        if (f.kind != NandFaultKind::MarkChange || f.block < 0)
            continue;
        if (m_count.page_programs < f.after_programs || f.times == 0)
            continue;
        if (f.times > 0)
            --f.times;
        ++f.hits;
        for (std::uint32_t page = 0; page < 2 && page < m_geo.pages_per_block; ++page) {
            const std::uint32_t index = static_cast<std::uint32_t>(f.block) * m_geo.pages_per_block + page;
            std::uint8_t* p = PageForWrite(index);
            if (m_geo.mark_offset >= m_geo.page_bytes())
                continue;
            // The worn byte, with what was programmed there kept beside it.
            auto& changed = m_changed[index];
            const auto at_mark = [&](const auto& c) { return c.first == m_geo.mark_offset; };
            // The first recorded value stays: a second change to the same byte must not pass off
            // the worn value as the programmed one.
            if (std::none_of(changed.begin(), changed.end(), at_mark))
                changed.emplace_back(m_geo.mark_offset, p[m_geo.mark_offset]);
            p[m_geo.mark_offset] = f.value;
        }
        f.times = 0;
    }
}

// Each selected die decodes the command by its own state, so one cycle may start work on one die
// and be dropped by another that is busy.
void NandDevice::Command(std::uint32_t dies, std::uint8_t cmd)
{
    const std::uint64_t t = Now();
    for (std::uint32_t d = 0; d < m_dies.size(); ++d) {
        if (!(dies >> d & 1))
            continue;
        Die& die = m_dies[d];
        // A byte matching the next step of the OTP entry sequence is swallowed, even while the die
        // is busy. Any other byte restarts the match and is decoded normally. Status leaves the
        // progress alone, so polling between the steps is allowed.
        if (!m_geo.otp_entry.empty() && cmd != kCmdReset && cmd != kCmdStatus) {
            if (cmd == m_geo.otp_entry[die.otp_match]) {
                if (++die.otp_match == m_geo.otp_entry.size()) {
                    die.otp = true;
                    die.otp_match = 0;
                }
                continue;
            }
            die.otp_match = 0;
        }
        const bool busy = die.stuck || t < die.busy_until;
        // A busy die accepts only status and reset; anything else is counted as a violation and
        // has no effect.
        if (busy && cmd != kCmdStatus && cmd != kCmdReset) {
            ++m_count.busy_violations;
            continue;
        }
        die.last_cmd = cmd;
        switch (cmd) {
        // Ends OTP mode and replaces whatever busy time was left. The stuck flag is not touched,
        // so a stuck die remains busy after a reset.
        case kCmdReset:
            die.mode = Mode::Idle;
            die.otp = false;
            die.otp_match = 0;
            die.failed = false;
            die.busy_until = t + m_timing.reset_ns;
            ++m_count.resets;
            break;
        case kCmdStatus:
            // Remembers what was being output, so a read command without address can return to it
            // after polling. A repeated status command finds Status mode and leaves the memory
            // intact.
            if (die.mode == Mode::DataOut || die.mode == Mode::Id)
                die.resume = die.mode;
            die.mode = Mode::Status;
            break;
        case kCmdReadId:
            die.mode = Mode::AddrId;
            die.addr_count = 0;
            break;
        case kCmdRead:
            // Without a following address the device goes back to data output.
            if (die.mode != Mode::Status && die.mode != Mode::DataOut)
                die.resume = Mode::Idle;
            die.mode = Mode::AddrRead;
            die.addr_count = 0;
            break;
        case kCmdReadConfirm:
            if (die.mode == Mode::AddrRead && die.addr_count >= m_geo.col_cycles + m_geo.row_cycles)
                StartRead(d);
            break;
        case kCmdProgram:
            die.mode = Mode::AddrProgram;
            die.addr_count = 0;
            // Bytes the host doesn't load stay 0xFF and so leave their cells unchanged when the
            // register is ANDed in.
            std::fill(die.reg.begin(), die.reg.end(), 0xFF);
            die.differ.clear();
            SetOutEnd(die);
            break;
        case kCmdProgramConfirm:
            if (die.mode == Mode::DataIn)
                FinishProgram(d);
            break;
        case kCmdErase:
            die.mode = Mode::AddrErase;
            die.addr_count = 0;
            break;
        case kCmdEraseConfirm:
            // Without all row cycles the confirm is ignored; a read confirm likewise needs the
            // full address.
            if (die.mode == Mode::AddrErase && die.addr_count >= m_geo.row_cycles)
                FinishErase(d);
            break;
        default:
            break;
        }
    }
}

// Stores the cycle in each selected die and acts when the count reaches what the mode needs.
// Cycles past the eighth are counted but not stored.
void NandDevice::Address(std::uint32_t dies, std::uint8_t value)
{
    const int full = m_geo.col_cycles + m_geo.row_cycles;
    for (std::uint32_t d = 0; d < m_dies.size(); ++d) {
        if (!(dies >> d & 1))
            continue;
        Die& die = m_dies[d];
        if (die.addr_count < 8)
            die.addr[die.addr_count] = value;
        ++die.addr_count;
        switch (die.mode) {
        // One cycle is enough for an id read, and its value doesn't matter.
        case Mode::AddrId:
            die.mode = Mode::Id;
            die.id_pos = 0;
            break;
        case Mode::AddrRead:
            // A real address follows, so the way back to the earlier data is closed.
            die.resume = Mode::Idle;
            if (die.addr_count == full) {
                LatchAddress(die);
                // Devices without a confirm command start the read on the last address cycle.
                if (!m_geo.read_confirm)
                    StartRead(d);
            }
            break;
        case Mode::AddrProgram:
            if (die.addr_count == full) {
                LatchAddress(die);
                die.mode = Mode::DataIn;
            }
            break;
        case Mode::AddrErase:
            // An erase sends no column, so the row starts at the first stored byte, unlike in
            // LatchAddress.
            if (die.addr_count == m_geo.row_cycles) {
                die.row = 0;
                for (int i = 0; i < m_geo.row_cycles; ++i)
                    die.row |= std::uint32_t(die.addr[i]) << (8 * i);
            }
            break;
        default:
            break;
        }
    }
}

// Loads the same value into each selected die that awaits data. Data past the register's end is
// dropped, though the column still advances.
void NandDevice::DataInSlow(std::uint32_t dies, std::uint16_t value)
{
    for (std::uint32_t d = 0; d < m_dies.size(); ++d) {
        if (!(dies >> d & 1))
            continue;
        Die& die = m_dies[d];
        if (die.mode != Mode::DataIn)
            continue;
        // Loading while busy is counted but still takes effect. The test for zero spares the clock
        // query on a die that has never been busy.
        if (die.stuck || (die.busy_until && Now() < die.busy_until))
            ++m_count.busy_violations;
        if (m_geo.bus_width == 16) {
            // Word column 3 fills bytes 6 and 7, low byte first.
            const std::uint32_t b = 2 * die.column;
            if (b + 1 < die.reg.size()) {
                die.reg[b] = static_cast<std::uint8_t>(value);
                die.reg[b + 1] = static_cast<std::uint8_t>(value >> 8);
            }
        } else if (die.column < die.reg.size()) {
            die.reg[die.column] = static_cast<std::uint8_t>(value);
        }
        ++die.column;
    }
}

// Selected dies share the bus, modelled as an AND of their outputs: one ready die (0xE0) and one
// busy die (0x80) read as 0x80. A die with nothing to output contributes all ones.
std::uint16_t NandDevice::DataOutSlow(std::uint32_t dies)
{
    const std::uint64_t t = Now();
    const std::uint16_t ones = m_geo.bus_width == 16 ? 0xFFFF : 0x00FF;
    std::uint16_t out = ones;
    for (std::uint32_t d = 0; d < m_dies.size(); ++d) {
        if (!(dies >> d & 1))
            continue;
        Die& die = m_dies[d];
        const bool busy = die.stuck || t < die.busy_until;
        std::uint16_t v = ones;
        // The read command arrived without an address after a status poll. The column was not
        // touched, so output goes on where it stopped.
        if (die.mode == Mode::AddrRead && die.addr_count == 0 && die.resume == Mode::DataOut)
            die.mode = Mode::DataOut;
        switch (die.mode) {
        case Mode::Status:
            // Gives 0x80 while busy, 0xE0 when ready and 0xE1 when ready after a failure. Through
            // the AND, the fail bit survives only if every selected die sets it.
            v = static_cast<std::uint16_t>(0x80 | (busy ? 0 : 0x60) | (die.failed ? 1 : 0));
            break;
        case Mode::Id: {
            const auto& id = IdBytes(d);
            // The id repeats after its last byte; a device without id bytes returns 0.
            v = id.empty() ? 0 : id[die.id_pos++ % id.size()];
            break;
        }
        case Mode::DataOut:
            // An early read is counted as a violation but still returns register data and advances
            // the column.
            if (busy)
                ++m_count.busy_violations;
            if (m_geo.bus_width == 16) {
                const std::uint32_t b = 2 * die.column;
                if (b + 1 < die.reg.size()) {
                    v = static_cast<std::uint16_t>(die.reg[b] | (die.reg[b + 1] << 8));
                    if (!die.differ.empty())
                        NoteShiftOut(die, b, b + 2);
                }
            } else if (die.column < die.reg.size()) {
                v = die.reg[die.column];
                if (!die.differ.empty())
                    NoteShiftOut(die, die.column, die.column + 1);
            }
            ++die.column;
            break;
        default:
            break;
        }
        out &= v;
    }
    return out;
}

// True as soon as one selected die is in status mode, even if the others are not.
bool NandDevice::StatusOutputSlow(std::uint32_t dies) const
{
    for (std::uint32_t d = 0; d < m_dies.size(); ++d)
        if ((dies >> d & 1) && m_dies[d].mode == Mode::Status)
            return true;
    return false;
}

// Every selected die must be done at time t; an empty mask counts as ready.
bool NandDevice::Ready(std::uint32_t dies, std::uint64_t t) const
{
    for (std::uint32_t d = 0; d < m_dies.size(); ++d)
        if ((dies >> d & 1) && (m_dies[d].stuck || t < m_dies[d].busy_until))
            return false;
    return true;
}

// Gives the latest end among the selected dies, 0 for an empty mask, and kNever if one of them is
// stuck.
std::uint64_t NandDevice::ReadyAt(std::uint32_t dies) const
{
    std::uint64_t at = 0;
    for (std::uint32_t d = 0; d < m_dies.size(); ++d) {
        if (!(dies >> d & 1))
            continue;
        if (m_dies[d].stuck)
            return kNever;
        at = std::max(at, m_dies[d].busy_until);
    }
    return at;
}

// Returns the array contents, worn marks included, without the flips that faults put on bus reads.
std::vector<std::uint8_t> NandDevice::ReadPage(std::uint32_t block, std::uint32_t page) const
{
    const std::uint8_t* p = PageData(block * m_geo.pages_per_block + page);
    if (!p)
        return std::vector<std::uint8_t>(m_geo.page_bytes(), 0xFF);
    return std::vector<std::uint8_t>(p, p + m_geo.page_bytes());
}

// Replaces bytes outright, so it can also set bits that programming could not. Short data leaves
// the rest of the page as it was; excess data is ignored.
void NandDevice::WritePage(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& data)
{
    // The new contents become the reference for judged reads, so the old record has to go.
    m_changed.erase(block * m_geo.pages_per_block + page);
    std::uint8_t* p = PageForWrite(block * m_geo.pages_per_block + page);
    const std::size_t n = std::min<std::size_t>(data.size(), m_geo.page_bytes());
    std::memcpy(p, data.data(), n);
}

// A page that is stored but holds only 0xFF counts as erased, just like a missing one.
bool NandDevice::PageErased(std::uint32_t block, std::uint32_t page) const
{
    const std::uint8_t* p = PageData(block * m_geo.pages_per_block + page);
    if (!p)
        return true;
    return std::all_of(p, p + m_geo.page_bytes(), [](std::uint8_t b) { return b == 0xFF; });
}

void NandDevice::EraseBlockRaw(std::uint32_t block)
{
    // Swapping with an empty list frees the memory, which clear() would keep. An empty list is
    // what Slot and PageData take for an erased block.
    if (block < m_blocks.size())
        std::vector<PagePool::Page>().swap(m_blocks[block]);
    if (!m_changed.empty())
        for (std::uint32_t p = 0; p < m_geo.pages_per_block; ++p)
            m_changed.erase(block * m_geo.pages_per_block + p);
}

// Takes the page number as it is, whereas bus accesses wrap it to the number of OTP pages.
std::vector<std::uint8_t> NandDevice::ReadOtpPage(std::uint32_t page) const
{
    auto it = m_otp.find(page);
    if (it == m_otp.end())
        return std::vector<std::uint8_t>(m_geo.page_bytes(), 0xFF);
    return std::vector<std::uint8_t>(it->second.get(), it->second.get() + m_geo.page_bytes());
}

void NandDevice::MarkFactoryBad(std::uint32_t block)
{
    for (std::uint32_t page = 0; page < 2 && page < m_geo.pages_per_block; ++page) {
        // The mark written here counts as genuine content, so judged reads don't report it as a
        // difference.
        m_changed.erase(block * m_geo.pages_per_block + page);
        std::uint8_t* p = PageForWrite(block * m_geo.pages_per_block + page);
        if (m_geo.mark_offset < m_geo.page_bytes())
            p[m_geo.mark_offset] = 0x00;
        // A 16-bit device marks the whole word.
        if (m_geo.bus_width == 16 && m_geo.mark_offset + 1 < m_geo.page_bytes())
            p[m_geo.mark_offset + 1] = 0x00;
    }
}

// A missing page, or a mark offset outside the page, reads as 0xFF, the unmarked value.
std::uint8_t NandDevice::MarkByte(std::uint32_t block, std::uint32_t page) const
{
    const std::uint8_t* p = PageData(block * m_geo.pages_per_block + page);
    return (p && m_geo.mark_offset < m_geo.page_bytes()) ? p[m_geo.mark_offset] : 0xFF;
}

// Faults are tried in the order they were added. The returned index is the fault's place in that
// list.
std::size_t NandDevice::AddFault(const NandFault& f)
{
    m_faults.push_back(f);
    return m_faults.size() - 1;
}

}  // namespace sim
