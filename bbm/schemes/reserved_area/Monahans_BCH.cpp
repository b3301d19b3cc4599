#include "bbm/schemes/reserved_area/Monahans_BCH.h"

#include <cstdint>
#include <vector>

#include "bbm/codes/bch.h"
#include "platform/dbgcon.h"

int BCH::exp2IntConversionTable[BCH::kFieldSize];
int BCH::root[BCH::kParityBits];

void BCH::BuildTables()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    int v = 1;
    for (int e = 0; e < kZero; ++e) {
        exp2IntConversionTable[e] = v;
        v <<= 1;
        if (v & 0x8000)
            v ^= 0x8003;
    }
    exp2IntConversionTable[kZero] = 0;

    // Union of the cyclotomic cosets {r, 2r, 4r, ...} of 1 .. 32.
    static bool used[kZero];
    int n = 0;
    for (int i = 1; i <= 32; ++i) {
        if (used[i])
            continue;
        int c = i;
        do {
            used[c] = true;
            if (n < kParityBits)
                root[n++] = c;
            c = (2 * c) % kZero;
        } while (c != i);
    }
}

BCH::BCH()
{
    BuildTables();
    for (int e = 0; e < kFieldSize; ++e)
        int2ExpConversionTable[exp2IntConversionTable[e]] = e;

    int tmp[kParityBits + 1];
    for (int i = 0; i <= kParityBits; ++i)
        g[i] = kZero;
    g[0] = 0;
    for (int k = 0; k < kParityBits; ++k) {
        const int factor[2] = {root[k], 0};  // alpha^root + x
        polyMult(g, k, factor, 1, tmp);
        for (int i = 0; i <= k + 1; ++i)
            g[i] = tmp[i];
    }
    for (int i = 0; i <= kParityBits; ++i) {
        if (g[i] == 0) {
            g[i] = 1;
        } else if (g[i] == kZero) {
            g[i] = 0;
        } else {
            dbgprintf("BCH constructor error!\n");
        }
    }
}

int BCH::multiply(int a, int b) const
{
    if (a == kZero || b == kZero)
        return kZero;
    return (a + b) % kZero;
}

int BCH::add(int a, int b) const
{
    return int2ExpConversionTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

void BCH::polyMult(const int* p, int degP, const int* q, int degQ, int* out) const
{
    for (int i = 0; i <= degP + degQ; ++i)
        out[i] = kZero;
    for (int i = 0; i <= degP; ++i) {
        for (int j = 0; j <= degQ; ++j)
            out[i + j] = add(out[i + j], multiply(p[i], q[j]));
    }
}

void BCH::findRemainderGF2(const int* m, int degM, const int* gp, int degG, int* r) const
{
    if (degM < degG) {
        for (int i = 0; i < degG; ++i)
            r[i] = i <= degM ? m[i] : 0;
        return;
    }
    std::vector<int> w(m, m + degM + 1);
    for (int i = degM; i >= degG; --i) {
        if (!w[size_t(i)])
            continue;
        for (int j = 0; j <= degG; ++j)
            w[size_t(i - degG + j)] ^= gp[j];
    }
    for (int i = 0; i < degG; ++i)
        r[i] = w[size_t(i)];
}

void BCH::encode(int* m, int* r) const
{
    for (int i = 0; i < kParityBits; ++i)
        m[i] = 0;
    findRemainderGF2(m, kCodeBits - 1, g, kParityBits, r);
}

void CalBootRomEcc(const unsigned char* data, unsigned char* parity)
{
    // The field and generator are built once; the division runs on the
    // shared BCH engine's remainder tables.  Byte 0 bit 0 is the highest coefficient, so bytes enter least
    // significant bit first; the remainder is stored from x^0 upward, most
    // significant bit of each byte first.
    static const BCH* bch = new BCH();
    static const codes::BchCode* code = [] {
        std::vector<uint8_t> gen(BCH::kParityBits + 1);
        for (int i = 0; i <= BCH::kParityBits; ++i)
            gen[size_t(i)] = uint8_t(bch->generator(i));
        return new codes::BchCode(gen);
    }();
    codes::ParityLayout layout;
    layout.highFirst = false;
    layout.bits = codes::BitOrder::MsbFirst;
    code->Encode(data, BCH::kDataBytes, codes::BitOrder::LsbFirst, parity, BCH::kParityBytes, layout);
}
