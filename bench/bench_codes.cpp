// Throughput of the shared code engines on the sector sizes the schemes use.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bbm/Monahans_BCH.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/rs.h"
#include "bbm/codes/spare_ecc.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// A 2,048-byte page as four 512-byte sectors.
void BM_Hamming512(benchmark::State& state) {
  std::vector<uint8_t> page = RandomBytes(2048);
  for (auto _ : state) {
    for (int s = 0; s < 4; ++s) {
      EccGen3(page.data() + 512 * s, false);
      benchmark::DoNotOptimize(ecc_gen);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}
BENCHMARK(BM_Hamming512);

void BM_Bch8Gf13Sector(benchmark::State& state) {
  const codes::BchCode code(codes::GaloisField(13, 0x201B), 8);
  std::vector<uint8_t> page = RandomBytes(2048);
  uint8_t parity[13];
  for (auto _ : state) {
    for (int s = 0; s < 4; ++s) {
      code.Encode(page.data() + 512 * s, 512, codes::BitOrder::MsbFirst, parity, sizeof parity,
                  codes::ParityLayout{});
      benchmark::DoNotOptimize(parity);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}
BENCHMARK(BM_Bch8Gf13Sector);

void BM_BootRomBch(benchmark::State& state) {
  std::vector<uint8_t> data = RandomBytes(BCH::kDataBytes);
  uint8_t parity[BCH::kParityBytes];
  CalBootRomEcc(data.data(), parity);  // builds the tables outside the timing
  for (auto _ : state) {
    CalBootRomEcc(data.data(), parity);
    benchmark::DoNotOptimize(parity);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kDataBytes);
}
BENCHMARK(BM_BootRomBch);

void BM_Rs10Bit512(benchmark::State& state) {
  const codes::RsCode rs(codes::GaloisField(10, 0x409), 1, 8);
  std::vector<uint8_t> bytes = RandomBytes(512);
  std::vector<uint16_t> sym(bytes.begin(), bytes.end());
  uint16_t parity[8];
  for (auto _ : state) {
    rs.Encode(sym.data(), sym.size(), parity);
    benchmark::DoNotOptimize(parity);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_Rs10Bit512);

void BM_Crc32(benchmark::State& state) {
  const codes::Crc crc(codes::kCrc32);
  std::vector<uint8_t> data = RandomBytes(2048);
  for (auto _ : state) benchmark::DoNotOptimize(crc.Compute(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}
BENCHMARK(BM_Crc32);

}  // namespace
