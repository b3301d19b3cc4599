// A small scheme test bench: drives one bad-block scheme over the simulated
// host the way the NAND algorithm does (job initialization, power-up scan
// and notifications, program / read walks over the logical blocks), with
// four simple in-memory devices in place of the NAND hardware.
//
//     testsupport::SchemeBench bench(*host);          // this device's geometry
//     bench.SetActiveDuts(0xF);
//     ASSERT_FALSE(bench.Init(1).failed());           // "Bad block handling type" = 1
//     bench.SetFactoryBad(0, 3);                      // DUT 1 block 3 bad
//     ASSERT_FALSE(bench.PowerUp().failed());
//     auto phys = bench.Translate(3);                 // {4, 3, 3, 3}
//     bench.Program(bench.WholeImage());              // pages land in Device(s)
//
// A device page reads 0xFF until programmed; programming clears bits (AND)
// as NAND does.  Factory bad blocks carry 0x00 in the first spare byte of
// pages 0 and 1.  The power-up scan honours the scheme's mark style when
// the setting "bad block detection" is nonzero.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/regs.h"
#include "sim/host.h"
#include "image_page.h"

namespace testsupport {

struct SchemeGeometry {
    std::uint32_t dev_blocks = 1024;
    std::uint32_t img_blocks = 1024;
    std::uint32_t pages_per_blk = 64;
    std::uint32_t blk_bad_max = 20;
    std::uint32_t page_size = 2048;  // main words
    std::uint32_t spare_sz = 128;    // spare words
    std::uint8_t dev_width = 8;
};

// One socket's device: sparse pages, erased = 0xFF.
class BenchDevice {
public:
    explicit BenchDevice(std::uint32_t page_bytes) : m_page_bytes(page_bytes) {}

    std::vector<std::uint8_t> Page(std::uint32_t block, std::uint32_t page) const
    {
        auto it = m_pages.find({block, page});
        if (it == m_pages.end())
            return std::vector<std::uint8_t>(m_page_bytes, 0xFF);
        return it->second;
    }
    bool Programmed(std::uint32_t block, std::uint32_t page) const { return m_pages.count({block, page}) != 0; }
    // The page's bytes without a copy; null while it is erased.
    const std::uint8_t* Find(std::uint32_t block, std::uint32_t page) const
    {
        auto it = m_pages.find({block, page});
        return it == m_pages.end() ? nullptr : it->second.data();
    }
    // Programs the first `bytes` bytes of the page (bits can only clear).
    void Program(std::uint32_t block, std::uint32_t page, const std::uint8_t* data, std::uint32_t bytes)
    {
        auto& p = m_pages[{block, page}];
        if (p.empty())
            p.assign(m_page_bytes, 0xFF);
        for (std::uint32_t i = 0; i < bytes && i < m_page_bytes; ++i)
            p[i] &= data[i];
    }
    void Erase(std::uint32_t block)
    {
        for (auto it = m_pages.begin(); it != m_pages.end();)
            it = it->first.first == block ? m_pages.erase(it) : std::next(it);
    }
    // Blocks with at least one programmed page.
    std::set<std::uint32_t> ProgrammedBlocks() const
    {
        std::set<std::uint32_t> blocks;
        for (const auto& kv : m_pages)
            blocks.insert(kv.first.first);
        return blocks;
    }
    void Clear() { m_pages.clear(); }

private:
    std::uint32_t m_page_bytes;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> m_pages;
};

class SchemeBench {
public:
    explicit SchemeBench(sim::SimHost& host, SchemeGeometry g = {})
        : m_host(host), m_geo(g),
          m_page_bytes((g.dev_width / 8) * (g.page_size + g.spare_sz)), m_devices{BenchDevice(m_page_bytes),
                                                                                  BenchDevice(m_page_bytes),
                                                                                  BenchDevice(m_page_bytes),
                                                                                  BenchDevice(m_page_bytes)}
    {}

    ~SchemeBench() { Destroy(); }

    // ---- the programmer's state ----

