// Root of the algorithm class tree: the interface through which the host
// firmware drives a device algorithm.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"
#include "DeviceRecords.h"
#include "FlashProgAPI.h"

class CXAlgorithm : public AlgorithmTypes {
public:
    CXAlgorithm(DEVPARMS* devparms, DEVPINS* devpins);
    CXAlgorithm(DEVPARMS* devparms, DEVPINS* devpins, std::uint32_t algo_type, PROG_API_TYPE_E api_type);

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual std::uint32_t Initialize();
    virtual DEVPARMS* GetDevParms() { return m_pDevParms; }
    virtual DEVPINS* GetDevPins() { return m_pDevPins; }
    // The whole type word, bit 31 included.
    virtual std::uint32_t AlgoTypeGet() { return m_AlgoType; }
    virtual PROG_API_TYPE_E APITypeGet() { return m_APIType; }
    virtual std::uint32_t PowerUp();
    virtual std::uint32_t PowerDown();

    virtual ~CXAlgorithm() = default;

    // Destroys an algorithm object by its type (null: nothing).
    static void AlgorithmDestruct(CXAlgorithm* algorithm);

    // The raw type word, as the object stores it.
    std::uint32_t AlgoTypeWord() const { return m_AlgoType; }

protected:
    struct AddrPair {
        HostBusAddr dev_base;
        HostBusAddr gang_skt_base;
    };

    ProgAPI* m_pProgAPI = nullptr;
    DEVPARMS* m_pDevParms;
    DEVPINS* m_pDevPins;
    std::uint32_t m_AlgoType;  // ALGO_TYPE_E in bits 0-15; ALGO_TYPE_IN_OBJECT_BUFFER
    PROG_API_TYPE_E m_APIType;
    AddrPair m_DevAddr[3];  // all three hold the same values
    HostBusAddr m_CmpDataAddr;
    HostBusAddr m_CmpMaskAddr;
};
