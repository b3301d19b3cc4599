/*
 * Computes one code per sector through Code512 and stores it plain, inverted or with bits
 * exchanged, EccGen3 and make_ecc_512 overwriting the shared ecc_gen while EccGen_S leaves it
 * untouched.
 */
#include "bbm/codes/spare_ecc.h"

#include "bbm/codes/hamming.h"

unsigned char ecc_gen[3];

namespace {

void Code512(const unsigned char* sector, unsigned char out[3])
{
    codes::LineColumnParity p = codes::ComputeLineColumnParity(sector, 512);
    codes::PackLineColumn3(p, out);
}

}  // namespace

void EccGen3(const unsigned char* sector, bool invert)
{
    Code512(sector, ecc_gen);
    if (invert) {
        for (unsigned char& b : ecc_gen)
            b = static_cast<unsigned char>(~b);
    }
}

void EccGen_S(unsigned char* sector, unsigned char* out)
{
    unsigned char code[3];
    Code512(sector, code);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<unsigned char>(~code[i]);
}

void make_ecc_512(unsigned char* sector)
{
    Code512(sector, ecc_gen);
    // Exchange the bits inside each of the two lowest pairs of byte 0.
    unsigned char b = ecc_gen[0];
    // Mask 0x05 moves bits 0 and 2 up, 0x0A moves bits 1 and 3 down: 0x36 becomes 0x39.
    ecc_gen[0] = static_cast<unsigned char>((b & 0xF0) | ((b & 0x05) << 1) | ((b & 0x0A) >> 1));
}
