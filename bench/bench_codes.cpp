// Throughput of the shared code engines on the sector sizes the schemes use,
// each beside a reference implementation of the public algorithm it competes
// with, measured in the same run.  The references are written here from the
// published algorithms:
//  - Hamming: the word-wide line/column parity used by common kernel
//    software ECC (32-bit words, unrolled accumulation of the even-selector
//    line parities, the odd ones as the total minus them, a byte-parity
//    table for the final parities);
//  - BCH: the classic table encoder (remainder held as 32-bit words, four
//    256-entry remainder tables, one 32-bit message word per step, loops
//    over the register words);
//  - Reed-Solomon: the classic LFSR encoder (generator in index form,
//    exponent sums reduced modulo 2^m - 1, parity array shifted each step);
//  - CRC-32: the classic byte-at-a-time table form, over a page and over a
//    64 MiB image (the job runner's image checksum), with ReadImage beside it
//    for the speed of plain memory reads.
// Each reference is checked against its engine before timing starts.
//
// Besides Google Benchmark's own lines, the run ends with a table of each
// engine beside its reference (median when --benchmark_repetitions is set).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbm/schemes/reserved_area/Monahans_BCH.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/hamming.h"
#include "bbm/codes/rs.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 rng(1);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "reference and engine differ: %s\n", what);
        std::exit(1);
    }
}

// ---- Hamming reference --------------------------------------------------

// Parity of every byte value, as the reference's final step looks it up.
struct ByteParityTable {
    uint8_t v[256];
    constexpr ByteParityTable() : v()
    {
        for (int i = 0; i < 256; ++i) {
            int x = i ^ (i >> 4);
            x ^= x >> 2;
            v[i] = uint8_t((x ^ (x >> 1)) & 1);
        }
    }
};
constexpr ByteParityTable kByteParity;

// Parity of a 32-bit word: folded to a byte, then looked up.
unsigned Parity32(uint32_t x)
{
    x ^= x >> 16;
    x ^= x >> 8;
    return kByteParity.v[x & 0xFF];
}

// The 3-byte code of 256 or 512 bytes, stored inverted: byte 0 = LPo3 LPe3
// .. LPo0 LPe0 (bit 7 first), byte 1 = LPo7 .. LPe4, byte 2 = CP5 .. CP0
// then LPo8 LPe8 (512) or two ones (256).
void RefHamming(const uint8_t* buf, size_t size, uint8_t code[3])
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane order below is little-endian");
    uint32_t par = 0, rp4 = 0, rp6 = 0, rp8 = 0, rp10 = 0, rp12 = 0, rp14 = 0, rp16 = 0;
    const size_t blocks = size / 64;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t w[16];
        std::memcpy(w, buf + 64 * i, 64);
        // Word k of the block holds bytes 4k..4k+3: rp4/rp6/rp8/rp10 gather the
        // words whose bit 0/1/2/3 is clear (address bits 2..5 clear).
        uint32_t t = w[0];
        rp4 ^= w[0];
        t ^= w[1];
        rp6 ^= t;
        t ^= w[2];
        rp4 ^= w[2];
        t ^= w[3];
        rp8 ^= t;
        t ^= w[4];
        rp4 ^= w[4];
        rp6 ^= w[4];
        t ^= w[5];
        rp6 ^= w[5];
        t ^= w[6];
        rp4 ^= w[6];
        t ^= w[7];
        rp10 ^= t;
        t ^= w[8];
        rp4 ^= w[8];
        rp6 ^= w[8];
        rp8 ^= w[8];
        t ^= w[9];
        rp6 ^= w[9];
        rp8 ^= w[9];
        t ^= w[10];
        rp4 ^= w[10];
        rp8 ^= w[10];
        t ^= w[11];
        rp8 ^= w[11];
        t ^= w[12];
        rp4 ^= w[12];
        rp6 ^= w[12];
        t ^= w[13];
        rp6 ^= w[13];
        t ^= w[14];
        rp4 ^= w[14];
        t ^= w[15];
        par ^= t;
        // The block number gives address bits 6, 7 and 8.
        if ((i & 1) == 0)
            rp12 ^= t;
        if ((i & 2) == 0)
            rp14 ^= t;
        if ((i & 4) == 0)
            rp16 ^= t;
    }
    const unsigned total = Parity32(par);
    // Lanes 0..3 of par: bytes of address 0..3 modulo 4.
    const unsigned lpe0 = Parity32(par & 0x00FF00FFu), lpe1 = Parity32(par & 0x0000FFFFu);
    const unsigned lpe[9] = {lpe0,           lpe1,           Parity32(rp4),  Parity32(rp6), Parity32(rp8),
                             Parity32(rp10), Parity32(rp12), Parity32(rp14), Parity32(rp16)};
    unsigned lp = 0;
    for (int j = 0; j < 9; ++j)
        lp |= (lpe[j] | (lpe[j] ^ total) << 1) << (2 * j);
    uint32_t c = par ^ (par >> 16);
    c = (c ^ (c >> 8)) & 0xFF;
    const uint8_t* bp = kByteParity.v;
    const unsigned cp = bp[c & 0x55] | bp[c & 0xAA] << 1 | bp[c & 0x33] << 2 | bp[c & 0xCC] << 3 | bp[c & 0x0F] << 4 |
                        bp[c & 0xF0] << 5;
    code[0] = uint8_t(~lp);
    code[1] = uint8_t(~(lp >> 8));
    code[2] = uint8_t(~((cp << 2) | (size == 512 ? (lp >> 16) & 3 : 0)));
}

