// The NAND algorithm of this module on a simulated programmer: the object
// built by AlgoCreate (or a test device definition), handed the host, and
// helpers that run its operations as the host does and look into the
// devices' storage.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CXAlgorithm.h"
#include "nand/StdNand.h"
#include "sim/programmer.h"
#include "image_page.h"

namespace nandtest {

constexpr std::uint32_t kPageBytes = 2176;
constexpr std::uint32_t kPages = 64;
constexpr std::uint32_t kBlockBytes = kPageBytes * kPages;
constexpr testsupport::PageLayout kImageLayout{kPages, kPageBytes};

// Distinct bytes for every page of an image: block, page and offset mixed,
// with the bad-block mark byte (first spare byte) left 0xFF.
inline std::vector<std::uint8_t> PatternImage(std::uint32_t blocks, std::uint32_t pageBytes = kPageBytes,
                                              std::uint32_t pages = kPages, std::uint32_t mainBytes = 2048)
{
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * pages * pageBytes);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < pages; ++p)
            for (std::uint32_t i = 0; i < pageBytes; ++i) {
                const std::size_t at = (static_cast<std::size_t>(b) * pages + p) * pageBytes + i;
                img[at] = static_cast<std::uint8_t>((b * 7 + p * 13 + i * 3 + (i >> 8)) ^ (b >> 3));
                if (i == mainBytes)
                    img[at] = 0xFF;
            }
    return img;
}

class Rig {
public:
    explicit Rig(const sim::ProgrammerConfig& cfg, std::function<CXAlgorithm*()> create = AlgoCreate) : prog(cfg)
    {
        StdNandLoadReset();
        alg = create();
        nand = static_cast<StdNand*>(alg);
        alg->ProgApiPtrSet(&prog.host());
        host().SetValue("Bad block handling type", 1);
    }
    ~Rig()
    {
        CXAlgorithm::AlgorithmDestruct(alg);
        // Whatever the test checked, the algorithm never did what the
        // hardware would not survive.
        const auto& c = prog.board().counters();
        EXPECT_EQ(prog.board().ModelErrors(), 0u)
            << "state machine: busy starts " << c.sm_busy_starts << ", bus conflicts " << c.sm_bus_conflicts
            << ", buffer conflicts " << c.sm_buffer_conflicts << ", source errors " << c.sm_source_errors
            << "; loader busy starts " << c.loader_busy_starts;
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    sim::ProgrammerHost& host() { return prog.host(); }
    sim::NandDevice& dev(int dut) { return *prog.device(dut); }

    sim::OpResult Init()
    {
        return prog.Run([&] { return static_cast<int>(nand->Initialize()); });
    }
    sim::OpResult PowerUp()
    {
        return prog.Run([&] { return static_cast<int>(nand->PowerUp()); });
    }
    sim::OpResult PowerDown()
    {
        return prog.Run([&] { return static_cast<int>(nand->PowerDown()); });
    }
    sim::OpResult Erase()
    {
        return prog.Run([&] { return static_cast<int>(nand->Erase()); });
    }
    sim::OpResult BlankCheck()
    {
        return prog.Run([&] { return static_cast<int>(nand->BlankCheck()); });
    }
    sim::OpResult IDCheck()
    {
        return prog.Run([&] { return static_cast<int>(nand->IDCheck()); });
    }

    // The host's window over blocks [first, first + n) of its image.
    ImagePageInfo Window(std::uint32_t first, std::uint32_t n, bool wholeImage = false)
    {
        return host().Window(first, n, nand->m_PageBytes * nand->m_PagesPerBlock, wholeImage);
    }
    sim::OpResult Program(ImagePageInfo w)
    {
        return prog.Run([&] { return static_cast<int>(nand->Program(w)); });
    }
    sim::OpResult Verify(ImagePageInfo w)
    {
        return prog.Run([&] { return static_cast<int>(nand->Verify(w)); });
    }
    sim::OpResult Read(ImagePageInfo w)
    {
        return prog.Run([&] { return static_cast<int>(nand->Read(w)); });
    }

    // Initialize and power up, both expected to pass.
    void Start()
    {
        auto r = Init();
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = PowerUp();
        ASSERT_FALSE(r.failed()) << r.error->text;
    }

    bool EventLogHas(const std::string& text)
    {
        for (const auto& line : host().EventLog())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    sim::Programmer prog;
    CXAlgorithm* alg = nullptr;
    StdNand* nand = nullptr;
};

// Four populated sockets of this device with the given factory bad blocks.
inline sim::ProgrammerConfig Config(sim::ProgrammerConfig cfg, const std::array<std::vector<std::uint32_t>, 4>& bad)
{
    for (int i = 0; i < 4; ++i)
        cfg.sockets[i].bad_blocks = bad[i];
    return cfg;
}
// ... with none (an overload, not a default argument: clang 14 leaves the
// default-argument temporary's vector constructor unemitted in some loops).
inline sim::ProgrammerConfig Config(sim::ProgrammerConfig cfg)
{
    for (auto& s : cfg.sockets)
        s.bad_blocks.clear();
    return cfg;
}

}  // namespace nandtest