    // DUT mask of the sockets taking part (socket register bits 12-15).
    void SetActiveDuts(std::uint16_t mask)
    {
        const auto reg = sim::hostaddr::kSocket;
        platform::Out16(reg, static_cast<std::uint16_t>((platform::In16(reg) & 0x0FFF) | ((mask & 0xF) << 12)));
    }
    // Marks a block bad on one DUT as the factory does.
    void SetFactoryBad(int dut_index, std::uint32_t block)
    {
        std::vector<std::uint8_t> page(m_page_bytes, 0xFF);
        page[m_geo.page_size * (m_geo.dev_width / 8)] = 0x00;
        for (std::uint32_t p = 0; p < 2; ++p)
            m_devices[dut_index].Program(block, p, page.data(), m_page_bytes);
    }
    // The same block list bad on every DUT of the mask.
    void SetFactoryBad(std::uint16_t dut_mask, std::initializer_list<std::uint32_t> blocks)
    {
        for (int s = 0; s < 4; ++s)
            if (dut_mask & (1u << s))
                for (auto b : blocks)
                    SetFactoryBad(s, b);
    }
    BenchDevice& Device(int dut_index) { return m_devices[dut_index]; }

    const SchemeGeometry& Geometry() const { return m_geo; }
    std::uint32_t PageBytes() const { return m_page_bytes; }
    std::uint32_t BlockBytes() const { return m_page_bytes * m_geo.pages_per_blk; }
    // Page `p` of block `b` of the host's image, in this bench's geometry.
    std::vector<std::uint8_t> ImagePage(std::uint32_t b, std::uint32_t p) const
    {
        return testsupport::ImagePage(m_host.Image(), {m_geo.pages_per_blk, m_page_bytes}, b, p);
    }

    // An image of `blocks` logical blocks whose every page is filled with a
    // pattern naming its block and page (bytes 0-3: block, 4-7: page, the
    // rest the low byte of block + page + offset); set as the host's image.
    void SetPatternImage(std::uint32_t blocks)
    {
        std::vector<std::uint8_t> image(std::size_t(blocks) * BlockBytes());
        for (std::uint32_t b = 0; b < blocks; ++b)
            for (std::uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
                std::uint8_t* page = &image[(std::size_t(b) * m_geo.pages_per_blk + p) * m_page_bytes];
                PatternPage(b, p, page);
            }
        m_host.SetImage(std::move(image));
    }
    void PatternPage(std::uint32_t b, std::uint32_t p, std::uint8_t* page) const
    {
        for (std::uint32_t i = 0; i < m_page_bytes; ++i)
            page[i] = static_cast<std::uint8_t>(b + p + i);
        for (int i = 0; i < 4; ++i) {
            page[i] = static_cast<std::uint8_t>(b >> (24 - 8 * i));
            page[4 + i] = static_cast<std::uint8_t>(p >> (24 - 8 * i));
        }
    }
    // A window over the whole image set in the host.
    ImagePageInfo WholeImage()
    {
        const std::uint32_t blocks = static_cast<std::uint32_t>(m_host.Image().size() / BlockBytes());
        return m_host.Window(0, blocks, BlockBytes(), true);
    }

    // ---- job initialization ----

    BadBlockMgr::BB_SCHEME_PARAMS Params()
    {
        BadBlockMgr::BB_SCHEME_PARAMS p{};
        p.dev_blocks = m_geo.dev_blocks;
        p.img_blocks = m_geo.img_blocks;
        p.pages_per_blk = m_geo.pages_per_blk;
        p.blk_bad_max = m_geo.blk_bad_max;
        p.page_size = m_geo.page_size;
        p.spare_sz = m_geo.spare_sz;
        p.api_p = &m_host;
        p.dev_width = m_geo.dev_width;
        return p;
    }

    // Sets "Bad block handling type" to the identifier, then as the job
    // initialization: GetAllBBSchemes, Construct, GetBadBlockMarkOffset,
    // Initialize, NewImageDataNotify, and BB_QueryStyle when "bad block
    // detection" is nonzero.
    sim::OpResult Init(std::uint32_t scheme_id)
    {
        m_host.SetValue("Bad block handling type", scheme_id);
        return InitFromSettings();
    }
    sim::OpResult InitFromSettings()
    {
        return m_host.RunOperation([this] {
            BadBlockMgr::GetAllBBSchemes();
            if (!m_scheme) {
                BadBlockMgr::BB_SCHEME_PARAMS p = Params();
                m_scheme = BadBlockMgr::Construct(&p, nullptr);
                m_mark_offset = m_scheme->GetBadBlockMarkOffset() & 0xFF;
                m_scheme->Initialize();
                m_scheme->NewImageDataNotify();
            }
            std::uint32_t detection = 0;
            m_host.SFValueGet("bad block detection", &detection);
            m_detection = detection;
            m_style = detection ? m_scheme->BB_QueryStyle() : BBMARK_DEFAULT;
            return 0;
        });
    }
    BadBlockMgr* Scheme() const { return m_scheme; }
    std::uint32_t MarkOffset() const { return m_mark_offset; }