// The same code through the engine: parities, then a layout table.
using codes::layout::C;
using codes::layout::L;
using codes::layout::Z;
const codes::ParityBit kLayout256[24] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), Z,       Z,       C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

void EngineHamming(const uint8_t* buf, size_t size, uint8_t code[3])
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(buf, size);
    const uint32_t v = ~codes::PackParities(p, size == 256 ? kLayout256 : codes::kLineColumn512, 24);
    code[0] = uint8_t(v);
    code[1] = uint8_t(v >> 8);
    code[2] = uint8_t(v >> 16);
}

using HammingFn = void (*)(const uint8_t*, size_t, uint8_t*);

// A 2,048-byte page in sectors of `size` bytes.
void BM_Hamming(benchmark::State& state, HammingFn fn, size_t size)
{
    const std::vector<uint8_t> page = RandomBytes(2048);
    uint8_t code[3];
    for (auto _ : state) {
        for (size_t s = 0; s < 2048; s += size) {
            fn(page.data() + s, size, code);
            benchmark::DoNotOptimize(code);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}

void CheckHamming()
{
    std::mt19937 rng(2);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<uint8_t> d(512);
        for (auto& b : d)
            b = uint8_t(rng());
        for (size_t size : {size_t(256), size_t(512)}) {
            uint8_t a[3], b[3];
            RefHamming(d.data(), size, a);
            EngineHamming(d.data(), size, b);
            Check(std::memcmp(a, b, 3) == 0, "Hamming");
        }
    }
}

// ---- BCH reference ------------------------------------------------------

class RefBch {
public:
    // generator: coefficient of x^i at index i, degree >= 32.
    explicit RefBch(const std::vector<uint8_t>& generator)
        : r_(int(generator.size()) - 1), words_((r_ + 31) / 32), tab_(size_t(4 * 256 * words_), 0)
    {
        // Remainders of single message words, by bitwise long division: entry
        // (b, v) is the byte v placed at byte b of a 32-bit word (b = 0 the
        // least significant, the last to enter).
        std::vector<uint32_t> g(size_t(words_), 0);  // g without x^r, left-aligned
        for (int p = 0; p < r_; ++p) {
            if (generator[size_t(p)]) {
                const int q = r_ - 1 - p;
                g[size_t(q / 32)] |= 1u << (31 - q % 32);
            }
        }
        for (int b = 0; b < 4; ++b) {
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t* e = &tab_[size_t((b * 256 + int(v)) * words_)];
                const uint32_t word = v << (8 * b);
                for (int bit = 31; bit >= 0; --bit) {
                    const uint32_t f = (e[0] >> 31) ^ ((word >> bit) & 1u);
                    for (int k = 0; k + 1 < words_; ++k)
                        e[k] = (e[k] << 1) | (e[k + 1] >> 31);
                    e[words_ - 1] <<= 1;
                    if (f) {
                        for (int k = 0; k < words_; ++k)
                            e[k] ^= g[size_t(k)];
                    }
                }
            }
        }
    }

    // len a multiple of 4; parity: the remainder highest coefficient first,
    // most significant bit first, padded at the end.
    void Encode(const uint8_t* data, size_t len, uint8_t* parity) const
    {
        uint32_t rem[kMaxWords + 1] = {};
        const int l = words_;
        for (size_t i = 0; i < len; i += 4) {
            const uint32_t w = rem[0] ^ ((uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) |
                                         (uint32_t(data[i + 2]) << 8) | data[i + 3]);
            const uint32_t* p0 = &tab_[size_t((0 * 256 + (w & 0xFF)) * unsigned(l))];
            const uint32_t* p1 = &tab_[size_t((1 * 256 + ((w >> 8) & 0xFF)) * unsigned(l))];
            const uint32_t* p2 = &tab_[size_t((2 * 256 + ((w >> 16) & 0xFF)) * unsigned(l))];
            const uint32_t* p3 = &tab_[size_t((3 * 256 + (w >> 24)) * unsigned(l))];
            for (int k = 0; k < l; ++k)
                rem[k] = rem[k + 1] ^ p0[k] ^ p1[k] ^ p2[k] ^ p3[k];
        }
        const size_t bytes = size_t(r_ + 7) / 8;
        for (size_t k = 0; k < bytes; ++k)
            parity[k] = uint8_t(rem[k / 4] >> (24 - 8 * (k % 4)));
        if (r_ % 8)
            parity[bytes - 1] &= uint8_t(0xFF << (8 - r_ % 8));
    }

private:
    static constexpr int kMaxWords = 20;
    int r_;
    int words_;
    std::vector<uint32_t> tab_;
};

