#include "sim/programmer.h"

#include <algorithm>

#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"
#include "platform/interrupts.h"
#include "platform/mpc8xx.h"
#include "platform/regs.h"
#include "sim/clock.h"

namespace sim {

static_assert(board_map::kFpgaCtrl == hostaddr::kFpgaCtrl && board_map::kSocket == hostaddr::kSocket &&
                  board_map::kGangPort == hostaddr::kGangSkt && board_map::kSinglePort == hostaddr::kSingleSkt &&
                  board_map::kCmpData == hostaddr::kCmpData && board_map::kCmpMask == hostaddr::kCmpMask &&
                  board_map::kDutAddr0 == hostaddr::kDutAddr0 && board_map::kDutData0 == hostaddr::kDutData0 &&
                  board_map::kNandMode == hostaddr::kNandMode && board_map::kFpgaVersion == hostaddr::kFpgaVersion &&
                  board_map::kModeCtrl == hostaddr::kModeCtrl && board_map::kDutAddrEn == hostaddr::kDutAddrEn &&
                  board_map::kAuxCtrl == hostaddr::kAuxCtrl && board_map::kDataPinCtrl == hostaddr::kDataPinCtrl &&
                  board_map::kOsc == hostaddr::kOsc,
              "the board decodes the registers where the host says they are");

ProgrammerConfig ProgrammerConfig::Standard()
{
    ProgrammerConfig c;
    c.board.fpga_type = 0x0100;
    c.board.fpga_revision = 0;
    return c;
}

ProgrammerConfig ProgrammerConfig::Accelerated(std::uint16_t type, std::uint8_t revision)
{
    ProgrammerConfig c;
    c.board.fpga_type = type;
    c.board.fpga_revision = revision;
    return c;
}

ProgrammerConfig ProgrammerConfig::NandSB(std::uint16_t type, std::uint8_t revision)
{
    ProgrammerConfig c;
    c.board.fpga_type = type;
    c.board.fpga_revision = revision;
    return c;
}

void MarkFactoryBad(NandDevice& dev, std::uint32_t block, FactoryMark style)
{
    dev.MarkFactoryBad(block);
    const NandGeometry& g = dev.geometry();
    const std::uint32_t pages = style == FactoryMark::Block   ? g.pages_per_block
                                : style == FactoryMark::Spare ? std::min<std::uint32_t>(2, g.pages_per_block)
                                                              : 0;
    for (std::uint32_t p = 0; p < pages; ++p) {
        std::vector<std::uint8_t> page = dev.ReadPage(block, p);
        std::fill(page.begin() + (style == FactoryMark::Block ? 0 : g.main_bytes), page.end(), 0x00);
        dev.WritePage(block, p, page);
    }
}

void ProgrammerHost::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b)
{
    SimHost::PinSet(pin, level, a, b);
    if (board)
        board->SetHostPin(static_cast<int>(pin), static_cast<int>(level));
}

void ProgrammerHost::SocketStateSet(int state, int socket)
{
    SimHost::SocketStateSet(state, socket);
    SyncSockets();
}

int ProgrammerHost::MassStorageCtrl(int cmd, std::uint64_t* count, std::uint64_t* position, std::uint64_t* extra)
{
    const int r = SimHost::MassStorageCtrl(cmd, count, position, extra);
    if (board && (cmd == MS_QUERY || (cmd == MS_SEEK && r)))
        board->PrimeRing();
    return r;
}

void ProgrammerHost::SyncSockets()
{
    if (!board)
        return;
    std::uint16_t mask = 0;
    for (int k = 0; k < 4; ++k)
        if (SocketState(4 - k) == 1)
            mask |= static_cast<std::uint16_t>(1u << k);
    board->SetActiveDuts(mask);
}

Programmer::Programmer(const ProgrammerConfig& cfg) : m_cfg(cfg)
{
    platform::BusReset();
    platform::ImmrSet(platform::kImmrDefault);
    platform::IntMaskCountReset();
    platform::DebugConsoleClear();
    LM_Phapi::LoadReset();
    Clock().reset();

    m_host = std::make_unique<ProgrammerHost>(cfg.board_type, cfg.fpga_wait_states);
    m_board = std::make_unique<Board>(cfg.board);
    for (int k = 0; k < 4; ++k) {
        const SocketConfig& s = cfg.sockets[k];
        if (!s.populated) {
            // The host finds the socket empty and keeps it off.
            m_host->TakeSocketOut(4 - k, true);
            continue;
        }
        auto dev = std::make_unique<NandDevice>(cfg.geometry, cfg.timing);
        for (std::uint32_t b : s.bad_blocks)
            MarkFactoryBad(*dev, b, s.factory_mark);
        for (const NandFault& f : s.faults)
            dev->AddFault(f);
        m_board->Insert(k, std::move(dev));
    }
    m_host->ClearLogs();
    m_host->board = m_board.get();
    m_host->SyncSockets();

    // The loader reads the host's mass-storage stream from its position on.
    ProgrammerHost* host = m_host.get();
    m_board->stream_read = [host](std::uint8_t* dst, std::size_t n) -> std::size_t {
        const std::vector<std::uint8_t>& img = host->Image();
        const std::uint64_t pos = host->StreamPosition();
        if (pos >= img.size())
            return 0;
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, img.size() - pos));
        std::copy_n(img.begin() + static_cast<std::ptrdiff_t>(pos), k, dst);
        host->SetStreamPosition(pos + k);
        return k;
    };

    if (cfg.register_host)
        LM_Phapi::LMRegisterAPI(m_host.get());
}

Programmer::~Programmer()
{
    LM_Phapi::LoadReset();
    m_host->board = nullptr;
    m_board.reset();
}

std::vector<std::uint8_t> Programmer::ReadPage(int dut, std::uint32_t block, std::uint32_t page) const
{
    return m_board->device(dut)->ReadPage(block, page);
}

void Programmer::WritePage(int dut, std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& data)
{
    m_board->device(dut)->WritePage(block, page, data);
}

std::uint64_t Programmer::now_ns() const
{
    return Clock().now_ns();
}

}  // namespace sim