    // ---- power-up ----

    // The bad-block scan of the devices into the per-block bytes, then the
    // notifications: GetBlocksToMarkBad, NewDevicesNotify, ReportBadBlock
    // for every bad block in ascending order, ReportBackBadBlock,
    // PostBadBlockInfo, BadBlocksReadNotify (nonzero: error 553).
    sim::OpResult PowerUp()
    {
        return m_host.RunOperation([this] {
            if (!Scan())
                return 1;
            int counts[4] = {};
            std::uint32_t* lists[4] = {};
            std::vector<std::uint8_t> mark_page(m_page_bytes, 0xFF);
            int pages = 0;
            m_scheme->GetBlocksToMarkBad(counts, lists, mark_page.data(), &pages);
            m_scheme->NewDevicesNotify();
            for (std::uint32_t b = 0; b < m_geo.dev_blocks; ++b) {
                if (m_bb_bytes[b] && m_scheme->ReportBadBlock(m_bb_bytes[b], b) != 0) {
                    m_host.ExceptionThrow(553, __LINE__, "..\\stdnand", "Unknown error calling ReportBadBlock");
                    return 1;
                }
            }
            m_scheme->ReportBackBadBlock(m_bb_bytes.data());
            m_scheme->PostBadBlockInfo();
            if (m_scheme->BadBlocksReadNotify() != 0) {
                m_host.ExceptionThrow(553, __LINE__, "..\\stdnand",
                                      "unexpected number or position of bad blocks see eventlog");
                return 1;
            }
            return 0;
        });
    }
    // The per-block bad-block bytes of the last scan.
    const std::vector<std::uint8_t>& BadBlockBytes() const { return m_bb_bytes; }

    // ---- block walks ----

    // Physical block per DUT for a logical block, as the algorithm asks.
    std::array<std::uint32_t, 4> Translate(std::uint32_t logical)
    {
        std::array<std::uint32_t, 4> phys{};
        if (logical < m_scheme->NumBlocksProgGet() || logical < m_scheme->NumBlocksReadGet())
            m_scheme->BlockNumTranslate(logical, phys.data());
        else
            phys.fill(logical);
        return phys;
    }
    // Translate inside a host operation; the error, if any, is returned.
    sim::OpResult TranslateOp(std::uint32_t logical, std::array<std::uint32_t, 4>& phys)
    {
        return m_host.RunOperation([&] {
            phys = Translate(logical);
            return 0;
        });
    }

    // Program of the window: pre-programmed scheme blocks first, then the
    // logical blocks of the window below NumBlocksProgGet that the host
    // enables for programming, page by page into the active devices.
    sim::OpResult Program(ImagePageInfo window)
    {
        return m_host.RunOperation([&] {
            const std::uint16_t active = LM_Phapi::m_initialized ? ActiveDUTMaskGet() : 0xF;
            std::set<std::uint32_t> preprog;
            const int n_pre = m_scheme->GetNumBlocksPreProg();
            for (int i = 0; i < n_pre; ++i) {
                std::uint32_t phys[4] = {};
                const std::uint32_t logical = m_scheme->GetPreProgBlock(i, phys);
                ProgramBlock(logical, phys, window, active);
                preprog.insert(logical);
            }
            const std::uint32_t first = window.beg_sector;
            const std::uint32_t end = std::min(first + window.num_sectors, m_scheme->NumBlocksProgGet());
            for (std::uint32_t b = first; b < end; ++b) {
                if (preprog.count(b) || !m_host.BlockEnableGet(1, b))
                    continue;
                std::uint32_t phys[4] = {};
                m_scheme->BlockNumTranslate(b, phys);
                ProgramBlock(b, phys, window, active);
            }
            return 0;
        });
    }