struct BchPair {
    codes::BchCode engine;
    RefBch ref;
    size_t parityBytes;
    explicit BchPair(int t)
        : engine(codes::GaloisField(13, 0x201B), t), ref(engine.Generator()),
          parityBytes(size_t(engine.ParityBits() + 7) / 8)
    {}
};

const BchPair& Bch(int t)
{
    static const BchPair t4(4), t8(8);
    return t == 4 ? t4 : t8;
}

// A 2,048-byte page as four 512-byte sectors.
void BM_Bch(benchmark::State& state, int t, bool reference)
{
    const BchPair& code = Bch(t);
    const std::vector<uint8_t> page = RandomBytes(2048);
    uint8_t parity[16];
    for (auto _ : state) {
        for (int s = 0; s < 4; ++s) {
            if (reference)
                code.ref.Encode(page.data() + 512 * s, 512, parity);
            else
                code.engine.Encode(page.data() + 512 * s, 512, codes::BitOrder::MsbFirst, parity, code.parityBytes,
                                   codes::ParityLayout{});
            benchmark::DoNotOptimize(parity);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}

void CheckBch()
{
    std::mt19937 rng(3);
    for (int t : {4, 8}) {
        const BchPair& code = Bch(t);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> d(512);
            for (auto& b : d)
                b = uint8_t(rng());
            uint8_t a[16], b[16];
            code.ref.Encode(d.data(), d.size(), a);
            code.engine.Encode(d.data(), d.size(), codes::BitOrder::MsbFirst, b, code.parityBytes,
                               codes::ParityLayout{});
            Check(std::memcmp(a, b, code.parityBytes) == 0, "BCH");
        }
    }
}

void BM_BootRomBch(benchmark::State& state)
{
    std::vector<uint8_t> data = RandomBytes(BCH::kDataBytes);
    uint8_t parity[BCH::kParityBytes];
    CalBootRomEcc(data.data(), parity);  // builds the tables outside the timing
    for (auto _ : state) {
        CalBootRomEcc(data.data(), parity);
        benchmark::DoNotOptimize(parity);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kDataBytes);
}

// ---- Reed-Solomon reference ----------------------------------------------

class RefRs {
public:
    RefRs(int m, uint32_t poly, int fcr, int nroots)
        : mm_(m), nn_((1 << m) - 1), nroots_(nroots), alpha_(size_t(nn_ + 1)), index_(size_t(nn_ + 1)),
          gen_(size_t(nroots + 1))
    {
        // Log and antilog tables; index_[0] = nn_ stands for log(0).
        uint32_t sr = 1;
        index_[0] = nn_;
        alpha_[size_t(nn_)] = 0;
        for (int i = 0; i < nn_; ++i) {
            index_[sr] = i;
            alpha_[size_t(i)] = int(sr);
            sr <<= 1;
            if (sr & (1u << m))
                sr ^= poly;
            sr &= uint32_t(nn_);
        }
        // Generator by its coefficients (gen_[j] = coefficient of x^j), then in
        // index form.
        gen_[0] = 1;
        for (int i = 0, root = fcr; i < nroots; ++i, ++root) {
            gen_[size_t(i + 1)] = 1;
            for (int j = i; j > 0; --j) {
                const int g = gen_[size_t(j)];
                gen_[size_t(j)] =
                    g ? gen_[size_t(j - 1)] ^ alpha_[size_t(Mod(index_[size_t(g)] + root))] : gen_[size_t(j - 1)];
            }
            gen_[0] = alpha_[size_t(Mod(index_[size_t(gen_[0])] + root))];
        }
        for (int& g : gen_)
            g = index_[size_t(g)];
    }

    // parity[0] is the highest coefficient.
    void Encode(const uint16_t* data, size_t n, uint16_t* parity) const
    {
        for (int j = 0; j < nroots_; ++j)
            parity[j] = 0;
        for (size_t i = 0; i < n; ++i) {
            const int feedback = index_[size_t((data[i] ^ parity[0]) & nn_)];
            if (feedback != nn_) {
                for (int j = 1; j < nroots_; ++j)
                    parity[j] = uint16_t(parity[j] ^ alpha_[size_t(Mod(feedback + gen_[size_t(nroots_ - j)]))]);
            }
            std::memmove(&parity[0], &parity[1], sizeof(uint16_t) * size_t(nroots_ - 1));
            parity[nroots_ - 1] = feedback != nn_ ? uint16_t(alpha_[size_t(Mod(feedback + gen_[0]))]) : 0;
        }
    }

private:
    int Mod(int x) const
    {
        while (x >= nn_) {
            x -= nn_;
            x = (x >> mm_) + (x & nn_);
        }
        return x;
    }
    int mm_, nn_, nroots_;
    std::vector<int> alpha_, index_, gen_;
};

struct RsPair {
    codes::RsCode engine{codes::GaloisField(10, 0x409), 1, 8};
    RefRs ref{10, 0x409, 1, 8};
};

const RsPair& Rs()
{
    static const RsPair rs;
    return rs;
}

void BM_Rs(benchmark::State& state, bool reference)
{
    const RsPair& rs = Rs();
    std::vector<uint8_t> bytes = RandomBytes(512);
    std::vector<uint16_t> sym(bytes.begin(), bytes.end());
    uint16_t parity[8];
    for (auto _ : state) {
        if (reference)
            rs.ref.Encode(sym.data(), sym.size(), parity);
        else
            rs.engine.Encode(sym.data(), sym.size(), parity);
        benchmark::DoNotOptimize(parity);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}

void CheckRs()
{
    std::mt19937 rng(4);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint16_t> sym(512);
        for (auto& s : sym)
            s = uint16_t(rng() & 0x3FF);
        uint16_t a[8], b[8];
        Rs().ref.Encode(sym.data(), sym.size(), a);
        Rs().engine.Encode(sym.data(), sym.size(), b);
        for (int j = 0; j < 8; ++j)
            Check(a[j] == b[7 - j], "Reed-Solomon");
    }
}

// ---- CRC-32 reference -----------------------------------------------------

// The classic byte-at-a-time table form of the reflected CRC-32 of IEEE
// 802.3: register = table[(register ^ byte) & 0xFF] ^ (register >> 8).
struct RefCrc32Table {
    uint32_t v[256];
    constexpr RefCrc32Table() : v()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i;
            for (int k = 0; k < 8; ++k)
                r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
            v[i] = r;
        }
    }
};
constexpr RefCrc32Table kRefCrc32;

