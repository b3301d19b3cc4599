// Flash algorithm interface: the device operations a flash algorithm may
// support.  Every default fails with "not supported".
#pragma once

#include <cstdint>

#include "CXAlgorithm.h"

// Gives a device algorithm a full set of operations in which each one left unimplemented ends in
// NotSupported, so a derived class overrides just what its device can do. The two sector queries
// differ: they answer from the records given at construction.
class FlashAlg : public CXAlgorithm {
public:
    // Delegates to the protected constructor with the plain flash type; a derived class of another
    // type calls that constructor directly, as FlashAlg64 does.
    FlashAlg(DEVPARMS* devparms, DEVPINS* devpins, DEVSECTORS* devsectors)
        : FlashAlg(devparms, devpins, devsectors, ALGO_TYPE_FLASH)
    {}

    void ProgApiPtrSet(ProgAPI* api) override;
    // Each default passes its own __LINE__, which is what tells the raised errors of two
    // operations apart, so keep one default per source line.
    std::uint32_t PowerUp() override { return NotSupported(__LINE__); }
    std::uint32_t PowerDown() override { return NotSupported(__LINE__); }

    virtual std::uint32_t IDCheck() { return NotSupported(__LINE__); }
    virtual std::uint32_t BlankCheck() { return NotSupported(__LINE__); }
    virtual std::uint32_t Erase() { return NotSupported(__LINE__); }
    virtual std::uint32_t Program() { return NotSupported(__LINE__); }
    virtual std::uint32_t Protect() { return NotSupported(__LINE__); }
    virtual std::uint32_t Verify() { return NotSupported(__LINE__); }
    virtual DEVSECTORS* GetDevSectors() { return m_pDevSectors; }
    // Answers 0 without a parameter record. The count is dev_sectors, which can exceed the entries
    // of the table behind GetDevSectors(); StdNand keeps the shorter length through
    // DevSectorEntriesSet.
    virtual std::uint32_t GetNumSectors() { return m_pDevParms ? m_pDevParms->dev_sectors : 0; }
    virtual std::uint32_t Read() { return NotSupported(__LINE__); }
    virtual std::uint32_t Function1(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t Function2(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t Function3(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t Op1(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t Op2(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t Op3(void*, int) { return NotSupported(__LINE__); }
    virtual std::uint32_t EraseBlock(int) { return NotSupported(__LINE__); }
    virtual std::uint32_t ProgramBlock(int) { return NotSupported(__LINE__); }
    virtual std::uint32_t ProtectBlock(int) { return NotSupported(__LINE__); }

    FlashProgAPI* FlashProgApi() const { return m_pFlashProgAPI; }

protected:
    FlashAlg(DEVPARMS* devparms, DEVPINS* devpins, DEVSECTORS* devsectors, std::uint32_t algo_type);

    // Raises error 33 for a default operation; answers 0 should the error
    // service return.
    std::uint32_t NotSupported(int line, const char* file = "..\\FlashAlg.h");

    // Starts null, unlike m_pDevSectors below, which has no initializer and relies on the
    // protected constructor.
    FlashProgAPI* m_pFlashProgAPI = nullptr;
    DEVSECTORS* m_pDevSectors;
};
