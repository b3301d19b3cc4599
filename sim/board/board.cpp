/*
 * Models the controller board as a bus device: FPGA registers, four NAND sockets, page RAMs, a
 * page program and compare state machine and a stream loader. Nothing runs in the background.
 * BusRead and BusWrite first charge the access to the simulated clock, then let SmAdvance carry
 * out the run phases that have come due, then decode the address. A finished load lands in the
 * page RAM when LoaderSettle is next called, so code looking at that RAM or the loader state must
 * call it first. Block methods skip ahead by QuietAccesses, the accesses left before the next such
 * event.
 */
#include "sim/board/board.h"

#include <algorithm>
#include <cstring>

#include "platform/mpc8xx.h"
#include "sim/clock.h"

namespace sim {
namespace bm = board_map;

namespace {

constexpr std::uint32_t kRegPage = 0x300;
constexpr std::uint64_t kNever = ~0ull;

constexpr std::uint32_t kSmBusy = 0x01;
constexpr std::uint32_t kSmStartProgram = 0x100;
// Either compare bit starts a compare run; SmStart only looks at the program bit, so program wins
// when both kinds are set.
constexpr std::uint32_t kSmStartCompare = 0x200 | 0x400;
constexpr std::uint32_t kSmReset = 0x10000;
constexpr std::uint32_t kSmInputSel = 0x20000;

constexpr std::uint32_t kMsBusy = 0x400;
constexpr std::uint32_t kMsHalf = 0x4000;
constexpr std::uint32_t kMsStart = 0x20000;
constexpr std::uint32_t kMsWrap = 0x800000;
constexpr std::uint32_t kMsKept = 0xFF800000;  // pages, wrap, multiplexer
constexpr std::uint32_t kRingHalf = bm::kSbRamSize / 2;

std::uint64_t now()
{
    return Clock().now_ns();
}

std::uint32_t GetBE(const std::uint8_t* p, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

void PutBE(std::uint8_t* p, int width, std::uint32_t v)
{
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<std::uint8_t>(v);
}

// The part of a 32-bit register at reg that an access of width at addr sees.
std::uint32_t Sub(std::uint32_t v, std::uint32_t reg, std::uint32_t addr, int width)
{
    // Example: v = 0x11223344 with addr = reg + 2 and width 2 gives 0x3344. The access must lie
    // inside the four bytes of the register.
    std::uint8_t b[4];
    PutBE(b, 4, v);
    return GetBE(b + (addr - reg), width);
}

// Replaces the bytes an access covers and keeps the rest: old = 0x11223344 with 0xAABB written at
// reg + 2 gives 0x1122AABB. BusWrite uses it so that a partial store to a computed register acts
// like a full one.
std::uint32_t Merge(std::uint32_t old, std::uint32_t reg, std::uint32_t addr, int width, std::uint32_t v)
{
    std::uint8_t b[4];
    PutBE(b, 4, old);
    PutBE(b + (addr - reg), width, v);
    return GetBE(b, 4);
}

int Popcount(std::uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

bool In(std::uint32_t a, std::uint32_t base, std::uint32_t size)
{
    return a - base < size;
}

// The board whose CPU runs the module's delay loops.
Board* g_spin_board = nullptr;

// The hook takes no context, so the board comes from g_spin_board. Only the clock moves here; run
// phases passed over are carried out by SmAdvance at the next bus access.
void SpinOnBoard(std::uint32_t passes)
{
    if (g_spin_board)
        Clock().advance(std::uint64_t(passes) * g_spin_board->timing().cpu_spin_pass_ns);
}

// memcpy because p need not be aligned. The result is only compared for equality, so the host's
// byte order does not matter.
std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// RAMs the FPGA type lacks stay empty vectors, and later code takes an empty vector as not fitted.
// The bus and the spin hook keep the address of this object, so it must stay where it is until the
// destructor has unmapped it. The board built last owns the spin hook.
Board::Board(const BoardConfig& cfg) : m_cfg(cfg), m_regs(kRegPage, 0), m_cpld(0x100, 0)
{
    if (HasSm()) {
        m_bram2.assign(bm::kBramSize, 0);
        if (IsSb()) {
            m_sbram.assign(bm::kSbRamSize, 0);
        } else {
            m_bram.assign(bm::kBramSize, 0);
            // Revisions before 4 keep both page buffers in the first block RAM.
            if (m_cfg.fpga_revision >= 4)
                m_bram3.assign(bm::kBramSize, 0);
        }
        if (HasErrRecords())
            m_errrec.assign(4 * bm::kErrRecordCount, 0);
    }

    PutBE(&m_regs[bm::kSocket - bm::kWindow], 2, 0);
    platform::BusMap(bm::kWindow, bm::kWindowSize, this);
    platform::BusMap(bm::kTickCounter, 2, this);
    platform::BusMap(bm::kCpldBase, 0x100, this);
    platform::BusMap(bm::kSbRamWindow, bm::kSbRamSize, this);
    g_spin_board = this;
    platform::CpuSpinHookSet(SpinOnBoard);
}

Board::~Board()
{
    platform::BusUnmap(this);
    if (g_spin_board == this) {
        g_spin_board = nullptr;
        platform::CpuSpinHookSet(nullptr);
    }
}

bool Board::HasSm() const
{
    switch (m_cfg.fpga_type) {
    case 0xF110:
    case 0xF111:
    case 0xF116:
    case 0xF112:
    case 0xF117:
        return true;
    default:
        return false;
    }
}

bool Board::IsSb() const
{
    return m_cfg.fpga_type == 0xF112 || m_cfg.fpga_type == 0xF117;
}
bool Board::HasErrRecords() const
{
    return m_cfg.fpga_type == 0xF116 || m_cfg.fpga_type == 0xF117;
}

// True for 0xF116 at any revision and for 0xF110 and 0xF111 from revision 6. On the other state
// machine boards the kSmBusyWait register reads 0, ignores writes and adds no time to a run.
bool Board::HasBusyWait() const
{
    return m_cfg.fpga_type == 0xF116 ||
           ((m_cfg.fpga_type == 0xF110 || m_cfg.fpga_type == 0xF111) && m_cfg.fpga_revision >= 6);
}

void Board::Insert(int dut, std::unique_ptr<NandDevice> dev)
{
    m_dut[dut] = std::move(dev);
    if (m_dut[dut])
        m_dut[dut]->UsePagePool(m_pages);
    m_ce_valid = false;
}

// Bit d of the answer is set while die d is selected. The four masks are cached together because
// bus cycles ask for them; a change to their inputs must clear m_ce_valid, as Insert,
// SetActiveDuts, SetHostPin and BusWrite to kFpgaCtrl, kNandMode or kSocket do.
std::uint32_t Board::CeDies(int dut)
{
    if (!m_ce_valid) {
        for (int k = 0; k < 4; ++k)
            m_ce[k] = ComputeCeDies(k);
        m_ce_valid = true;
    }
    return m_ce[dut];
}

// The mask goes to bits 12 to 15 of kSocket and the low 12 bits stay: mask 0x5 over 0x0312 gives
// 0x5312. Bits 8 and 9 there select the DUT that SingleRead answers for.
void Board::SetActiveDuts(std::uint16_t mask)
{
    m_ce_valid = false;
    std::uint8_t* p = &m_regs[bm::kSocket - bm::kWindow];
    PutBE(p, 2, (GetBE(p, 2) & 0x0FFF) | std::uint32_t(mask & 0xF) << 12);
}

std::uint16_t Board::ActiveDuts() const
{
    return (Reg16(bm::kSocket) >> 12) & 0xF;
}

void Board::SetHostPin(int pin, int level)
{
    m_ce_valid = false;
    for (auto& p : m_host_pins)
        if (p.first == pin) {
            p.second = level;
            return;
        }
    m_host_pins.emplace_back(pin, level);
}

void Board::ResetCounters()
{
    m_cpu = BusCycleCounts();
    m_sm = BusCycleCounts();
    m_count = Counters();
}

std::uint32_t Board::RegGet(std::uint32_t addr, int width) const
{
    return GetBE(&m_regs[addr - bm::kWindow], width);
}

void Board::RegPut(std::uint32_t addr, int width, std::uint32_t v)
{
    PutBE(&m_regs[addr - bm::kWindow], width, v);
}

// Looks without charging time or running due phases. Status that BusRead computes, such as
// kSmCtrl, shows only its backing bytes here, and sm_compq_extra is left out.
std::uint32_t Board::PeekReg(std::uint32_t addr) const
{
    switch (addr) {
    case bm::kSmCompQ:
        return m_sm_compq;
    case bm::kSmBitErr:
        return m_sm_biterr;
    default:
        break;
    }
    if (In(addr, bm::kWindow, kRegPage))
        return RegGet(addr, 4);
    if (In(addr, bm::kCpldBase, 0x100))
        return GetBE(&m_cpld[addr - bm::kCpldBase], 4);
    return 0;
}

void Board::Count(BusCycleCounts& c, CycleKind k, std::uint64_t n)
{
    switch (k) {
    case CycleKind::Command:
        c.command += n;
        break;
    case CycleKind::Address:
        c.address += n;
        break;
    case CycleKind::DataWrite:
        c.data_write += n;
        break;
    case CycleKind::DataRead:
        c.data_read += n;
        break;
    case CycleKind::StatusPoll:
        c.status_poll += n;
        break;
    }
}

void Board::Charge(std::uint64_t ns)
{
    ++m_count.cpu_accesses;
    Clock().advance(ns);
}

// Counts the coming CPU accesses that end strictly before the next run phase or load end, when
// nothing they see can change by itself. kNever means no event is pending, so callers take the
// minimum with what is left to do. A hung run has no next phase.
std::uint64_t Board::QuietAccesses() const
{
    std::uint64_t next = kNever;
    if (SmRunning() && !sm_hang)
        next = m_run.at;
    // A load that has ended is settled by the next access that sees it.
    if (now() < m_ms_end)
        next = std::min(next, m_ms_end);
    if (next == kNever)
        return kNever;
    const std::uint64_t t = now(), step = m_cfg.timing.cpu_access_ns;
    if (next <= t || step == 0)
        return 0;
    // With next - t = 300 and step = 100 this is 299 / 100 = 2: the third access would land on the
    // event itself and has to go through BusRead or BusWrite.
    return (next - t - 1) / step;
}

// Charges n accesses in one step without SmAdvance, so n must not exceed QuietAccesses.
void Board::ChargeAccesses(std::uint64_t n)
{
    m_count.cpu_accesses += n;
    Clock().advance(n * m_cfg.timing.cpu_access_ns);
}

int Board::BusWidth() const
{
    for (const auto& d : m_dut)
        if (d)
            return d->geometry().bus_width;
    return 8;
}

// A selected die has its chip enable low. With bit 0x10 of kNandMode set, die 0 follows bit dut of
// kFpgaCtrl; the other dies, and die 0 without that mode, follow host pins, which are shared by
// the sockets. So one low pin selects its die in each active DUT that has it. An empty socket
// counts as one die.
std::uint32_t Board::ComputeCeDies(int dut) const
{
    if (!(ActiveDuts() >> dut & 1))
        return 0;
    const NandDevice* dev = m_dut[dut].get();
    const std::uint32_t dies = dev ? dev->geometry().dies : 1;
    const bool legacy = Reg16(bm::kNandMode) & 0x10;
    const std::uint32_t ctrl = Reg32(bm::kFpgaCtrl);
    std::uint32_t mask = 0;
    for (std::uint32_t d = 0; d < dies; ++d) {
        bool low;
        if (d == 0 && legacy) {
            low = !(ctrl >> dut & 1);
        } else {
            const int pin = d < m_cfg.die_ce_pins.size() ? m_cfg.die_ce_pins[d] : -1;
            low = false;
            for (const auto& p : m_host_pins)
                if (p.first == pin)
                    low = p.second == 0;
        }
        if (low)
            mask |= 1u << d;
    }
    return mask;
}

bool Board::OnBus(int dut) const
{
    return ActiveDuts() >> dut & 1;
}

// --- CPU-driven bus cycles --------------------------------------------------

void Board::GangWrite(std::uint16_t value)
{
    SmBusCycle();
    const std::uint32_t ctrl = Reg32(bm::kFpgaCtrl);
    // Pin 160 is bit 0 of kFpgaCtrl, so pin 163 would be mask 0x8. With both lines high the cycle
    // counts as a command.
    const std::uint32_t cle = 1u << (m_cfg.cle_pin - 160), ale = 1u << (m_cfg.ale_pin - 160);
    const CycleKind kind = (ctrl & cle) ? CycleKind::Command : (ctrl & ale) ? CycleKind::Address : CycleKind::DataWrite;
    const std::uint16_t en = Reg16(bm::kDutAddrEn);
    for (int k = 0; k < 4; ++k) {
        NandDevice* dev = m_dut[k].get();
        if (!dev)
            continue;
        const std::uint32_t dies = CeDies(k);
        if (!dies)
            continue;
        // A DUT whose bit is set in kDutAddrEn takes its own value: en = 0x4 gives DUT 2 the word
        // at kDutAddr0 + 4 and the others the value written. So one gang cycle can carry different
        // values.
        const std::uint16_t v = (en >> k & 1) ? Reg16(bm::kDutAddr0 + 2 * k) : value;
        switch (kind) {
        case CycleKind::Command:
            dev->Command(dies, static_cast<std::uint8_t>(v));
            break;
        case CycleKind::Address:
            dev->Address(dies, static_cast<std::uint8_t>(v));
            break;
        default:
            dev->DataIn(dies, v);
            break;
        }
    }
    Count(m_cpu, kind);
}

// Answers a bit for each DUT on the bus whose data differs from the expected value in a line the
// mask leaves in; mask bits set to 1 are ignored. Got 0xE1 against 0xE0 with mask 0 sets the DUT's
// bit, with mask 0x01 it does not. The value read is also left in the DUT's kDutData0 register.
std::uint16_t Board::GangRead()
{
    SmBusCycle();
    const std::uint16_t cmp = Reg16(bm::kCmpData), mask = Reg16(bm::kCmpMask);
    const bool per_dut = Reg16(bm::kNandMode) & 0x8;
    std::uint16_t result = 0;
    bool status = false;
    for (int k = 0; k < 4; ++k) {
        if (!OnBus(k))
            continue;
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = CeDies(k);
        // An empty socket or a deselected device leaves the lines pulled up.
        std::uint16_t v = 0xFFFF;
        if (dev && dies) {
            status |= dev->StatusOutput(dies);
            v = dev->DataOut(dies);
        }
        std::uint8_t* dd = &m_regs[bm::kDutData0 - bm::kWindow + 2 * k];
        dd[0] = static_cast<std::uint8_t>(v >> 8);
        dd[1] = static_cast<std::uint8_t>(v);
        const std::uint16_t expect = per_dut ? Reg16(bm::kDutAddr0 + 2 * k) : cmp;
        if ((v ^ expect) & ~mask)
            result |= static_cast<std::uint16_t>(1u << k);
    }
    Count(m_cpu, status ? CycleKind::StatusPoll : CycleKind::DataRead);
    // BusRead has charged cpu_access_ns already, so only the rest of a status poll's time is
    // added.
    if (status)
        Clock().advance(m_cfg.timing.cpu_status_poll_ns - m_cfg.timing.cpu_access_ns);
    return result;
}

// Clocks every DUT on the bus that has a selected die, not only the one in bits 8 and 9 of
// kSocket, and stores what each put out. If the selected DUT is off the bus the answer is 0xFFFF.
std::uint16_t Board::SingleRead()
{
    SmBusCycle();
    const int sel = (Reg16(bm::kSocket) >> 8) & 3;
    std::uint16_t out = 0xFFFF;
    bool status = false;
    for (int k = 0; k < 4; ++k) {
        if (!OnBus(k))
            continue;
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = CeDies(k);
        std::uint16_t v = 0xFFFF;
        if (dev && dies) {
            status |= dev->StatusOutput(dies);
            v = dev->DataOut(dies);
        }
        RegPut(bm::kDutData0 + 2 * k, 2, v);
        if (k == sel)
            out = v;
    }
    Count(m_cpu, status ? CycleKind::StatusPoll : CycleKind::DataRead);
    return out;
}

// --- Runs of CPU-driven cycles ----------------------------------------------
//
// A run of single-port reads, gang data writes or compares goes on the
// devices in blocks of the cycles that see the board as it is (QuietAccesses)
// while every device on the bus can take or output them as one block: the
// same cycles, counts, register contents and time as the accesses one by
// one.

void Board::BlockCycles(CycleKind kind, std::size_t n)
{
    if (SmRunning() && m_run.drives)
        m_count.sm_bus_conflicts += n;
    Count(m_cpu, kind, n);
}

std::size_t Board::SingleReadBlock(platform::RunBuffer values, std::size_t at, std::size_t n)
{
    // The shortest limit of the devices bounds the block. A limit of 0 returns before anything has
    // changed, and the caller's loop goes on with a single access.
    for (int k = 0; k < 4 && n; ++k)
        if (OnBus(k) && m_dut[k] && CeDies(k))
            n = std::min<std::size_t>(n, m_dut[k]->DataOutBlockLimit(CeDies(k)));
    if (!n)
        return 0;
    // The selected DUT's words; the lines float high without one.
    const int sel = (Reg16(bm::kSocket) >> 8) & 3;
    const std::uint8_t* out = nullptr;
    const auto len = static_cast<std::uint32_t>(n);
    for (int k = 0; k < 4; ++k) {
        if (!OnBus(k))
            continue;
        std::uint16_t last = 0xFFFF;
        if (m_dut[k] && CeDies(k)) {
            const std::uint8_t* got = m_dut[k]->DataOutBlock(CeDies(k), len);
            if (k == sel)
                out = got;
            last = got[n - 1];
        }
        RegPut(bm::kDutData0 + 2 * k, 2, last);
    }
    if (out && values.bytes)
        std::memcpy(values.bytes + at, out, n);
    else if (out)
        std::copy(out, out + n, values.words + at);
    else if (values.bytes)
        std::memset(values.bytes + at, 0xFF, n);
    else
        std::fill(values.words + at, values.words + at + n, std::uint16_t(0xFFFF));
    BlockCycles(CycleKind::DataRead, n);
    ChargeAccesses(n);
    return n;
}

std::size_t Board::GangWriteBlock(const std::uint8_t* bytes, std::size_t n)
{
    const std::uint32_t ctrl = Reg32(bm::kFpgaCtrl);
    const std::uint32_t cle = 1u << (m_cfg.cle_pin - 160), ale = 1u << (m_cfg.ale_pin - 160);
    // Only data cycles of byte runs go as a block. A set CLE or ALE bit, or a word run passed as
    // null, answers 0 and leaves the cycles to GangWrite.
    if (!bytes || (ctrl & (cle | ale)))
        return 0;
    const std::uint16_t en = Reg16(bm::kDutAddrEn);
    for (int k = 0; k < 4 && n; ++k) {
        if (!m_dut[k] || !CeDies(k))
            continue;
        // A DUT given its own lane value takes that value, not the run's.
        if (en >> k & 1)
            return 0;
        n = std::min<std::size_t>(n, m_dut[k]->DataInBlockLimit(CeDies(k)));
    }
    if (!n)
        return 0;
    for (int k = 0; k < 4; ++k)
        if (m_dut[k] && CeDies(k))
            m_dut[k]->DataInBlock(CeDies(k), bytes, static_cast<std::uint32_t>(n));
    BlockCycles(CycleKind::DataWrite, n);
    ChargeAccesses(n);
    return n;
}

// Works in two steps because the length is not known beforehand: the devices' outputs are peeked
// at, the first differing pair is found, and only then are the done bytes taken from each device.
// Reading n at once would move the devices past the pair at which single accesses stop.
std::size_t Board::GangCompareBlock(const std::uint8_t* bytes, std::size_t n, std::uint16_t* result)
{
    *result = 0;
    if (!bytes)
        return 0;
    for (int k = 0; k < 4 && n; ++k)
        if (OnBus(k) && m_dut[k] && CeDies(k))
            n = std::min<std::size_t>(n, m_dut[k]->DataOutBlockLimit(CeDies(k)));
    if (!n)
        return 0;
    const auto len = static_cast<std::uint32_t>(n);
    const std::uint16_t mask = Reg16(bm::kCmpMask);
    const bool per_dut = Reg16(bm::kNandMode) & 0x8;
    const std::uint8_t* got[4] = {};
    for (int k = 0; k < 4; ++k)
        if (OnBus(k) && m_dut[k] && CeDies(k))
            got[k] = m_dut[k]->DataOutPeek(CeDies(k), len);
    // The pairs up to the first whose gang read shows a difference: per
    // DUT the first element it differs at, the earliest of them ends the
    // block.
    std::size_t done = n;
    // Example with n = 16: DUT 0 differs at 5, so done = 6; DUT 1 differs at 3, so done = 4; DUT 2
    // matches up to there and stops with first = 4. Only DUT 1 has first + 1 == done, so the
    // result is 0x2 after 4 pairs.
    std::size_t first[4];
    for (int k = 0; k < 4; ++k) {
        first[k] = n;
        if (!OnBus(k))
            continue;
        const std::uint16_t ones = 0xFFFF;
        const std::uint8_t* v = got[k];
        const auto differs = [&](std::size_t j) {
            const std::uint16_t expect = per_dut ? Reg16(bm::kDutAddr0 + 2 * k) : bytes[j];
            return ((v ? v[j] : ones) ^ expect) & ~mask;
        };
        std::size_t j = 0;
        // A device's bytes against the expected ones, eight at a time (the
        // upper lines it leaves low, as the values' upper bits are).
        if (v && !per_dut && (mask & 0xFF) == 0)
            for (; j + 8 <= done && Load64(v + j) == Load64(bytes + j); j += 8) {
            }
        for (; j < done && !differs(j); ++j) {
        }
        first[k] = j;
        done = std::min(done, j < n ? j + 1 : n);
    }
    std::uint16_t r = 0;
    for (int k = 0; k < 4; ++k)
        if (first[k] + 1 == done && first[k] < n)
            r = static_cast<std::uint16_t>(r | 1u << k);
    for (int k = 0; k < 4; ++k) {
        if (!OnBus(k))
            continue;
        std::uint16_t last = 0xFFFF;
        if (got[k]) {
            last = got[k][done - 1];
            m_dut[k]->DataOutBlock(CeDies(k), static_cast<std::uint32_t>(done));
        }
        RegPut(bm::kDutData0 + 2 * k, 2, last);
    }
    // Single accesses would have stored each value here, so the last one is left behind. A pair
    // costs two CPU accesses but one bus read cycle.
    RegPut(bm::kCmpData, 2, bytes[done - 1]);
    BlockCycles(CycleKind::DataRead, done);
    ChargeAccesses(2 * done);
    *result = r;
    return done;
}

// --- State machine ----------------------------------------------------------

bool Board::SmRunning() const
{
    return m_run.phase != SmPhase::None && m_run.phase != SmPhase::Done;
}

// On top of the latched bits, a run in progress shows only the busy bit. Once it is done the DUTs
// that timed out appear in bits 4 to 7, so DUTs 0 and 2 give 0x50. A latched reset hides both.
std::uint32_t Board::SmStatus()
{
    std::uint32_t low = 0;
    if (!(m_sm_latched & kSmReset)) {
        if (SmRunning())
            low = kSmBusy;
        else if (m_run.phase == SmPhase::Done)
            low = std::uint32_t(m_sm_timeouts) << 4;
    }
    return m_sm_latched | low;
}

void Board::SmWrite(std::uint32_t v)
{
    if (v & kSmReset) {
        // The reset ends a run where it stands and clears its results.
        m_run.phase = SmPhase::None;
        m_sm_timeouts = 0;
        m_sm_compq = 0;
        m_sm_biterr = 0;
    }
    // Latched before the start, because SmLoadPage reads kSmInputSel from here.
    m_sm_latched = v & (kSmReset | kSmInputSel);
    if (v & kSmReset)
        return;
    const std::uint32_t start = v & (kSmStartProgram | kSmStartCompare);
    if (!start)
        return;
    // A start during a run is dropped and counted; the run goes on.
    if (SmRunning()) {
        ++m_count.sm_busy_starts;
        return;
    }
    SmStart(start);
}

// Takes a copy of the settings, the address words and the page, so later writes to these do not
// reach the run. kSmBusyWait is the exception: it is read when a phase needs it. Example: a
// kSmCount of 0x431 gives nab = 1, confirm, interleaved if it is a program, and two bytes per
// element.
void Board::SmStart(std::uint32_t start)
{
    SmRunState& r = m_run;
    r = SmRunState();
    const std::uint32_t cfg = Reg32(bm::kSmCount);
    r.program = (start & kSmStartProgram) != 0;
    r.nab = std::min<int>(cfg & 7, 5);
    r.confirm = (cfg & 0x10) != 0;
    r.interleaved = r.program && (cfg & 0x20);
    r.bpw = (cfg & 0x400) ? 2 : 1;
    const std::uint32_t sa = Reg32(bm::kSmStartAddr);
    r.cycles = sa & 0xFFFF;
    const bool second = (sa & 0x20000000) != 0;
    r.addr_at = second ? 0x20 : 0;
    // Each 32-bit word holds one address cycle for the four DUTs, DUT k from bit 8k up: 0x44332211
    // sends 0x11 to DUT 0 and 0x33 to DUT 2.
    for (int j = 0; j < 5; ++j)
        r.words[j] = GetBE(&m_bram2[r.addr_at + 4 * j], 4);
    r.drives = SmDrivesBus();
    // The run compares on the data lines it drives; the status check uses
    // the compare value and mask in force when it starts.
    r.data_lines = Reg32(bm::kSmDataMask) & (r.bpw == 2 ? 0xFFFFu : 0xFFu);
    r.status_value = Reg16(bm::kCmpData);
    r.status_mask = Reg16(bm::kCmpMask);
    for (int k = 0; k < 4; ++k) {
        if (!OnBus(k))
            continue;
        // Set even when no device is driven. Such a DUT, having no dies, is later judged by
        // floating lines, which read as ones.
        r.on_bus = static_cast<std::uint8_t>(r.on_bus | 1u << k);
        if (m_dut[k] && r.drives)
            r.dies[k] = CeDies(k);
    }
    SmLoadPage(second);
    m_sm_timeouts = 0;
    m_sm_compq = 0;
    m_sm_biterr = 0;
    r.t0 = now();
    if (r.program) {
        ++m_count.sm_program_runs;
        r.phase = SmPhase::Program;
        // One setup cycle, nab address cycles and the data cycles come before the confirm: nab = 5
        // and 2112 cycles put it 2118 cycles after t0.
        r.at = r.t0 + (1 + r.nab + r.cycles) * m_cfg.timing.sm_cycle_ns;  // PROGRAM CONFIRM
    } else {
        ++m_count.sm_compare_runs;
        SmBeginRead(r.t0);
    }
}

void Board::SmLoadPage(bool second)
{
    // The page starts out as 0xFF and is overwritten by as much as the source supplies, so a
    // source error leaves ones throughout and a RAM that ends early leaves them at the end.
    SmRunState& r = m_run;
    m_page.assign(std::size_t(r.cycles) * r.bpw, 0xFF);
    r.page_len = static_cast<std::uint32_t>(m_page.size());
    const bool buffers = (m_sm_latched & kSmInputSel) != 0;
    const bool muxed = (m_ms_ctrl >> 30) == 2;
    // The block RAM is the state machine's only through the multiplexer,
    // and an accelerated FPGA has no page RAM to stream from: such a run
    // reads the floating lines of a RAM it cannot reach.
    if (!muxed || (!buffers && !IsSb())) {
        ++m_count.sm_source_errors;
        return;
    }
    if (IsSb()) {
        // The page RAM holds both page buffers; from the buffers a run stops
        // at the end of the RAM, from the stream it wraps round the ring.
        LoaderSettle();
        // kSmBramAddr counts elements, so base is made a byte offset here. From the buffers a base
        // past the RAM gives len = 0.
        const std::uint32_t base = Reg32(bm::kSmBramAddr) * static_cast<std::uint32_t>(r.bpw);
        r.page_ram = &m_sbram;
        r.page_at = base % bm::kSbRamSize;
        const std::size_t len =
            buffers ? std::min<std::size_t>(m_page.size(), base < bm::kSbRamSize ? bm::kSbRamSize - base : 0)
                    : m_page.size();
        for (std::size_t i = 0; i < len;) {
            // Copies up to the ring's end, then goes on from 0: 2048 bytes starting 512 before the
            // end take two passes, 512 and 1536.
            const std::size_t at = (r.page_at + i) % bm::kSbRamSize;
            const std::size_t n = std::min(len - i, bm::kSbRamSize - at);
            std::memcpy(m_page.data() + i, m_sbram.data() + at, n);
            i += n;
        }
        return;
    }
    std::vector<std::uint8_t>& ram = second && m_cfg.fpga_revision >= 4 ? m_bram3 : m_bram;
    r.page_ram = &ram;
    r.page_at = second && m_cfg.fpga_revision < 4 ? 0x1000 : 0;
    std::memcpy(m_page.data(), ram.data() + r.page_at, std::min<std::size_t>(ram.size() - r.page_at, m_page.size()));
}

// One long delay can pass several phases, so it loops: each step does its work at the time planned
// for it in m_run.at, not at now(), and sets the next phase and time. Time-outs are published only
// on End, when the busy bit goes away. sm_hang stops progress and leaves the run busy.
void Board::SmAdvance()
{
    while (SmRunning() && !sm_hang && now() >= m_run.at) {
        switch (m_run.phase) {
        case SmPhase::Program:
            SmProgramCycles();
            break;
        case SmPhase::StatusPoll:
            SmStatusPoll();
            break;
        case SmPhase::Status:
            SmStatusCheck();
            break;
        case SmPhase::ReadCommand:
            SmReadCommand();
            break;
        case SmPhase::ReadData:
            SmReadData();
            break;
        case SmPhase::End:
            m_run.phase = SmPhase::Done;
            m_sm_timeouts = m_run.timeouts;
            m_count.sm_busy_ns += m_run.at - m_run.t0;
            break;
        default:
            return;
        }
    }
}

// The run ends, and shows its result, at t.
void Board::SmFinish(std::uint64_t t)
{
    m_run.phase = SmPhase::End;
    m_run.at = t;
}

// PROGRAM SETUP, the address words, the page and PROGRAM CONFIRM.
void Board::SmProgramCycles()
{
    SmRunState& r = m_run;
    const std::uint64_t t_confirm = r.at;
    for (int k = 0; k < 4; ++k) {
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = r.dies[k];
        if (!dies)
            continue;
        // Phases are carried out late, so devices are given the time at which the cycle took
        // place. The 1 added keeps it nonzero for a run that starts at clock 0, since 0 is what
        // the phase sets when it is done.
        dev->SetEventTime(r.t0 + 1);
        dev->Command(dies, 0x80);
        for (int j = 0; j < r.nab; ++j)
            dev->Address(dies, static_cast<std::uint8_t>(r.words[j] >> (8 * k)));
        // Tries the block first for byte elements; if the device refuses it, or elements are
        // words, the data go in one cycle at a time, with the high byte of a word first in the
        // page.
        if (r.bpw == 2 || !dev->DataInBlock(dies, m_page.data(), r.cycles))
            for (std::uint32_t i = 0; i < r.cycles; ++i)
                dev->DataIn(dies, r.bpw == 2 ? static_cast<std::uint16_t>(m_page[2 * i] << 8 | m_page[2 * i + 1])
                                             : m_page[i]);
        dev->SetEventTime(t_confirm);
        dev->Command(dies, 0x10);
        dev->SetEventTime(0);
    }
    if (r.drives) {
        Count(m_sm, CycleKind::Command, 2);
        Count(m_sm, CycleKind::Address, static_cast<std::uint64_t>(r.nab));
        Count(m_sm, CycleKind::DataWrite, r.cycles);
    }
    r.poll = t_confirm + m_cfg.timing.sm_cycle_ns + BusyWaitNs();
    r.phase = SmPhase::StatusPoll;
    r.at = r.poll;
}

// READ STATUS, then polls until each DUT shows ready.
void Board::SmStatusPoll()
{
    SmRunState& r = m_run;
    const BoardTiming& tm = m_cfg.timing;
    const std::uint64_t limit = r.poll + tm.sm_ready_timeout_ns;
    std::uint64_t last = r.poll;
    for (int k = 0; k < 4; ++k) {
        if (!(r.on_bus >> k & 1))
            continue;
        r.status_at[k] = r.poll;
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = r.dies[k];
        if (!dies)
            continue;  // floating lines, read at the first poll
        dev->SetEventTime(r.poll);
        dev->Command(dies, 0x70);
        dev->SetEventTime(0);
        const std::uint64_t ready = dev->ReadyAt(dies);
        if (ready == kNever || ready > limit) {
            r.timeouts = static_cast<std::uint8_t>(r.timeouts | 1u << k);
            continue;
        }
        // Rounds up to the poll that first sees ready: poll = 1000, ready = 1250 and an interval
        // of 100 give (250 + 99) / 100 = 3 intervals, so 1300. A device ready before the first
        // poll keeps r.poll.
        if (ready > r.poll)
            r.status_at[k] = r.poll + (ready - r.poll + tm.sm_poll_interval_ns - 1) / tm.sm_poll_interval_ns *
                                          tm.sm_poll_interval_ns;
        last = std::max(last, r.status_at[k]);
    }
    if (r.drives)
        Count(m_sm, CycleKind::Command);
    r.phase = SmPhase::Status;
    r.at = last;
}

// The status of a DUT that is ready must equal the compare value in every
// bit the compare mask leaves in; a DUT whose status never does (a program
// failure) is polled until the time-out, like one that never gets ready.
void Board::SmStatusCheck()
{
    SmRunState& r = m_run;
    const BoardTiming& tm = m_cfg.timing;
    for (int k = 0; k < 4; ++k) {
        if (!(r.on_bus >> k & 1) || (r.timeouts >> k & 1))
            continue;
        std::uint16_t status = 0xFFFF;
        if (r.dies[k]) {
            NandDevice* dev = m_dut[k].get();
            dev->SetEventTime(r.status_at[k]);
            status = dev->DataOut(r.dies[k]);
            dev->SetEventTime(0);
        }
        // Mask bits set to 1 are left out: value 0x40 with mask 0xBE checks bits 0 and 6 of the
        // low byte, so status 0xE0 passes and 0xE1 fails.
        if ((status ^ r.status_value) & ~r.status_mask)
            r.timeouts = static_cast<std::uint8_t>(r.timeouts | 1u << k);
    }
    std::uint64_t end = r.at + tm.sm_cycle_ns;
    if (r.timeouts)
        end = std::max(end, r.poll + tm.sm_ready_timeout_ns);
    if (r.drives)
        Count(m_sm, CycleKind::StatusPoll, (end - r.poll) / tm.sm_poll_interval_ns + 1);
    // An interleaved program goes straight on to the read and compare without a new start.
    if (r.interleaved)
        SmBeginRead(end);
    else
        SmFinish(end);
}

void Board::SmBeginRead(std::uint64_t t)
{
    m_run.read_at = t;
    m_run.phase = SmPhase::ReadCommand;
    m_run.at = t + static_cast<std::uint64_t>(1 + m_run.nab + (m_run.confirm ? 1 : 0)) * m_cfg.timing.sm_cycle_ns;
}

// The read command and address to every DUT, then the wait until all are
// ready.
void Board::SmReadCommand()
{
    SmRunState& r = m_run;
    const BoardTiming& tm = m_cfg.timing;
    const std::uint64_t t_issue = r.at;
    const std::uint64_t poll = t_issue + BusyWaitNs();
    std::uint64_t ready_all = poll;
    bool any = false, timed_out = false;
    for (int k = 0; k < 4; ++k) {
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = r.dies[k];
        if (!dies || (r.timeouts >> k & 1))
            continue;
        dev->SetEventTime(r.read_at + 1);
        dev->Command(dies, 0x00);
        for (int j = 0; j < r.nab; ++j)
            dev->Address(dies, static_cast<std::uint8_t>(r.words[j] >> (8 * k)));
        if (r.confirm) {
            dev->SetEventTime(t_issue);
            dev->Command(dies, 0x30);
        }
        dev->SetEventTime(0);
        const std::uint64_t ready = dev->ReadyAt(dies);
        if (ready == kNever || ready > poll + tm.sm_ready_timeout_ns) {
            r.timeouts = static_cast<std::uint8_t>(r.timeouts | 1u << k);
            timed_out = true;
        } else {
            ready_all = std::max(ready_all, ready);
            any = true;
        }
    }
    // The DUTs are read in the same cycles, so data begin one cycle after the slowest is ready. A
    // time-out pushes that to the limit, and with no DUT to read it is the first poll.
    std::uint64_t t_data = any ? ready_all + tm.sm_cycle_ns : poll;
    if (timed_out)
        t_data = std::max(t_data, poll + tm.sm_ready_timeout_ns);
    if (r.drives) {
        Count(m_sm, CycleKind::Command, 1 + (r.confirm ? 1 : 0) + 2);  // READ, CONFIRM, STATUS, READ
        Count(m_sm, CycleKind::Address, static_cast<std::uint64_t>(r.nab));
        Count(m_sm, CycleKind::StatusPoll, (std::max(ready_all, poll) - poll) / tm.sm_poll_interval_ns + 1);
    }
    r.data_at = t_data;
    r.phase = SmPhase::ReadData;
    r.at = t_data + (r.drives && any ? r.cycles * tm.sm_cycle_ns : 0);
}

// The page read from every DUT in the same cycles, compared element by
// element with the run's page.
void Board::SmReadData()
{
    SmRunState& r = m_run;
    const std::uint32_t ones = r.bpw == 2 ? 0xFFFF : 0xFF;
    m_nibbles.assign(r.cycles, 0);
    std::uint32_t errs[4] = {};
    std::uint32_t compq = 0;
    bool any_record = false, any_read = false;
    for (int k = 0; k < 4; ++k) {
        // A timed-out DUT is not compared, so its compq bit and error count stay 0; the time-out
        // bit is what reports it.
        if (!(r.on_bus >> k & 1) || (r.timeouts >> k & 1))
            continue;
        NandDevice* dev = m_dut[k].get();
        const std::uint32_t dies = r.dies[k];
        if (dies) {
            any_read = true;
            dev->SetEventTime(r.data_at);
            dev->Command(dies, 0x70);
            dev->Command(dies, 0x00);
        }
        const auto count = [&](std::uint32_t i, std::uint32_t got, std::uint32_t expect) {
            // Example: got 0xF0, expected 0xFF on DUT 1 is n = 4, so errs[1] grows by 4, compq
            // gets 0x2 and the element's nibbles 0x0040. The nibble stops at 15 while errs keeps
            // the full count.
            const int n = Popcount((got ^ expect) & r.data_lines);
            if (!n)
                return;
            errs[k] += static_cast<std::uint32_t>(n);
            compq |= 1u << k;
            m_nibbles[i] = static_cast<std::uint16_t>(m_nibbles[i] | std::min(n, 15) << (4 * k));
            any_record = true;
        };
        const std::uint8_t* got = dies && r.bpw == 1 ? dev->DataOutBlock(dies, r.cycles) : nullptr;
        if (got) {
            // The page as the device output it, eight bytes at a time.
            const std::uint8_t* want = m_page.data();
            std::uint32_t i = 0;
            for (; i + 8 <= r.cycles; i += 8)
                if (Load64(got + i) != Load64(want + i))
                    for (std::uint32_t j = i; j < i + 8; ++j)
                        count(j, got[j], want[j]);
            for (; i < r.cycles; ++i)
                count(i, got[i], want[i]);
        } else {
            for (std::uint32_t i = 0; i < r.cycles; ++i) {
                const std::uint32_t expect = r.bpw == 2 ? (m_page[2 * i] << 8 | m_page[2 * i + 1]) : m_page[i];
                count(i, dies ? dev->DataOut(dies) : ones, expect);
            }
        }
        if (dies)
            dev->SetEventTime(0);
    }
    if (r.drives && any_read)
        Count(m_sm, CycleKind::DataRead, r.cycles);

    m_sm_compq = compq;
    m_sm_biterr = 0;
    // The error counts are clipped, not wrapped. Errors of 3 on DUT 0 and 20 on DUT 2 give
    // 0x00140003 with eight bits each and 0x0F03 with four.
    for (int k = 0; k < 4; ++k) {
        if (HasErrRecords())
            m_sm_biterr |= std::min<std::uint32_t>(errs[k], 0xFF) << (8 * k);
        else
            m_sm_biterr |= std::min<std::uint32_t>(errs[k], 0xF) << (4 * k);
    }
    if (HasErrRecords()) {
        // Cleared first, so a zero word ends the list unless it is full. Element 5 with nibbles
        // 0x0040 becomes the record 0x00050040; differing elements past kErrRecordCount are not
        // recorded.
        std::fill(m_errrec.begin(), m_errrec.end(), 0);
        std::uint32_t rec = 0;
        for (std::uint32_t i = 0; any_record && i < r.cycles && rec < bm::kErrRecordCount; ++i)
            if (m_nibbles[i])
                PutBE(&m_errrec[4 * rec++], 4, i << 16 | m_nibbles[i]);
    }
    SmFinish(r.at);
}

bool Board::SmDrivesBus() const
{
    // A run reaches the devices only when the switch masks hand the data
    // lines and the ALE and CLE pins to the state machine.
    const std::uint32_t addr_mask = Reg32(bm::kSmAddrMask);
    return Reg32(bm::kSmDataMask) != 0 && (addr_mask >> (m_cfg.ale_pin - 160) & 1) &&
           (addr_mask >> (m_cfg.cle_pin - 160) & 1);
}

std::uint64_t Board::BusyWaitNs() const
{
    // The register counts in steps of 1/48 microsecond: 96 gives 96 * 1000 / 48 = 2000 ns. The
    // 64-bit product cannot overflow.
    return HasBusyWait() ? std::uint64_t(Reg32(bm::kSmBusyWait)) * 1000 / 48 : 0;
}

// A CPU cycle on the NAND bus while a run drives it.
void Board::SmBusCycle()
{
    if (SmRunning() && m_run.drives)
        ++m_count.sm_bus_conflicts;
}

// A CPU write into the block RAM the run in progress reads.
void Board::SmRamWrite(const std::vector<std::uint8_t>* ram, std::uint32_t off, int width)
{
    if (!SmRunning())
        return;
    const SmRunState& r = m_run;
    const std::uint32_t size = static_cast<std::uint32_t>(ram->size());
    const auto hits = [&](std::uint32_t at, std::uint32_t len) {
        // The distance from at is taken round the RAM, so a page that wraps is caught: size
        // 0x2000, at 0x1F00 and off 0x100 give 0x200, inside a len of 0x840.
        for (int i = 0; i < width; ++i)
            if ((off + static_cast<std::uint32_t>(i) + size - at) % size < len)
                return true;
        return false;
    };
    // 20 is the five address words. The run works on copies, so the write does not alter it and is
    // only counted.
    if ((ram == &m_bram2 && hits(r.addr_at, 20)) || (ram == r.page_ram && hits(r.page_at, r.page_len)))
        ++m_count.sm_buffer_conflicts;
}

// --- Mass-storage loader ----------------------------------------------------

void Board::LoaderSettle()
{
    // Does nothing until the load's end has passed, then publishes its error flags and bytes
    // together. A board without page RAM gets the flags only.
    if (!m_ms_has_pending || now() < m_ms_end)
        return;
    m_ms_has_pending = false;
    m_ms_errors = m_ms_pending_errors;
    if (m_sbram.empty())
        return;
    // The loaded bytes land in order from the load's write address: without
    // wrap up to the ring's end, with wrap round the ring (a load longer
    // than the ring overwrites its own first bytes).
    const bool wrap = m_ms_ctrl & kMsWrap;
    const std::uint8_t* src = m_ms_pending.data();
    std::size_t left = m_ms_pending.size();
    std::uint32_t at = m_ms_pending_at;
    if (!wrap)
        left = at < bm::kSbRamSize ? std::min<std::size_t>(left, bm::kSbRamSize - at) : 0;
    while (left) {
        at %= bm::kSbRamSize;
        const std::size_t n = std::min<std::size_t>(left, bm::kSbRamSize - at);
        std::memcpy(&m_sbram[at], src, n);
        src += n;
        left -= n;
        at += static_cast<std::uint32_t>(n);
    }
}

std::uint32_t Board::MsStatus()
{
    LoaderSettle();
    std::uint32_t v = (m_ms_ctrl & kMsKept) | m_ms_errors;
    if (now() < m_ms_end)
        v |= kMsBusy;
    if (m_ms_wp >= kRingHalf)
        v |= kMsHalf;
    return v;
}

void Board::MsWrite(std::uint32_t v)
{
    LoaderSettle();
    const bool busy = now() < m_ms_end;
    m_ms_ctrl = v & kMsKept;
    const std::uint32_t half = (v & kMsHalf) ? 1 : 0;
    // Only a change of half moves the position, to the start of the other half; writing the half
    // it is already in keeps a position inside it. A running load blocks the move.
    if (!busy && half != (m_ms_wp >= kRingHalf ? 1u : 0u))
        m_ms_wp = half * kRingHalf;
    if (!(v & kMsStart))
        return;
    if (busy) {
        ++m_count.loader_busy_starts;
        return;
    }
    // A field value of 3 loads 4 * 512 = 2048 bytes; the largest, 63, loads 32768.
    const std::uint32_t bytes = (((v >> 24) & 0x3F) + 1) * 512;
    m_ms_pending.assign(bytes, 0xFF);
    // The stream is read at the start but the bytes stay out of sight in m_ms_pending until the
    // end. A short read flags 0x1000 and counts as a full-length load, and with no stream_read the
    // whole load is 0xFF.
    const std::size_t got = stream_read ? stream_read(m_ms_pending.data(), bytes) : 0;
    m_ms_pending_errors = loader_error_flags | (got < bytes ? 0x1000u : 0u);
    loader_error_flags = 0;
    const bool wrap = m_ms_ctrl & kMsWrap;
    if (!wrap && m_ms_wp + bytes > bm::kSbRamSize)
        m_ms_pending_errors |= 0x2000;
    m_ms_pending_at = m_ms_wp;
    // The position moves on at the start, so the half bit in the status may change while the load
    // is busy; m_ms_pending_at keeps where the bytes go.
    m_ms_wp = wrap ? (m_ms_wp + bytes) % bm::kSbRamSize : std::min(m_ms_wp + bytes, bm::kSbRamSize);
    const std::uint64_t dur = std::uint64_t(bytes) * 1000000000ull / m_cfg.timing.loader_bytes_per_s;
    m_ms_errors = 0;
    m_ms_end = now() + dur;
    m_ms_has_pending = true;
    ++m_count.loads;
    m_count.loaded_bytes += bytes;
    m_count.loader_busy_ns += dur;
}

// Puts 0x2000 bytes of the stream straight into the RAM, at 0x2000 or 0 depending on the half the
// write position is in. It costs no time, counts no load and leaves the position alone.
void Board::PrimeRing()
{
    LoaderSettle();
    if (m_sbram.empty() || !stream_read)
        return;
    constexpr std::uint32_t kAhead = 0x2000;
    std::vector<std::uint8_t> ahead(kAhead, 0xFF);
    stream_read(ahead.data(), kAhead);
    const std::uint32_t at = m_ms_wp >= kRingHalf ? kAhead : 0;
    std::copy(ahead.begin(), ahead.end(), m_sbram.begin() + at);
}

// --- Bus access -------------------------------------------------------------

std::uint32_t Board::BusRead(platform::BusAddr addr, int width)
{
    const std::uint32_t ones = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    // Time first, then the run: the access sees the board as it is when the access ends.
    Charge(m_cfg.timing.cpu_access_ns);
    SmAdvance();
    // The register the driver polls most, first.
    if (addr == bm::kSmCtrl && width == 4 && HasSm())
        return SmStatus();
    if (In(addr, bm::kTickCounter, 2)) {
        // A 16-bit register: its value sits in the upper half of the word.
        const std::uint32_t tick = static_cast<std::uint32_t>((now() / m_cfg.timing.tick_ns) & 0xFFFF);
        return Sub(tick << 16, bm::kTickCounter, addr, width);
    }
    if (In(addr, bm::kCpldBase, 0x100)) {
        const std::uint32_t reg = addr & ~3u;
        if (reg == bm::kMsCtrl)
            return Sub(MsStatus(), reg, addr, width);
        return GetBE(&m_cpld[addr - bm::kCpldBase], width);
    }
    if (In(addr, bm::kSbRamWindow, bm::kSbRamSize)) {
        if (m_sbram.empty())
            return ones;
        LoaderSettle();
        return GetBE(&m_sbram[addr - bm::kSbRamWindow], width);
    }
    const std::uint32_t off = addr - bm::kWindow;
    if (off < kRegPage) {
        if (addr == bm::kGangPort)
            return GangRead();
        if (addr == bm::kSinglePort)
            return SingleRead();
        if ((addr & ~1u) == bm::kModeCtrl) {
            // The pin-presence bits are the adapter's, whatever was written.
            const std::uint32_t v = (Reg16(bm::kModeCtrl) & ~0x807Cu) | (m_cfg.dut_pins_present & 0x807Cu);
            return Sub(v << 16, bm::kModeCtrl, addr, width);
        }
        const std::uint32_t reg = addr & ~3u;
        // Type 0xF110 at revision 6 reads as 0x0600F110.
        if (reg == bm::kFpgaVersion)
            return Sub(m_cfg.fpga_type | std::uint32_t(m_cfg.fpga_revision) << 24, reg, addr, width);
        if (HasSm()) {
            switch (reg) {
            case bm::kSmCtrl:
                return Sub(SmStatus(), reg, addr, width);
            case bm::kSmCompQ:
                return Sub(m_sm_compq | sm_compq_extra, reg, addr, width);
            case bm::kSmBitErr:
                return Sub(m_sm_biterr, reg, addr, width);
            case bm::kSmBusyWait:
                return HasBusyWait() ? RegGet(addr, width) : 0;
            case bm::kMsBramAddr:
                LoaderSettle();
                // The position is shown doubled with bits 0 and 2 set: 0x100 reads as 0x205.
                return Sub(m_ms_wp * 2 | 0x5, reg, addr, width);
            default:
                break;
            }
        }
        return RegGet(addr, width);
    }
    if (std::vector<std::uint8_t>* ram = Ram(addr, width)) {
        std::uint32_t v = GetBE(&(*ram)[RamOffset(addr)], width);
        if (ram == &m_bram)
            v &= ~Sub(bram_stuck_low, addr & ~3u, addr, width);
        return v;
    }
    return ones;
}

// Stores to kSmCtrl on a state machine board and to kMsCtrl go to SmWrite and MsWrite as a merged
// full word and do not reach m_regs or m_cpld, so the backing bytes do not follow them.
void Board::BusWrite(platform::BusAddr addr, int width, std::uint32_t value)
{
    Charge(m_cfg.timing.cpu_access_ns);
    SmAdvance();
    if (In(addr, bm::kTickCounter, 2))
        return;
    if (In(addr, bm::kCpldBase, 0x100)) {
        const std::uint32_t reg = addr & ~3u;
        // Busy and error bits are cleared out of the status before the merge, so a partial store
        // does not feed them back as if written.
        if (reg == bm::kMsCtrl)
            return MsWrite(Merge(MsStatus() & ~(kMsBusy | 0x3800u), reg, addr, width, value));
        PutBE(&m_cpld[addr - bm::kCpldBase], width, value);
        return;
    }
    if (In(addr, bm::kSbRamWindow, bm::kSbRamSize)) {
        if (m_sbram.empty())
            return;
        LoaderSettle();
        PutBE(&m_sbram[addr - bm::kSbRamWindow], width, value);
        return;
    }
    const std::uint32_t off = addr - bm::kWindow;
    if (off < kRegPage) {
        if (addr == bm::kGangPort)
            return GangWrite(static_cast<std::uint16_t>(value));
        if (addr == bm::kSinglePort)
            return;
        const std::uint32_t reg = addr & ~3u;
        if (reg == bm::kFpgaVersion)
            return;
        if (HasSm()) {
            switch (reg) {
            case bm::kSmCtrl:
                return SmWrite(Merge(m_sm_latched, reg, addr, width, value));
            case bm::kSmCompQ:
            case bm::kSmBitErr:
                return;
            case bm::kSmDataMask:
            case bm::kSmAddrMask:
            case bm::kSmPinMask:
                // Taking a run's signals away while it owns the bus.
                if (SmRunning() && RegGet(addr, width) != value)
                    ++m_count.sm_bus_conflicts;
                break;
            case bm::kSmBusyWait:
                if (HasBusyWait())
                    RegPut(addr, width, value);
                return;
            case bm::kMsBramAddr: {
                LoaderSettle();
                if (now() < m_ms_end) {
                    ++m_count.loader_busy_starts;
                    return;
                }
                const std::uint32_t v = Merge(m_ms_wp * 2, reg, addr, width, value);
                m_ms_wp = (v / 2) % bm::kSbRamSize;
                return;
            }
            default:
                break;
            }
        }
        RegPut(addr, width, value);
        if (In(addr, bm::kFpgaCtrl, 4) || In(addr, bm::kNandMode, 2) || In(addr, bm::kSocket, 2))
            m_ce_valid = false;
        return;
    }
    if (std::vector<std::uint8_t>* ram = Ram(addr, width)) {
        SmRamWrite(ram, RamOffset(addr), width);
        PutBE(&(*ram)[RamOffset(addr)], width, value);
    }
}

// A poll of the state machine's or the loader's status reads the same
// value until the next phase of the run or the end of the load: the reads
// before it are charged in one step.
std::uint32_t Board::BusPoll(platform::BusAddr addr, int width, std::uint32_t mask, std::uint32_t want,
                             std::uint32_t max_reads)
{
    const std::uint32_t reg = addr & ~3u;
    if (!((HasSm() && reg == bm::kSmCtrl) || reg == bm::kMsCtrl))
        return BusHandler::BusPoll(addr, width, mask, want, max_reads);
    std::uint32_t v = 0;
    for (std::uint32_t n = 0; n < max_reads;) {
        // One real read, which carries out due phases, then the quiet ones in a step. With
        // QuietAccesses = 2, n goes from 1 to 3 and the next real read meets the event. With
        // nothing pending the remaining reads are charged at once, as the value cannot change any
        // more.
        v = BusRead(addr, width);
        ++n;
        if ((v & mask) == want)
            break;
        const std::uint64_t quiet = std::min<std::uint64_t>(max_reads - n, QuietAccesses());
        ChargeAccesses(quiet);
        n += static_cast<std::uint32_t>(quiet);
    }
    return v;
}

// A block write into one RAM: the words written between two changes of
// the board in one step, each checked against the run in progress.
void Board::BusWriteBlock(platform::BusAddr addr, const std::uint32_t* words, std::size_t n)
{
    std::vector<std::uint8_t>* ram = n ? Ram(addr, 4) : nullptr;
    const std::uint32_t off = ram ? RamOffset(addr) : 0;
    // First and last word must lie in the same RAM and the block must fit it; otherwise the words
    // go one by one through BusWrite, which decodes each address.
    if (!ram || Ram(addr + 4 * static_cast<std::uint32_t>(n - 1), 4) != ram || off + 4 * n > ram->size())
        return BusHandler::BusWriteBlock(addr, words, n);
    for (std::size_t i = 0; i < n;) {
        BusWrite(addr + 4 * static_cast<std::uint32_t>(i), 4, words[i]);
        ++i;
        const std::size_t quiet = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, QuietAccesses()));
        ChargeAccesses(quiet);
        for (const std::size_t end = i + quiet; i < end; ++i) {
            const std::uint32_t at = off + 4 * static_cast<std::uint32_t>(i);
            SmRamWrite(ram, at, 4);
            PutBE(&(*ram)[at], 4, words[i]);
        }
    }
}

void Board::BusReadRun(platform::BusAddr addr, int width, platform::RunBuffer values, std::size_t n)
{
    if (addr != bm::kSinglePort || width != 2)
        return BusHandler::BusReadRun(addr, width, values, n);
    for (std::size_t i = 0; i < n;) {
        values.set(i, BusRead(addr, width));
        ++i;
        const auto quiet = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, QuietAccesses()));
        i += SingleReadBlock(values, i, quiet);
    }
}