    // Read of the window: the logical blocks below NumBlocksReadGet, each
    // page read from DUT 1 (the first active DUT) into the buffer that
    // PageDataGetRead names; then NewImageDataNotify.
    sim::OpResult Read(ImagePageInfo window)
    {
        return m_host.RunOperation([&] {
            const std::uint16_t active = ActiveDUTMaskGet();
            int dut = 0;
            while (dut < 4 && !(active & (1u << dut)))
                ++dut;
            if (dut == 4)
                return 1;
            const std::uint32_t first = window.beg_sector;
            const std::uint32_t end = std::min(first + window.num_sectors, m_scheme->NumBlocksReadGet());
            for (std::uint32_t b = first; b < end; ++b) {
                std::uint32_t phys[4] = {};
                m_scheme->BlockNumTranslate(b, phys);
                for (std::uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
                    const std::uint32_t words = m_scheme->NumWordsReadPerPageGet(b, p);
                    std::uint8_t* data = nullptr;
                    m_scheme->PageDataGetRead(b, p, data, window);
                    if (!data)
                        continue;
                    const std::uint8_t* page = m_devices[dut].Find(phys[dut], p);
                    const std::size_t n = std::min<std::size_t>(words * (m_geo.dev_width / 8), m_page_bytes);
                    if (page)
                        std::memcpy(data, page, n);
                    else
                        std::memset(data, 0xFF, n);
                }
            }
            m_scheme->NewImageDataNotify();
            return 0;
        });
    }

    // Ends the scheme as the algorithm's destruction does.
    void Destroy()
    {
        if (m_scheme) {
            BadBlockMgr* s = m_scheme;
            m_scheme = nullptr;
            s->DeleteObj();
        }
    }

private:
    void ProgramBlock(std::uint32_t logical, const std::uint32_t phys[4], ImagePageInfo& window, std::uint16_t active)
    {
        for (std::uint32_t p = 0; p < m_geo.pages_per_blk; ++p) {
            const std::uint32_t words = m_scheme->NumWordsProgPerPageGet(logical, p);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
            std::uint8_t* data[4] = {};
            m_scheme->PageDataGet(logical, p, mode, data, window);
            for (int s = 0; s < 4; ++s) {
                if (!(active & (1u << s)))
                    continue;
                std::uint8_t* d = mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? data[0] : data[s];
                if (d)
                    m_devices[s].Program(phys[s], p, d, words * (m_geo.dev_width / 8));
            }
        }
    }

    // One bus word of a device page (an 8-bit bus drives the low byte only;
    // the undriven high byte reads as ones).
    std::uint16_t Word(int s, std::uint32_t block, std::uint32_t page, std::uint32_t w) const
    {
        return Word(m_devices[s].Find(block, page), w);
    }
    // ... of a page's bytes (null: erased).
    std::uint16_t Word(const std::uint8_t* bytes, std::uint32_t w) const
    {
        auto byte = [bytes](std::uint32_t i) { return bytes ? bytes[i] : 0xFF; };
        if (m_geo.dev_width == 16)
            return static_cast<std::uint16_t>((byte(2 * w) << 8) | byte(2 * w + 1));
        return static_cast<std::uint16_t>(0xFF00 | byte(w));
    }

    // Mismatch bits per DUT of one word compare: bit s when DUT s+1
    // differs from `value` in a bit that `mask` does not hide.
    std::uint16_t Compare(std::uint32_t block, std::uint32_t page, std::uint32_t w, std::uint16_t value,
                          std::uint16_t mask) const
    {
        std::uint16_t bits = 0;
        for (int s = 0; s < 4; ++s)
            if ((Word(s, block, page, w) ^ value) & ~mask & 0xFFFF)
                bits |= 1u << s;
        return bits;
    }

