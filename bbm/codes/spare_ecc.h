// The 3-byte spare-area Hamming code over a 512-byte sector that the
// framework offers to every scheme, in its three stored forms.  All three
// carry the same line and column parities (see bbm/codes/hamming.h); they
// differ in inversion and, for make_ecc_512, in the order of two bit pairs.
#pragma once

// Result of EccGen3 and make_ecc_512; callers copy it into their spare image
// before the next call.
extern unsigned char ecc_gen[3];

// Code of the 512 bytes at sector into ecc_gen; every bit inverted when
// invert is true.
void EccGen3(const unsigned char* sector, bool invert);

// Code of the 512 bytes at sector, inverted, into out[0..2].
void EccGen_S(unsigned char* sector, unsigned char* out);

// Code of the 512 bytes at sector into ecc_gen, never inverted, with the two
// lowest parity pairs of byte 0 stored odd-before-even (bits 0..3 =
// LPo0 LPe0 LPo1 LPe1).
void make_ecc_512(unsigned char* sector);
