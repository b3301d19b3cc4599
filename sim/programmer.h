// The whole simulated programmer: the host firmware's service object, the
// controller board with its FPGA, CPLD and loader, and four sockets with
// NAND devices, on one simulated clock.  Tests and the job runner build one
// per job; it resets the bus, the board services and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/nand_device.h"
#include "sim/host.h"

namespace sim {

// How a factory bad block reads when the device leaves the factory.  The
// datasheet promises only a non-0xFF mark byte in page 0 or 1; real parts
// mostly come with the whole block programmed to 0x00.
enum class FactoryMark {
    Datasheet,  // the mark byte of pages 0 and 1 is 0x00, the rest erased
    Spare,      // the whole spare area of pages 0 and 1 is 0x00
    Block,      // every byte of the block is 0x00
};

struct SocketConfig {
    bool populated = true;
    std::vector<std::uint32_t> bad_blocks;  // factory bad blocks
    // The module's own tests place marks by hand against the datasheet's
    // promise; the job runner gives its sockets the realistic whole block.
    FactoryMark factory_mark = FactoryMark::Datasheet;
    std::vector<NandFault> faults;
};

// Writes a factory bad block into a device in the given style.
void MarkFactoryBad(NandDevice& dev, std::uint32_t block, FactoryMark style);

struct ProgrammerConfig {
    BoardConfig board;   // FPGA type, revision, adapter wiring, timing
    int board_type = 1;  // memory controller: FPGA on CS3 (1) or CS0 (2)
    int fpga_wait_states = 3;
    NandGeometry geometry;  // every socket's device
    NandTiming timing;
    std::array<SocketConfig, 4> sockets;  // by DUT index (DUT 1 first)
    bool register_host = true;            // hand the host to the board services

    // Common board kinds.
    static ProgrammerConfig Standard();  // 0x0100: CPU-driven paths only
    static ProgrammerConfig Accelerated(std::uint16_t type = 0xF111, std::uint8_t revision = 6);
    static ProgrammerConfig NandSB(std::uint16_t type = 0xF117, std::uint8_t revision = 2);
};

// The host of the simulated programmer: pins and socket states also reach
// the board.
class ProgrammerHost : public SimHost {
public:
    ProgrammerHost(int board_type, int wait_states) : SimHost(board_type, wait_states) {}
    Board* board = nullptr;

    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    void SocketStateSet(int state, int socket) override;

    // A query or a seek of the stream also primes the loader's ring.
    int MassStorageCtrl(int cmd, std::uint64_t* count, std::uint64_t* position, std::uint64_t* extra) override;
    void SyncSockets();

protected:
    void SocketsChanged() override { SyncSockets(); }
};

class Programmer {
public:
    explicit Programmer(const ProgrammerConfig& cfg = ProgrammerConfig());
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    const ProgrammerConfig& config() const { return m_cfg; }
    ProgrammerHost& host() { return *m_host; }
    Board& board() { return *m_board; }
    // The device in the socket of DUT index dut (0..3); null when empty.
    NandDevice* device(int dut) { return m_board->device(dut); }

    // Runs one host operation (errors end it, see SimHost::RunOperation).
    OpResult Run(const std::function<int()>& op) { return m_host->RunOperation(op); }

    // Raw storage of a socket's device.
    std::vector<std::uint8_t> ReadPage(int dut, std::uint32_t block, std::uint32_t page) const;
    void WritePage(int dut, std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& data);

    // Time and work.
    std::uint64_t now_ns() const;
    const BusCycleCounts& cpu_cycles() const { return m_board->cpu_cycles(); }
    const BusCycleCounts& sm_cycles() const { return m_board->sm_cycles(); }

private:
    ProgrammerConfig m_cfg;
    std::unique_ptr<ProgrammerHost> m_host;
    std::unique_ptr<Board> m_board;
};

}  // namespace sim
