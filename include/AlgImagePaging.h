// Paged-image interface: operations over one window of the job's data image.
#pragma once

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual std::uint32_t Program(ImagePageInfo& info) = 0;
    virtual std::uint32_t Verify(ImagePageInfo& info) = 0;
    virtual std::uint32_t VerifySecProt() = 0;
    virtual std::uint32_t Read(ImagePageInfo& info) = 0;
    // *out = null when out is given; true for paging only.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
    {
        if (out)
            *out = nullptr;
        return query == AlgorithmTypes::ALG_SUPPORT_PAGING;
    }
};
