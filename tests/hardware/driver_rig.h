// A simulated programmer with the FPGA driver created and initialised on
// it, as the device algorithm does at job start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "sim/programmer.h"

// The driver with its registers, set-up state and the controller's own steps
// in reach of the tests that check them; the device algorithm has only the
// driver's operations.
struct OpenDriver : NANDHardwareAPI {
    // The object is built by placement new in a buffer from the frame, so a plain delete must not
    // be used on it; Stop ends it through DeleteObj.
    static OpenDriver* CreateObj() { return new (LM_Phapi::AlignedBufGet(sizeof(OpenDriver))) OpenDriver(); }
    using NANDHardwareAPI::AddrCycle;
    using NANDHardwareAPI::AddrWriteSet;
    using NANDHardwareAPI::CmdCycle;
    using NANDHardwareAPI::CopyData2BRAM;
    using NANDHardwareAPI::DataCompareBuff16;
    using NANDHardwareAPI::DataCompareBuff8;
    using NANDHardwareAPI::DataWriteBuff16;
    using NANDHardwareAPI::DataWriteBuff8;
    using NANDHardwareAPI::ExtPinEnable;
    using NANDHardwareAPI::ExtPinSet;
    using NANDHardwareAPI::InitPins;
    using NANDHardwareAPI::IsSBSupported;
    using NANDHardwareAPI::PinSet;
    using NANDHardwareAPI::SB_CopyBRAMBuffer;
    using NANDHardwareAPI::SB_DataInputSel;
    using NANDHardwareAPI::SB_MassStorageGetCurrentBRAMBuffer;
    using NANDHardwareAPI::SB_MassStorageSetAddrWrapMode;
    using NANDHardwareAPI::SB_MassStorageSetBRAMAddr;
    using NANDHardwareAPI::SB_Reset;
    using NANDHardwareAPI::SB_SetBRAM_Mux;
    using NANDHardwareAPI::SB_StartOp;
    using NANDHardwareAPI::SD_MassStorageLoad;
    using NANDHardwareAPI::SD_MassStorageWaitDone;
    using NANDHardwareAPI::SetALE;
    using NANDHardwareAPI::SetCLE;
    using NANDHardwareAPI::SetDataPins;
    using NANDHardwareAPI::SetFPGADefaults;
    using NANDHardwareAPI::SM_Clear;
    using NANDHardwareAPI::SM_DataCompareBuff8;
    using NANDHardwareAPI::SM_DataWriteBuff8;
    using NANDHardwareAPI::SM_InitNandParameters;
    using NANDHardwareAPI::SM_ProgData_GetResult;
    using NANDHardwareAPI::SM_SetNandAddr;
    using NANDHardwareAPI::SM_SetSwitchMask;
    using NANDHardwareAPI::SM_VerData_GetResult;
    using NANDHardwareAPI::SpeedUpInstalled;
    using NANDHardwareAPI::m_AddrSwitchMask;
    using NANDHardwareAPI::m_AleMask;
    using NANDHardwareAPI::m_AUX_CTRL_REG;
    using NANDHardwareAPI::m_bLegacy;
    using NANDHardwareAPI::m_bSpeedUp;
    using NANDHardwareAPI::m_CleMask;
    using NANDHardwareAPI::m_CMP_DATA_REG;
    using NANDHardwareAPI::m_DATA_PIN_CTRL_REG;
    using NANDHardwareAPI::m_DataSwitchMask;
    using NANDHardwareAPI::m_DataWidth;
    using NANDHardwareAPI::m_DUT_ADDR_EN_REG;
    using NANDHardwareAPI::m_DUT_ADDR_REG;
    using NANDHardwareAPI::m_DUT_DATA_REG;
    using NANDHardwareAPI::m_ErrBitsAllowedPerSector;
    using NANDHardwareAPI::m_ErrBRecord_p;
    using NANDHardwareAPI::m_EXT_PIN_REG;
    using NANDHardwareAPI::m_flashapi_p;
    using NANDHardwareAPI::m_FPGA_BRAM2_p;
    using NANDHardwareAPI::m_FPGA_BRAM3_p;
    using NANDHardwareAPI::m_FPGA_BRAM_p;
    using NANDHardwareAPI::m_FPGA_CTRL_REG;
    using NANDHardwareAPI::m_FPGARevision;
    using NANDHardwareAPI::m_FPGAVersion;
    using NANDHardwareAPI::m_GANG_SKT_REG;
    using NANDHardwareAPI::m_MODE_CTRL_REG;
    using NANDHardwareAPI::m_MS_BRAM_ADDR_REG;
    using NANDHardwareAPI::m_MS_CTRL_REG;
    using NANDHardwareAPI::m_NAND_MODE_REG;
    using NANDHardwareAPI::m_OSC_REG;
    using NANDHardwareAPI::m_PIN_OWNER_REG;
    using NANDHardwareAPI::m_pinALE;
    using NANDHardwareAPI::m_pinCE;
    using NANDHardwareAPI::m_pinCLE;
    using NANDHardwareAPI::m_pinOE;
    using NANDHardwareAPI::m_PinSwitchMask;
    using NANDHardwareAPI::m_pinWE;
    using NANDHardwareAPI::m_SB_COUNT1_REG;
    using NANDHardwareAPI::m_SB_COUNT2_REG;
    using NANDHardwareAPI::m_SBRevision;
    using NANDHardwareAPI::m_SecondBufAddr;
    using NANDHardwareAPI::m_SecondBufOffset;
    using NANDHardwareAPI::m_SectorStructure;
    using NANDHardwareAPI::m_SINGLE_SKT_REG;
    using NANDHardwareAPI::m_SM_ADDR_MASK_REG;
    using NANDHardwareAPI::m_SM_BITERR_REG;
    using NANDHardwareAPI::m_SM_BRAM_ADDR_REG;
    using NANDHardwareAPI::m_SM_BUSYWAIT_REG;
    using NANDHardwareAPI::m_SM_COMP_Q_REG;
    using NANDHardwareAPI::m_SM_COUNT_REG;
    using NANDHardwareAPI::m_SM_CTRL_REG;
    using NANDHardwareAPI::m_SM_DATA_MASK_REG;
    using NANDHardwareAPI::m_SM_PIN_MASK_REG;
    using NANDHardwareAPI::m_SM_START_ADDR_REG;
};

