// Arithmetic in GF(2^m), 2 <= m <= 16, on the polynomial basis of a field
// polynomial whose root alpha (the element 2) must be primitive.  Elements
// are m-bit values whose bit i is the coefficient of alpha^i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codes {

class GaloisField {
public:
    // poly: bit i = coefficient of x^i, including x^m (e.g. 0x201B for
    // x^13 + x^4 + x^3 + x + 1).
    GaloisField(int m, uint32_t poly);

    int Degree() const { return m_; }
    uint32_t Polynomial() const { return poly_; }
    int Order() const { return n_; }  // 2^m - 1, the multiplicative order
    // False when alpha is not primitive for the polynomial given; the
    // arithmetic is then meaningless (though it stays within its tables) and
    // the field must not be used.
    bool Primitive() const { return primitive_; }

    // alpha^e for any e >= 0 (taken modulo the order).
    uint16_t Exp(long e) const { return exp_[size_t(e % n_)]; }
    // alpha^e for 0 <= e < 2 * Order(), without the reduction (sums of two
    // logarithms).
    uint16_t ExpOfSum(int a, int b) const { return exp_[size_t(a + b)]; }
    // Logarithm of a nonzero element (0..order-1); -1 for zero.
    int Log(uint16_t v) const { return v ? log_[v] : -1; }

    uint16_t Mul(uint16_t a, uint16_t b) const { return (a && b) ? exp_[size_t(log_[a] + log_[b])] : 0; }
    uint16_t Inv(uint16_t a) const { return a ? exp_[size_t(n_ - log_[a])] : 0; }
    uint16_t Div(uint16_t a, uint16_t b) const { return (a && b) ? exp_[size_t(log_[a] + n_ - log_[b])] : 0; }

private:
    int m_;
    uint32_t poly_;
    int n_;
    bool primitive_;
    std::vector<uint16_t> exp_;  // 2n entries so that sums of two logs index directly
    std::vector<int32_t> log_;
};

}  // namespace codes