uint32_t RefCrc32Update(uint32_t reg, const uint8_t* data, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        reg = kRefCrc32.v[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
    return reg;
}

using CrcFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// The image checksum as the job runner takes it (seed 0xFFFFFFFF, no final
// complement) over a page and over an image larger than the caches.
constexpr size_t kImageBytes = size_t(64) << 20;

const std::vector<uint8_t>& Image()
{
    static const std::vector<uint8_t> image = RandomBytes(kImageBytes);
    return image;
}

void BM_Crc32(benchmark::State& state, CrcFn fn, size_t size)
{
    const std::vector<uint8_t>& data = Image();
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(0xFFFFFFFFu, data.data(), size));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Memory speed on this machine: the image read as words and XOR-ed.
void BM_ReadImage(benchmark::State& state)
{
    const std::vector<uint8_t>& data = Image();
    for (auto _ : state) {
        uint64_t x = 0;
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, data.data() + i, 8);
            x ^= w;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void CheckCrc()
{
    const std::vector<uint8_t>& data = Image();
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        const size_t at = rng() % 4096, len = rng() % 20000;
        Check(codes::Crc32Update(0xFFFFFFFFu, data.data() + at, len) ==
                  RefCrc32Update(0xFFFFFFFFu, data.data() + at, len),
              "CRC-32");
    }
    Check(codes::Crc32Update(0xFFFFFFFFu, data.data(), data.size()) ==
              RefCrc32Update(0xFFFFFFFFu, data.data(), data.size()),
          "CRC-32 of the image");
}

// ---- Engine beside reference ----------------------------------------------

// Console output as usual, and the throughput of every "<name>/engine" and
// "<name>/reference" run kept for the closing table: the median of the
// repetitions when there are several, else the single run.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            const std::string name = run.run_name.str();
            if (median || !medianSeen_.count(name))
                rate_[name] = it->second;
            if (median)
                medianSeen_[name] = true;
        }
    }

    void PrintPairs() const
    {
        std::printf("\n%-14s %14s %14s %8s\n", "code", "engine MB/s", "reference MB/s", "ratio");
        for (const auto& kv : rate_) {
            const std::string& name = kv.first;
            const std::string suffix = "/engine";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string base = name.substr(0, name.size() - suffix.size());
            auto ref = rate_.find(base + "/reference");
            if (ref == rate_.end())
                continue;
            std::printf("%-14s %14.1f %14.1f %8.2f\n", base.c_str(), kv.second / 1e6, ref->second / 1e6,
                        kv.second / ref->second);
        }
    }

