// The signals of the hand-over between the host firmware and the load
// module's main process.  Every signal begins with its number; the words
// that carry objects are pointer-sized.
#pragma once

#include "CXAlgorithm.h"
#include "FlashProgAPI.h"
#include "platform/ose.h"

constexpr SIGSELECT PROG_API_PTR_SIG = 3;  // host -> module: the service object
constexpr SIGSELECT ALG_PTR_SIG = 3;       // module -> host: the algorithm object
constexpr SIGSELECT ALG_DESTRUCT_SIG = 4;  // host -> module and the reply

struct ProgApiPtrSig {
    SIGSELECT sig_no;
    ProgAPI* prog_api;
};

struct AlgPtrSig {
    SIGSELECT sig_no;
    CXAlgorithm* algorithm;
};

struct AlgDestructSig {
    SIGSELECT sig_no;
};

union SIGNAL {
    SIGSELECT sig_no;
    ProgApiPtrSig prog_api_ptr;
    AlgPtrSig alg_ptr;
    AlgDestructSig alg_destruct;
};
