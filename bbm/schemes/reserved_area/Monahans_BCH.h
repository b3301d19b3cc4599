// Binary BCH code of the boot ROM of the Monahans processor family: t = 16
// over GF(2^15) (field polynomial x^15 + x + 1), shortened to 2,080 data
// bytes and 30 parity bytes.  The boot ROM reads and corrects the first
// 2,080 bytes of a page with it, so the parity is bit-exact.
//
// Field elements are held as exponents of alpha (0 .. 32,766), 0x7FFF
// standing for the zero element.
#pragma once

class BCH {
public:
    static constexpr int kZero = 0x7FFF;      // the zero element
    static constexpr int kFieldSize = 32768;  // table entries
    static constexpr int kParityBits = 240;   // degree of the generator
    static constexpr int kCodeBits = 16880;   // 16,640 data + 240 parity bits
    static constexpr int kDataBytes = 2080;
    static constexpr int kParityBytes = 30;

    // alpha^e as an integer for e < 32,767; entry 32,767 is 0.
    static int exp2IntConversionTable[kFieldSize];
    // Exponents of the generator's 240 roots: the cyclotomic cosets of
    // alpha^1 .. alpha^32.
    static int root[kParityBits];

    BCH();

    int multiply(int a, int b) const;
    int add(int a, int b) const;
    // out (degP + degQ + 1 entries) = p * q, coefficients as exponents.
    void polyMult(const int* p, int degP, const int* q, int degQ, int* out) const;
    // r (degG entries) = m mod g over GF(2), coefficients 0 or 1.
    void findRemainderGF2(const int* m, int degM, const int* g, int degG, int* r) const;
    // Clears m[0..239] and computes r = m mod g for a message of degree 16,879.
    void encode(int* m, int* r) const;

    // Generator coefficient of x^i (0 or 1), i = 0 .. 240.
    int generator(int i) const { return g[i]; }

private:
    static void BuildTables();

    int int2ExpConversionTable[kFieldSize];
    int g[kParityBits + 1];
};

// 30 parity bytes of the 2,080 data bytes; byte 0 bit 0 is the highest
// message coefficient, parity byte 0 bit 7 the coefficient of x^0.
void CalBootRomEcc(const unsigned char* data, unsigned char* parity);
