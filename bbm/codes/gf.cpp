#include "bbm/codes/gf.h"

namespace codes {

GaloisField::GaloisField(int m, uint32_t poly)
    : m_(m), poly_(poly), n_((1 << m) - 1), primitive_(true), exp_(size_t(2 * ((1 << m) - 1)), 0),
      log_(size_t(1) << m, -1)
{
    uint32_t v = 1;
    for (int e = 0; e < n_; ++e) {
        if (e > 0 && v == 1)
            primitive_ = false;  // alpha's order is below 2^m - 1
        exp_[size_t(e)] = uint16_t(v);
        exp_[size_t(e + n_)] = uint16_t(v);
        if (log_[v] < 0)
            log_[v] = e;
        v <<= 1;
        if (v & (1u << m))
            v ^= poly | (1u << m);  // the x^m term is implied
        v &= uint32_t(n_);
    }
    if (v != 1)
        primitive_ = false;
    // Elements that alpha does not reach (only when it is not primitive) get
    // logarithm 0 so that every table index stays in range.
    for (size_t i = 1; i < log_.size(); ++i) {
        if (log_[i] < 0)
            log_[i] = 0;
    }
}

}  // namespace codes
