// Order of the bits of a byte when a byte string is read as a bit string.
#pragma once

namespace codes {

enum class BitOrder {
    MsbFirst,  // bit 7 of each byte first
    LsbFirst,  // bit 0 of each byte first
};

}  // namespace codes
