/*
 * Builds a generator polynomial from roots or given coefficients and divides messages by it to get
 * check symbols. Both ways end in Build, which keeps the logarithms in gLog_ index for index with
 * g_. Encode then multiplies by adding logarithms and changes no member.
 */
#include "bbm/codes/rs.h"

namespace codes {

RsCode::RsCode(const GaloisField& gf, int firstRoot, int nroots) : gf_(gf)
{
    std::vector<int> exps;
    for (int i = 0; i < nroots; ++i)
        exps.push_back(firstRoot + i);
    FromRoots(exps);
}

RsCode::RsCode(const GaloisField& gf, const std::vector<int>& rootExponents) : gf_(gf)
{
    FromRoots(rootExponents);
}

RsCode::RsCode(const GaloisField& gf, const std::vector<uint16_t>& generator) : gf_(gf), g_(generator)
{
    // Encode takes the top coefficient as 1 and ParitySymbols counts from the size, so zeros at
    // the top must go.
    while (g_.size() > 1 && g_.back() == 0)
        g_.pop_back();
    if (g_.empty())
        g_.push_back(1);
    Build();
}

void RsCode::FromRoots(const std::vector<int>& exps)
{
    g_.assign(1, 1);
    for (int e : exps) {
        // The remainder keeps the sign of e: with order 1023, -1 stays -1 and is lifted to 1022.
        long k = e % gf_.Order();
        if (k < 0)
            k += gf_.Order();
        uint16_t root = gf_.Exp(k);
        std::vector<uint16_t> next(g_.size() + 1, 0);
        for (size_t i = 0; i < g_.size(); ++i) {
            // Times (x + root): the x share moves up one power, the root share stays; {1} becomes
            // {root, 1}.
            next[i + 1] ^= g_[i];
            next[i] ^= gf_.Mul(g_[i], root);
        }
        g_.swap(next);
    }
    Build();
}

void RsCode::Build()
{
    const uint16_t mask = uint16_t(gf_.Order());
    gLog_.clear();
    for (uint16_t& c : g_) {
        c &= mask;
        gLog_.push_back(gf_.Log(c));
    }
}

void RsCode::Encode(const uint16_t* data, size_t n, uint16_t* parity) const
{
    const int np = ParitySymbols();
    const uint16_t mask = uint16_t(gf_.Order());
    for (int j = 0; j < np; ++j)
        parity[j] = 0;
    if (np == 0)
        return;
    for (size_t i = 0; i < n; ++i) {
        uint16_t f = uint16_t((data[i] & mask) ^ parity[np - 1]);
        int lf = gf_.Log(f);
        // Runs downward so that parity[j - 1] still holds its value from before this symbol.
        for (int j = np - 1; j > 0; --j) {
            uint16_t prod = (lf < 0 || gLog_[size_t(j)] < 0) ? 0 : gf_.ExpOfSum(lf, gLog_[size_t(j)]);
            parity[j] = uint16_t(parity[j - 1] ^ prod);
        }
        parity[0] = (lf < 0 || gLog_[0] < 0) ? 0 : gf_.ExpOfSum(lf, gLog_[0]);
    }
}

const RsCode& Rs10Roots1To8()
{
    static const RsCode code(GaloisField(10, 0x409), 1, 8);
    return code;
}

}  // namespace codes
