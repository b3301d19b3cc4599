// Main-area sector codes of the XSR and PIA special pages: Hamming-type
// line and column parities of a 512-byte sector (bbm/codes/hamming.h),
// complemented, in the arrangements the flash drivers read.
#pragma once

#include <cstdint>

// Bus-width value that selects the 8-bit arrangement of ECC_GenM.
extern const unsigned char BW_X08;

// 3-byte code of the 512 bytes at data into ecc[0..2]; bus_width BW_X08
// gives the byte-address arrangement, any other value the 16-bit-word one.
void ECC_GenM(unsigned char* ecc, unsigned int* data, unsigned char bus_width);
// The same over a byte pointer.
void XsrEccGenM(const std::uint8_t* data, std::uint8_t ecc[3], bool bus8);

// 3-byte code of the ADI XSR driver (its own arrangement per word size).
void AdiXsrEcc(const std::uint8_t* data, std::uint8_t ecc[3], bool bus8);

// 4-byte code of the PIA driver: line parities, column parities and the
// sector's total parity in the high nibble of the last byte.
void PiaEcc4(const std::uint8_t* data, std::uint8_t ecc[4]);