void Board::BusWriteRun(platform::BusAddr addr, int width, platform::RunValues values, std::size_t n)
{
    if (addr != bm::kGangPort || width != 2)
        return BusHandler::BusWriteRun(addr, width, values, n);
    for (std::size_t i = 0; i < n;) {
        BusWrite(addr, width, values[i]);
        ++i;
        const auto quiet = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, QuietAccesses()));
        i += GangWriteBlock(values.bytes ? values.bytes + i : nullptr, quiet);
    }
}

std::size_t Board::BusCompareRun(platform::BusAddr store, platform::BusAddr load, int width, platform::RunValues values,
                                 std::size_t n, std::uint32_t* last)
{
    if (store != bm::kCmpData || load != bm::kGangPort || width != 2)
        return BusHandler::BusCompareRun(store, load, width, values, n, last);
    *last = 0;
    for (std::size_t i = 0; i < n;) {
        BusWrite(store, width, values[i]);
        ++i;
        if ((*last = BusRead(load, width)) != 0)
            return i;
        // Two accesses a pair.
        const auto quiet = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, QuietAccesses() / 2));
        std::uint16_t r = 0;
        i += GangCompareBlock(values.bytes ? values.bytes + i : nullptr, quiet, &r);
        if ((*last = r) != 0)
            return i;
    }
    return n;
}

