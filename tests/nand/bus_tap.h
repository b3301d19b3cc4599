// Listens to the CPU's accesses to the FPGA window and decodes the NAND bus
// cycles they make (command, address with each DUT's byte, data), then
// hands every access on to the board unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/regs.h"
#include "sim/host.h"

namespace nandtest {

struct Cycle {
    enum Kind { Cmd, Addr, DataIn, GangRead } kind;
    std::array<std::uint8_t, 4> bytes;  // per DUT; all equal unless per-DUT; a gang read's low byte
};

class BusTap : public platform::BusHandler {
public:
    explicit BusTap(platform::BusHandler& board) : m_board(board)
    {
        platform::BusMap(sim::hostaddr::kFpgaWindow, 0x100, this);
    }
    ~BusTap() override { platform::BusUnmap(this); }
    BusTap(const BusTap&) = delete;
    BusTap& operator=(const BusTap&) = delete;

    std::vector<Cycle> cycles;

    std::uint32_t BusRead(platform::BusAddr addr, int width) override
    {
        const std::uint32_t v = m_board.BusRead(addr, width);
        if (addr == sim::hostaddr::kGangSkt) {
            const std::uint8_t b = static_cast<std::uint8_t>(v);  // per-DUT compare bits
            cycles.push_back({Cycle::GangRead, {b, b, b, b}});
        }
        return v;
    }

    void BusWrite(platform::BusAddr addr, int width, std::uint32_t value) override
    {
        using namespace sim::hostaddr;
        if (addr == kFpgaCtrl && width == 4)
            m_ctrl = value;
        if (addr >= kDutAddr0 && addr < kDutAddr0 + 8)
            m_dut[(addr - kDutAddr0) / 2] = static_cast<std::uint8_t>(value);
        if (addr == kDutAddrEn)
            m_en = static_cast<std::uint16_t>(value);
        if (addr == kGangSkt) {
            const std::uint8_t b = static_cast<std::uint8_t>(value);
            Cycle c{Cycle::DataIn, {b, b, b, b}};
            if (m_ctrl & kCle)
                c.kind = Cycle::Cmd;
            else if (m_ctrl & kAle)
                c.kind = Cycle::Addr;
            if (m_en == 0xFFFF)
                c.bytes = m_dut;
            cycles.push_back(c);
        }
        m_board.BusWrite(addr, width, value);
    }

    // Commands in order, for quick checks.
    std::vector<std::uint8_t> Commands() const
    {
        std::vector<std::uint8_t> out;
        for (const auto& c : cycles)
            if (c.kind == Cycle::Cmd)
                out.push_back(c.bytes[0]);
        return out;
    }

private:
    static constexpr std::uint32_t kCle = 0x10, kAle = 0x20;  // legacy pin set
    platform::BusHandler& m_board;
    std::uint32_t m_ctrl = 0;
    std::uint16_t m_en = 0;
    std::array<std::uint8_t, 4> m_dut{};
};

}  // namespace nandtest