    bool Scan()
    {
        const std::uint16_t active = ActiveDUTMaskGet();
        m_bb_bytes.assign(m_geo.dev_blocks, 0);
        m_scheme->BB_InitialHandleBBMark();
        const std::uint32_t page_words = m_geo.page_size + m_geo.spare_sz;
        if (m_detection && m_style == BBMARK_TABLE) {
            std::vector<std::uint16_t> cells[4];
            for (auto& c : cells)
                c.assign(page_words, 0);
            const int n = m_scheme->BB_TableGetNumPages();
            for (int i = 0; i < n && std::uint64_t(i) < std::uint64_t(m_geo.pages_per_blk) * m_geo.dev_blocks; ++i) {
                int block = 0, page = 0;
                m_scheme->BB_TableQueryPage(i, block, page);
                for (int s = 0; s < 4; ++s) {
                    const std::uint8_t* bytes = m_devices[s].Find(block, page);
                    for (std::uint32_t w = 0; w < page_words; ++w)
                        cells[s][w] =
                            static_cast<std::uint16_t>(Word(bytes, w) & (m_geo.dev_width == 8 ? 0xFF : 0xFFFF));
                }
                std::uint16_t* bufs[4] = {cells[0].data(), cells[1].data(), cells[2].data(), cells[3].data()};
                if (m_scheme->BB_TableAnalyzeResult(i, bufs) == 0)
                    break;
            }
        } else if (m_detection && m_style == BBMARK_PAGECHECK) {
            std::vector<std::uint16_t> expected(page_words), mask(page_words), result(page_words);
            bool stop = false;
            for (std::uint32_t b = 0; b < m_geo.dev_blocks && !stop; ++b) {
                const int n = m_scheme->BB_MarkGetNumPages(b);
                for (int j = 0; j < n && std::uint32_t(j) < m_geo.pages_per_blk; ++j) {
                    int page = 0;
                    m_scheme->BB_MarkQueryPage(j, b, page, expected.data(), mask.data());
                    for (std::uint32_t w = 0; w < page_words; ++w)
                        result[w] = Compare(b, page, w, expected[w], mask[w]);
                    const BBMARK_RESULT r = m_scheme->BB_MarkAnalyzePageResult(j, b, result.data());
                    if ((r >> 8) & active) {
                        stop = true;
                        break;
                    }
                }
            }
        }
        if (m_detection && m_style != BBMARK_DEFAULT) {
            if (ActiveDUTMaskGet() == 0)
                return false;
            if (m_scheme->BB_GetBadBlockInfo(m_bb_bytes.data()))
                return true;
            if (m_detection == 1) {
                m_host.EvtLogPost("BB mark style As error met\n");
                m_host.MisCompare(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<std::uint8_t>(ActiveDUTMaskGet()), 0, 0);
                return false;
            }
            m_host.EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
        }
        // Factory marks of pages 0 and 1.
        const bool special = m_scheme->HasSpecialBBmark();
        for (std::uint32_t b = 0; b < m_geo.dev_blocks; ++b) {
            std::uint16_t bad = 0;
            for (std::uint32_t p = 0; p < 2; ++p) {
                const std::uint32_t col = m_geo.page_size + (special ? 0 : m_mark_offset);
                bad |= special ? SpecialCompare(b, p, col, m_scheme->GetSpecialBBmark())
                               : Compare(b, p, col, 0xFFFF, m_geo.dev_width == 8 ? 0xFF00 : 0);
            }
            m_bb_bytes[b] = static_cast<std::uint8_t>(bad & active & 0xF);
        }
        return true;
    }

    // The spare words from `col` on judged with a code table.
    std::uint16_t SpecialCompare(std::uint32_t b, std::uint32_t p, std::uint32_t col, const std::uint16_t* codes) const
    {
        if (!codes)
            return 0;
        bool started = false;
        std::uint16_t m = 0;
        for (std::uint32_t i = 0; codes[i] != BBMARK_END && col + i < m_geo.page_size + m_geo.spare_sz; ++i) {
            const std::uint16_t code = codes[i];
            if (code < 1 || code > 6)
                continue;
            const std::uint16_t mask = code <= 2 ? 0x0000 : code <= 4 ? 0xFF00 : 0x00FF;
            const std::uint16_t bits = Compare(b, p, col + i, 0xFFFF, mask);
            if (!started) {
                m = bits;
                started = true;
            } else if (code & 1) {
                m &= bits;
            } else {
                m |= bits;
            }
            if ((code & 1) && m == 0)
                return 0;
        }
        return m;
    }

    sim::SimHost& m_host;
    SchemeGeometry m_geo;
    std::uint32_t m_page_bytes;
    std::array<BenchDevice, 4> m_devices;
    BadBlockMgr* m_scheme = nullptr;
    std::uint32_t m_mark_offset = 0;
    std::uint32_t m_detection = 0;
    BBMARK_STYLE_E m_style = BBMARK_DEFAULT;
    std::vector<std::uint8_t> m_bb_bytes;
};

}  // namespace testsupport