// Null when the offset hits no RAM, when the RAM is not fitted (its vector is empty) or when the
// access runs past its end. For the page RAM a finished load is settled first, so callers see its
// bytes.
std::vector<std::uint8_t>* Board::Ram(std::uint32_t addr, int width)
{
    const std::uint32_t off = addr - bm::kWindow;
    std::vector<std::uint8_t>* r = nullptr;
    if (In(off, 0x10000, bm::kBramSize))
        r = &m_bram;
    else if (In(off, 0x12000, bm::kBramSize))
        r = &m_bram2;
    else if (In(off, 0x14000, bm::kBramSize))
        r = &m_bram3;
    else if (In(off, 0x16000, 4 * bm::kErrRecordCount))
        r = &m_errrec;
    else if (In(off, 0x18000, bm::kSbRamSize))
        r = &m_sbram;
    if (r && RamOffset(addr) + width <= r->size()) {
        if (r == &m_sbram)
            LoaderSettle();
        return r;
    }
    return nullptr;
}

// Below 0x18000 the RAMs sit 0x2000 apart, so the low 13 bits are the offset: 0x12040 gives 0x40.
// From 0x18000 on, the page RAM's offset is counted from there.
std::uint32_t Board::RamOffset(std::uint32_t addr)
{
    const std::uint32_t off = addr - bm::kWindow;
    if (off >= 0x18000)
        return off - 0x18000;
    return off & 0x1FFF;
}

}  // namespace sim