class DriverRig : public ::testing::Test {
protected:
    // Builds the programmer and runs the driver's Initialize; answers the
    // operation's outcome (an error raised there is in .error).
    sim::OpResult Start(const sim::ProgrammerConfig& cfg, bool legacy = true)
    {
        // Ends a driver left from an earlier Start while its own programmer still exists.
        // Replacing prog first would leave api pointing to a driver whose host is gone.
        Stop();
        prog = std::make_unique<sim::Programmer>(cfg);
        // Creation and Initialize run inside Run, so an error raised in either comes back in the
        // result. Because api is assigned before Initialize, a driver whose Initialize fails can
        // still be deleted by Stop.
        return prog->Run([&] {
            api = OpenDriver::CreateObj();
            return api->Initialize(&prog->host(), legacy);
        });
    }

    // Runs f as one host operation and expects it to end without an error.
    template <typename F>
    void Op(F f)
    {
        // Whatever f returns is dropped; the fixed 0 leaves a raised error as the thing being
        // tested.
        const sim::OpResult r = prog->Run([&] {
            f();
            return 0;
        });
        // The streamed part is evaluated only on failure, so r.error is not read when there is
        // none. A fatal assertion returns from Op alone, and the calling test goes on with its
        // next statement.
        ASSERT_FALSE(r.failed()) << r.error->code << " " << r.error->text;
    }

    // Runs f and answers the error it raised (code 0 when none).
    template <typename F>
    sim::HostException Raised(F f)
    {
        const sim::OpResult r = prog->Run([&] {
            f();
            return 0;
        });
        // The error is returned by value because r ends with this call.
        return r.failed() ? *r.error : sim::HostException{0, 0, "", "", false};
    }

