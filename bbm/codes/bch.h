// Systematic binary BCH (and, more generally, cyclic) code encoder.
//
// The parity of a message m(x) is r(x) = m(x) * x^r mod g(x), r the degree of
// the generator.  The message is a bit string whose first bit is the highest
// power; how bytes become bits and how the r parity bits become bytes is
// chosen per call, since every controller and boot ROM has its own.
// Shortened codes need nothing special: any message length may be fed.
//
// The register runs eight bytes at a time through eight 256-entry tables of
// remainders, one per byte position (four for registers over 128 bits, to
// keep the tables small), so that one 512-byte sector of a t = 8 code over
// GF(2^13) costs about a microsecond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbm/codes/bitorder.h"
#include "bbm/codes/gf.h"

namespace codes {

// How the r parity bits are laid out in the output bytes.
struct ParityLayout {
    // True: the stream starts with the coefficient of x^(r-1) and ends with
    // that of x^0; false: it starts with x^0.
    bool highFirst = true;
    // Where each stream bit goes within its byte: MsbFirst fills bit 7 first.
    BitOrder bits = BitOrder::MsbFirst;
    // When the output has more bits than r: false puts the zero padding after
    // the stream (it ends in the low bits of the last byte for MsbFirst),
    // true puts it before the stream.
    bool rightAligned = false;
};

class BchCode {
public:
    // Largest generator degree supported.
    static constexpr int kMaxParityBits = 640;

    // Narrow-sense code correcting t errors over gf: the generator is the
    // product of the distinct minimal polynomials of alpha^1 .. alpha^(2t).
    BchCode(const GaloisField& gf, int t);
    // Any generator, coefficients indexed by power (g[i] = coefficient of
    // x^i, each 0 or 1); the top entry must be 1.
    explicit BchCode(const std::vector<uint8_t>& generator);

    // The narrow-sense generator alone (coefficients indexed by power).
    static std::vector<uint8_t> NarrowSenseGenerator(const GaloisField& gf, int t);
    // Generator from a bit mask, bit i = coefficient of x^i (degree <= 63).
    static std::vector<uint8_t> GeneratorFromMask(uint64_t mask);

    int ParityBits() const { return r_; }
    const std::vector<uint8_t>& Generator() const { return g_; }

    // The division register; starts at zero.
    struct State {
        uint64_t w[kMaxParityBits / 64] = {};
    };

    // Feeds len bytes, each read in the given bit order.
    void Update(State& s, const uint8_t* data, size_t len, BitOrder order) const;
    // Feeds the low `count` bits of bits (count <= 32), highest bit first.
    void UpdateBits(State& s, uint32_t bits, int count) const;
    // Coefficient of x^power (0 <= power < r) of the remainder.
    unsigned Coefficient(const State& s, int power) const;
    // Writes the remainder into outBytes bytes (at least r bits) laid out as
    // given; returns false and writes nothing when it does not fit.
    bool Pack(const State& s, uint8_t* out, size_t outBytes, const ParityLayout& layout) const;

    // Update over the whole message, then Pack.
    bool Encode(const uint8_t* data, size_t len, BitOrder order, uint8_t* parity, size_t parityBytes,
                const ParityLayout& layout) const;

private:
    void Build();

    std::vector<uint8_t> g_;
    int r_ = 0;
    int words_ = 0;
    // slices_ slices of 256 entries, each entry words_ words: entry v of
    // slice k is v(x) * x^(r + 8k) mod g, left-aligned (bit 63 of word 0 is
    // the coefficient of x^(r-1)).  The register takes slices_ bytes a step.
    int slices_ = 0;
    std::vector<uint64_t> table_;
    std::vector<uint64_t> gLeft_;  // g without x^r, left-aligned, for bit steps
};

}  // namespace codes
