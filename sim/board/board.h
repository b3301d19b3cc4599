// The programmer's controller board as the CPU sees it over the bus: the
// NAND-controller FPGA (gang port, per-DUT registers, pins, state machine,
// block RAM, error-record RAM), the CPLD with the mass-storage loader and
// the Super-Boost page RAM, and the board tick counter.  Four sockets, each
// with a NAND device or empty.  (The MPC8xx memory controller that decodes
// the FPGA's chip select is set up by the simulated host.)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/regs.h"
#include "sim/board/board_map.h"
#include "sim/board/nand_device.h"

namespace sim {

struct BoardTiming {
    std::uint64_t cpu_access_ns = 100;        // one CPU access to an FPGA/CPLD register or RAM
    std::uint64_t cpu_status_poll_ns = 1000;  // a CPU gang read of a device's status
    // One pass of the CPU's counted delay loops (platform::CpuSpin): an
    // MPC8xx at 50 MHz takes about five clocks for a pass of the volatile
    // counter loop.
    std::uint64_t cpu_spin_pass_ns = 100;
    std::uint64_t sm_cycle_ns = 25;               // one bus cycle driven by the state machine
    std::uint64_t sm_poll_interval_ns = 1000;     // the state machine's status polls
    std::uint64_t sm_ready_timeout_ns = 5000000;  // then the DUT counts as timed out
    std::uint64_t tick_ns = 1000;                 // board tick counter period
    std::uint64_t loader_bytes_per_s = 40000000;
};

struct BoardConfig {
    std::uint16_t fpga_type = 0xF111;
    std::uint8_t fpga_revision = 6;
    // Adapter wiring: the address-line pins carrying ALE and CLE, and the
    // CE pin of each die (die 0 follows the legacy CE bits in legacy mode).
    int ale_pin = 165;                   // PIN_A5
    int cle_pin = 164;                   // PIN_A4
    std::vector<int> die_ce_pins = {8};  // PIN_CE, further dies on host pins
    std::uint16_t dut_pins_present = 0;  // mode-control bits 2-6, 15
    BoardTiming timing;
};

enum class CycleKind { Command, Address, DataWrite, DataRead, StatusPoll };

struct BusCycleCounts {
    std::uint64_t command = 0, address = 0, data_write = 0, data_read = 0, status_poll = 0;
    std::uint64_t total() const { return command + address + data_write + data_read + status_poll; }
};

class Board : public platform::BusHandler {
public:
    explicit Board(const BoardConfig& cfg = BoardConfig());
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const BoardConfig& config() const { return m_cfg; }
    BoardTiming& timing() { return m_cfg.timing; }

    // Sockets, indexed by DUT index 0..3 (DUT 1..4).
    void Insert(int dut, std::unique_ptr<NandDevice> dev);
    NandDevice* device(int dut) const { return m_dut[dut].get(); }
    // Active DUTs (socket register bits 12-15), as the host sets them.
    void SetActiveDuts(std::uint16_t mask);
    std::uint16_t ActiveDuts() const;
    // Levels of the host's programmer pins (0 low, 1 high; all high at start).
    void SetHostPin(int pin, int level);

    // The host's mass-storage stream, read by the loader: copies up to n
    // bytes from the stream's position on and answers how many.
    std::function<std::size_t(std::uint8_t* dst, std::size_t n)> stream_read;

    // Faults of the board itself.
    bool sm_hang = false;                  // the state machine never finishes a run
    std::uint32_t loader_error_flags = 0;  // raised by the next load (0x800/0x1000/0x2000)
    std::uint32_t bram_stuck_low = 0;      // bits of page buffer 1 that always read 0
    std::uint32_t sm_compq_extra = 0;      // ORed into the compare-result register

