// A fresh simulated programmer for each test: a clean bus, the board
// services as at module load, an empty debug console and a new simulated
// host.  HostFixture also registers the host with the board services (as
// the hand-over does); UnboundHostFixture leaves that to the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"
#include "platform/interrupts.h"
#include "platform/mpc8xx.h"
#include "platform/regs.h"
#include "sim/host.h"

namespace testsupport {

// Returns the bus, the board services and the debug console to their state
// at power-on / module load.
inline void ResetProgrammer()
{
    platform::BusReset();
    platform::ImmrSet(platform::kImmrDefault);
    platform::IntMaskCountReset();
    LM_Phapi::LoadReset();
    platform::DebugConsoleClear();
}

class UnboundHostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgrammer();
        host = std::make_unique<sim::SimHost>(BoardType());
    }

    void TearDown() override { LM_Phapi::LoadReset(); }

    virtual int BoardType() const { return 1; }

    // Registers the host with the board services (sets them up).
    void Bind() { LM_Phapi::LMRegisterAPI(host.get()); }

    std::unique_ptr<sim::SimHost> host;
};

class HostFixture : public UnboundHostFixture {
protected:
    void SetUp() override
    {
        UnboundHostFixture::SetUp();
        Bind();
    }
};

}  // namespace testsupport
