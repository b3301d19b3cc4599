#include "CXAlgorithm.h"

#include "FlashAlg.h"
#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

CXAlgorithm::CXAlgorithm(DEVPARMS* devparms, DEVPINS* devpins)
    : CXAlgorithm(devparms, devpins, ALGO_TYPE_GENERIC, PROG_API_GENERIC)
{}

CXAlgorithm::CXAlgorithm(DEVPARMS* devparms, DEVPINS* devpins, std::uint32_t algo_type, PROG_API_TYPE_E api_type)
    : m_pDevParms(devparms), m_pDevPins(devpins), m_AlgoType(algo_type), m_APIType(api_type), m_DevAddr{},
      m_CmpDataAddr(0), m_CmpMaskAddr(0)
{
    dbgprintf("CXAlgorithm Constructed\n");
}

void CXAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_pProgAPI = api;
    if (APITypeGet() == PROG_API_FLASH)
        LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

std::uint32_t CXAlgorithm::Initialize()
{
    if (!m_pProgAPI)
        return RESULT_OK;
    HostBusAddr dev = m_pProgAPI->DevBaseAddrGet();
    HostBusAddr gang = m_pProgAPI->GangSktBaseAddrGet();
    for (auto& pair : m_DevAddr)
        pair = {dev, gang};
    m_CmpDataAddr = m_pProgAPI->CmpDataAddrGet();
    m_CmpMaskAddr = m_pProgAPI->CmpMaskAddrGet();
    dbgprintf("CXAlgorithm Initialized\n");
    return RESULT_OK;
}

std::uint32_t CXAlgorithm::PowerUp()
{
    if (!m_pProgAPI || !m_pDevParms)
        return RESULT_OK;
    m_pProgAPI->Supply1Set(m_pDevParms->supply1_level, 1);
    m_pProgAPI->Supply2Set(m_pDevParms->supply2_level, 1);
    m_pProgAPI->Supply3Set(m_pDevParms->supply3_level, 1);
    return RESULT_OK;
}

std::uint32_t CXAlgorithm::PowerDown()
{
    if (!m_pProgAPI)
        return RESULT_OK;
    m_pProgAPI->Supply1Set(0, 1);
    m_pProgAPI->Supply2Set(0, 1);
    m_pProgAPI->Supply3Set(0, 1);
    return RESULT_OK;
}

void CXAlgorithm::AlgorithmDestruct(CXAlgorithm* algorithm)
{
    if (!algorithm)
        return;
    switch (algorithm->AlgoTypeGet()) {
    case 3:
    case 4:
        delete algorithm;
        break;
    case 5:
    case 8:
    case 9: {
        // The complete object is a paged flash algorithm.
        auto* object = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(algorithm));
        if (algorithm->AlgoTypeWord() & ALGO_TYPE_IN_OBJECT_BUFFER) {
            dbgprintf("CXAlg Destruct: manual delete from LM_Phapi buffer\n");
            object->~FlashAlg64();
            LM_Phapi::AlignedBufFree(object);
        } else {
            delete object;
        }
        break;
    }
    case 6:
        delete static_cast<FlashAlg64*>(static_cast<FlashAlg*>(algorithm));
        break;
    default:
        break;
    }
}

FlashAlg::FlashAlg(DEVPARMS* devparms, DEVPINS* devpins, DEVSECTORS* devsectors, std::uint32_t algo_type)
    : CXAlgorithm(devparms, devpins, algo_type, PROG_API_FLASH), m_pDevSectors(devsectors)
{}

void FlashAlg::ProgApiPtrSet(ProgAPI* api)
{
    CXAlgorithm::ProgApiPtrSet(api);
    m_pFlashProgAPI = static_cast<FlashProgAPI*>(api);
}

std::uint32_t FlashAlg::NotSupported(int line, const char* file)
{
    const auto l = static_cast<std::uint16_t>(line);
    RaiseError(m_pFlashProgAPI, ERR_NOT_SUPPORTED, l, file, nullptr);
    return 0;
}