    // Bus cycles seen by the devices, driven by the CPU or by the state machine.
    const BusCycleCounts& cpu_cycles() const { return m_cpu; }
    const BusCycleCounts& sm_cycles() const { return m_sm; }
    struct Counters {
        std::uint64_t cpu_accesses = 0;
        std::uint64_t sm_program_runs = 0, sm_compare_runs = 0, sm_busy_starts = 0;
        std::uint64_t loads = 0, loaded_bytes = 0, loader_busy_starts = 0;
        std::uint64_t sm_busy_ns = 0, loader_busy_ns = 0;
        // Accesses the hardware would not survive: a CPU bus cycle or a
        // change of the switch masks while a run owns the bus, a CPU write
        // into the page buffer or address words of the run in progress, a
        // run started without the block RAM switched to the state machine
        // or with an input selection that has no data behind it.
        std::uint64_t sm_bus_conflicts = 0, sm_buffer_conflicts = 0, sm_source_errors = 0;
    };
    const Counters& counters() const { return m_count; }
    // Every access above that the hardware would not survive, with starts
    // refused because the state machine or the loader was busy.
    std::uint64_t ModelErrors() const
    {
        return m_count.sm_busy_starts + m_count.loader_busy_starts + m_count.sm_bus_conflicts +
               m_count.sm_buffer_conflicts + m_count.sm_source_errors;
    }
    void ResetCounters();
    // The loader's read-ahead when the host has positioned the stream: the
    // next 0x2000 bytes of the stream land at the start of the ring half
    // being filled (offset 0 or 0x2000), where a Super-Boost pass expects
    // them.
    void PrimeRing();

    // Raw views for tests (no bus access, no time).
    std::uint32_t PeekReg(std::uint32_t addr) const;
    std::vector<std::uint8_t> SbRam() const { return m_sbram; }

    // BusHandler.
    std::uint32_t BusRead(platform::BusAddr addr, int width) override;
    void BusWrite(platform::BusAddr addr, int width, std::uint32_t value) override;
    std::uint32_t BusPoll(platform::BusAddr addr, int width, std::uint32_t mask, std::uint32_t want,
                          std::uint32_t max_reads) override;
    void BusWriteBlock(platform::BusAddr addr, const std::uint32_t* words, std::size_t n) override;
    void BusReadRun(platform::BusAddr addr, int width, platform::RunBuffer values, std::size_t n) override;
    void BusWriteRun(platform::BusAddr addr, int width, platform::RunValues values, std::size_t n) override;
    std::size_t BusCompareRun(platform::BusAddr store, platform::BusAddr load, int width, platform::RunValues values,
                              std::size_t n, std::uint32_t* last) override;

private:
    bool HasSm() const;
    bool IsSb() const;
    bool HasErrRecords() const;
    bool HasBusyWait() const;
    std::uint32_t CeDies(int dut);  // dies of DUT with CE low; 0 = not on the bus
    std::uint32_t ComputeCeDies(int dut) const;
    bool OnBus(int dut) const;
    int BusWidth() const;

    void GangWrite(std::uint16_t value);
    std::uint16_t GangRead();
    std::uint16_t SingleRead();
    // Up to n further data cycles of a run in one step, while every device
    // on the bus can take or output them as a block: the cycles done (0:
    // none, the next one goes the single way).
    std::size_t SingleReadBlock(platform::RunBuffer values, std::size_t at, std::size_t n);
    std::size_t GangWriteBlock(const std::uint8_t* bytes, std::size_t n);
    std::size_t GangCompareBlock(const std::uint8_t* bytes, std::size_t n, std::uint16_t* result);
    // A CPU bus cycle on the NAND bus for each of n cycles of a block.
    void BlockCycles(CycleKind kind, std::size_t n);

    void SmWrite(std::uint32_t value);
    std::uint32_t SmStatus();
    void SmStart(std::uint32_t start_bits);
    void SmLoadPage(bool second);
    void SmAdvance();
    void SmStep();
    void SmProgramCycles();
    void SmStatusPoll();
    void SmStatusCheck();
    void SmBeginRead(std::uint64_t t);
    void SmReadCommand();
    void SmReadData();
    void SmFinish(std::uint64_t t);
    bool SmRunning() const;
    void SmBusCycle();
    void SmRamWrite(const std::vector<std::uint8_t>* ram, std::uint32_t off, int width);
    bool SmDrivesBus() const;
    std::uint64_t BusyWaitNs() const;
    std::vector<std::uint8_t>* Ram(std::uint32_t addr, int width);
    static std::uint32_t RamOffset(std::uint32_t addr);