private:
    std::map<std::string, double> rate_;
    std::map<std::string, bool> medianSeen_;
};

}  // namespace

int main(int argc, char** argv)
{
    CheckHamming();
    CheckBch();
    CheckRs();
    CheckCrc();
    benchmark::RegisterBenchmark("Hamming256/engine", BM_Hamming, EngineHamming, size_t(256));
    benchmark::RegisterBenchmark("Hamming256/reference", BM_Hamming, RefHamming, size_t(256));
    benchmark::RegisterBenchmark("Hamming512/engine", BM_Hamming, EngineHamming, size_t(512));
    benchmark::RegisterBenchmark("Hamming512/reference", BM_Hamming, RefHamming, size_t(512));
    benchmark::RegisterBenchmark("BchT4/engine", BM_Bch, 4, false);
    benchmark::RegisterBenchmark("BchT4/reference", BM_Bch, 4, true);
    benchmark::RegisterBenchmark("BchT8/engine", BM_Bch, 8, false);
    benchmark::RegisterBenchmark("BchT8/reference", BM_Bch, 8, true);
    benchmark::RegisterBenchmark("Rs10Bit512/engine", BM_Rs, false);
    benchmark::RegisterBenchmark("Rs10Bit512/reference", BM_Rs, true);
    benchmark::RegisterBenchmark("BootRomBch", BM_BootRomBch);
    benchmark::RegisterBenchmark("Crc32Page/engine", BM_Crc32, codes::Crc32Update, size_t(2048));
    benchmark::RegisterBenchmark("Crc32Page/reference", BM_Crc32, RefCrc32Update, size_t(2048));
    benchmark::RegisterBenchmark("Crc32Image/engine", BM_Crc32, codes::Crc32Update, kImageBytes);
    benchmark::RegisterBenchmark("Crc32Image/reference", BM_Crc32, RefCrc32Update, kImageBytes);
    benchmark::RegisterBenchmark("ReadImage", BM_ReadImage);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    benchmark::Shutdown();
    return 0;
}
