// Systematic Reed-Solomon encoder over GF(2^m).
//
// The check symbols of a message m(x) (first symbol = highest power) are the
// remainder of m(x) * x^n divided by the monic generator g(x) of degree n.
// The generator is given by its roots alpha^e (a run of consecutive powers or
// any list) or by its coefficients.  How bytes become symbols and symbols
// bytes is the caller's (bbm/codes/bitpack.h has the usual bit streams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbm/codes/gf.h"

namespace codes {

class RsCode {
public:
    // g(x) = (x + alpha^first)(x + alpha^(first+1)) ... (nroots factors).
    RsCode(const GaloisField& gf, int firstRoot, int nroots);
    // g(x) = product of (x + alpha^e) over the exponents listed.
    RsCode(const GaloisField& gf, const std::vector<int>& rootExponents);
    // Generator by its coefficients indexed by power; the top one must be 1.
    RsCode(const GaloisField& gf, const std::vector<uint16_t>& generator);

    const GaloisField& Field() const { return gf_; }
    int ParitySymbols() const { return int(g_.size()) - 1; }
    const std::vector<uint16_t>& Generator() const { return g_; }

    // Check symbols of the n message symbols at data (each masked to m bits)
    // into parity[0..ParitySymbols()-1], parity[j] = coefficient of x^j.
    void Encode(const uint16_t* data, size_t n, uint16_t* parity) const;

private:
    void FromRoots(const std::vector<int>& exps);
    void Build();

    GaloisField gf_;
    std::vector<uint16_t> g_;
    std::vector<int> gLog_;  // logarithms of g's coefficients, -1 for zero
};

// The code over GF(2^10) (x^10 + x^3 + 1) with the eight roots alpha^1 ..
// alpha^8 that several bad-block table and spare formats share; built once.
const RsCode& Rs10Roots1To8();

}  // namespace codes