    void MsWrite(std::uint32_t value);
    std::uint32_t MsStatus();
    void LoaderSettle();

    std::uint32_t RegGet(std::uint32_t addr, int width) const;
    void RegPut(std::uint32_t addr, int width, std::uint32_t v);
    std::uint32_t Reg32(std::uint32_t addr) const { return RegGet(addr, 4); }
    std::uint16_t Reg16(std::uint32_t addr) const { return static_cast<std::uint16_t>(RegGet(addr, 2)); }

    void Count(BusCycleCounts& c, CycleKind k, std::uint64_t n = 1);
    void Charge(std::uint64_t ns);
    // CPU accesses from now on that see the board as it is: those before
    // the next state-machine phase or the end of a load.
    std::uint64_t QuietAccesses() const;
    void ChargeAccesses(std::uint64_t n);

    BoardConfig m_cfg;
    std::array<std::unique_ptr<NandDevice>, 4> m_dut;
    std::shared_ptr<PagePool> m_pages = std::make_shared<PagePool>();
    std::vector<std::uint8_t> m_regs;  // FPGA register page W .. W + 0x300, big-endian
    std::vector<std::uint8_t> m_bram, m_bram2, m_bram3, m_errrec, m_sbram;
    std::vector<std::uint8_t> m_cpld;  // CPLD register page
    std::vector<std::pair<int, int>> m_host_pins;
    std::uint32_t m_ce[4] = {};  // CeDies, kept until a chip enable can change
    bool m_ce_valid = false;

    // State machine: one run at a time.  A run's device cycles happen in
    // phases as the clock passes them, so the devices see them at their own
    // times and a CPU bus cycle in between is a conflict.
    enum class SmPhase { None, Program, StatusPoll, Status, ReadCommand, ReadData, End, Done };
    struct SmRunState {
        SmPhase phase = SmPhase::None;
        std::uint64_t at = 0;  // when the current phase's cycles end
        bool program = false, interleaved = false, drives = false, confirm = false;
        int nab = 0, bpw = 1;
        std::uint32_t cycles = 0;
        std::uint32_t words[5] = {};
        std::uint32_t dies[4] = {};                       // chip enables at the start; 0 = not reached
        std::uint8_t on_bus = 0;                          // DUTs whose lines the run reads
        std::uint8_t timeouts = 0;                        // DUTs given up on (status never matched)
        std::uint16_t status_value = 0, status_mask = 0;  // status compare, taken at the start
        std::uint32_t data_lines = 0;                     // data lines compared: those the run drives
        std::uint64_t t0 = 0, poll = 0, read_at = 0, data_at = 0;
        std::uint64_t status_at[4] = {};  // first poll that saw each DUT ready
        // The block RAM the run reads: page data and its address words.
        const std::vector<std::uint8_t>* page_ram = nullptr;
        std::uint32_t page_at = 0, page_len = 0, addr_at = 0;
    };
    SmRunState m_run;
    std::uint32_t m_sm_latched = 0;        // reset and input-select bits
    std::vector<std::uint8_t> m_page;      // the page of the current run
    std::vector<std::uint16_t> m_nibbles;  // per bus word, bit errors per DUT
    std::uint8_t m_sm_timeouts = 0;        // DUTs that timed out in the last run
    std::uint32_t m_sm_compq = 0, m_sm_biterr = 0;

    // Loader.
    std::uint32_t m_ms_ctrl = 0;  // written bits kept: pages, wrap, mux
    std::uint32_t m_ms_wp = 0;    // write position in the ring, bytes
    std::uint32_t m_ms_errors = 0;
    std::uint64_t m_ms_end = 0;
    std::vector<std::uint8_t> m_ms_pending;
    std::uint32_t m_ms_pending_at = 0;
    std::uint32_t m_ms_pending_errors = 0;
    bool m_ms_has_pending = false;

    BusCycleCounts m_cpu, m_sm;
    Counters m_count;
};

}  // namespace sim
