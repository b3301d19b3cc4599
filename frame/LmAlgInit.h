// The load module's main process: start-up, hand-over of the algorithm
// object to the host, and destruction on the host's request.
#pragma once

#include <cstddef>

#include "AlgoCreate.h"
#include "CXAlgorithm.h"

// Entry of the main process; never returns.
void lm_alg_main();
// Builds the algorithm with create, hands it over for the host's service
// object, then serves destruction requests for ever.
void LmAlgInit(CXAlgorithm* (*create)() = AlgoCreate);

// The records the kernel and the host read from the module.
struct LmConfiguration {
    // Kernel header of the load-module configuration.
    char magic[8];  // "OSELMCFG"
    unsigned int header_bytes;
    unsigned int text_bytes;
    char text[4096];  // key=value lines, each ended by a line feed
};

constexpr std::size_t kAlgoSignatureBytes = 1040;
constexpr std::size_t kAlgoSignatureIdentityBytes = 40;

// Identity text in bytes 0-39, then key=value lines separated by line
// feeds; zero padded.
struct AlgoSignature {
    char bytes[kAlgoSignatureBytes];
};

extern "C" const LmConfiguration lm_configuration;
extern "C" const AlgoSignature algo_signature;