    // The driver has to go first, since it was initialised with the programmer's host and
    // DeleteObj runs as an operation on that programmer. Calling Stop again does nothing, as both
    // pointers are null by then. If no driver was created, just the programmer is released.
    void Stop()
    {
        if (prog && api)
            prog->Run([&] {
                api->DeleteObj();
                return 0;
            });
        api = nullptr;
        prog.reset();
    }

    // GoogleTest also calls this after a fatal failure in the test body, so the driver is deleted
    // on that path too.
    void TearDown() override { Stop(); }

    // Legacy-adapter pins of the device.
    void LegacyPins()
    {
        // Opens its own host operation, so call it from the test body after Start and not from
        // within Op.
        Op([&] { api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4); });
    }

    // Command and address cycles as the device algorithm drives them.
    void Cmd(std::uint8_t c)
    {
        // The command latch is raised for exactly one write and lowered again, so that later
        // cycles are not taken as commands. This and the helpers below open no host operation
        // themselves; call them inside Op or Raised.
        api->SetCLE(true);
        api->m_GANG_SKT_REG.write(c);
        api->SetCLE(false);
    }
    void Addr(std::uint8_t a)
    {
        api->SetALE(true);
        api->m_GANG_SKT_REG.write(a);
        api->SetALE(false);
    }
    // Column 0 and a row per DUT (two column and two row cycles).
    void PageAddr(const std::uint32_t (&row)[4])
    {
        // Both column cycles are zero and go out the same for all DUTs; the row cycles differ per
        // DUT. Row 0x1234 is sent as 0x34 and then 0x12. Rows must stay below 0x10000, because two
        // 8-bit cycles carry no more and the high part is not masked.
        Addr(0);
        Addr(0);
        const std::uint16_t lo[4] = {std::uint16_t(row[0] & 0xFF), std::uint16_t(row[1] & 0xFF),
                                     std::uint16_t(row[2] & 0xFF), std::uint16_t(row[3] & 0xFF)};
        const std::uint16_t hi[4] = {std::uint16_t(row[0] >> 8), std::uint16_t(row[1] >> 8), std::uint16_t(row[2] >> 8),
                                     std::uint16_t(row[3] >> 8)};
        api->AddrWriteSet(lo);
        api->AddrWriteSet(hi);
    }
    // READ STATUS polls until every DUT shows ready; answers the polls.
    int WaitReady(int limit)
    {
        // Bit 6 of the NAND status byte is the ready bit. The compare value expects it set, and
        // the mask FFBF leaves the other bits out of the comparison, so a read of 0 means that no
        // DUT differs.
        platform::Reg16 mask(prog->host().CmpMaskAddrGet());
        api->m_CMP_DATA_REG.write(0x40);
        mask.write(static_cast<std::uint16_t>(~0x40));
        Cmd(0x70);
        // Stays -1 if no poll within the limit succeeds; otherwise it becomes the number of the
        // successful poll, counted from 1. A limit of 0 or less polls not at all and gives -1.
        int n = -1;
        for (int i = 1; i <= limit && n < 0; ++i)
            if (api->m_GANG_SKT_REG.read() == 0)
                n = i;
        // Restored on success and on timeout alike, because a mask left in place would hide
        // differences in later data compares.
        mask.write(0);
        return n;
    }
    void ReadStart(const std::uint32_t (&row)[4])
    {
        Cmd(0x00);
        PageAddr(row);
        Cmd(0x30);
        // On a timeout this returns from ReadStart alone, before the command that reopens the data
        // output, and the caller continues.
        ASSERT_GT(WaitReady(30), 0);
        // After the status polls the devices still output their status. A second 00 without an
        // address switches them back to the page data.
        Cmd(0x00);
    }

    std::unique_ptr<sim::Programmer> prog;
    // A plain pointer without ownership: Start sets it, Stop deletes the object and clears it. It
    // is valid only while prog holds the programmer it was created on.
    OpenDriver* api = nullptr;
};
