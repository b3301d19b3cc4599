// Base of the paged flash algorithms: the paged-image interface, the flash
// interface and the 64-bit accessors, in that order.  The flash interface's
// non-paged Program, Verify and Read stay unsupported; a paged device is
// programmed, verified and read through the paged operations only.
#pragma once

#include <cstdint>

#include "Alg64.h"
#include "AlgImagePaging.h"
#include "FlashAlg.h"

// Joins three bases so that one object can be driven through the paged or the flash interface. The
// order of the bases fixes their construction order, whatever the initializer list says: Alg64
// comes after FlashAlg.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    // A device with a plain sector table can leave groups and parms64 null; algo_type goes to
    // FlashAlg's protected constructor.
    FlashAlg64(DEVPARMS* devparms, DEVPINS* devpins, DEVSECTORS* devsectors, DEVSECTORGROUPS* groups = nullptr,
               DEVPARMS_64* parms64 = nullptr, std::uint32_t algo_type = ALGO_TYPE_FLASH)
        : FlashAlg(devparms, devpins, devsectors, algo_type), Alg64(groups, parms64)
    {}
    ~FlashAlg64() override = default;

    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // Paged operations.
    std::uint32_t Program(ImagePageInfo&) override { return NotSupported(__LINE__, kFile); }
    // Overloads the flash interface's Verify() instead of overriding it. The using-declarations
    // above keep the argument-free forms visible, which the paged declarations would otherwise
    // hide.
    std::uint32_t Verify(ImagePageInfo&) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t VerifySecProt() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Read(ImagePageInfo&) override { return NotSupported(__LINE__, kFile); }
    // Virtual without override, unlike VerifySecProt; StdNand overrides it, so the two signatures
    // must change together.
    virtual std::uint32_t ReadSecProt() { return NotSupported(__LINE__, kFile); }

    // The flash interface.
    std::uint32_t PowerUp() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t PowerDown() override { return NotSupported(__LINE__, kFile); }
    // Repeating FlashAlg's defaults here changes just the file and line passed on, so the error
    // points at this class.
    std::uint32_t IDCheck() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t BlankCheck() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Erase() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Protect() override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Function1(void*, int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Function2(void*, int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Function3(void*, int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Op1(void*, int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Op2(void*, int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t Op3(void*, int) override { return NotSupported(__LINE__, kFile); }
    // StdNand adds a three-argument EraseBlock and keeps this one visible with a
    // using-declaration, so a call with a single int still lands here.
    std::uint32_t EraseBlock(int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t ProgramBlock(int) override { return NotSupported(__LINE__, kFile); }
    std::uint32_t ProtectBlock(int) override { return NotSupported(__LINE__, kFile); }

private:
    // Every call above must pass this explicitly, because NotSupported's default argument names
    // FlashAlg.h. Being private, it can't be used by derived classes.
    static constexpr const char* kFile = "..\\FlashAlg64.h";
};
