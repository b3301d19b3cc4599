// The on-device records of the BTSS, L5000, SONY and UBI partition schemes,
// built apart from any device: known bytes, and every code checked with the
// independent references of ref_codes.h.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bbm/schemes/partition/BBMgr_HUMAX_UBI.h"
#include "bbm/schemes/partition/BBMgr_IP8850E_MICRON_UBI.h"
#include "bbm/schemes/partition/btss_records.h"
#include "bbm/schemes/partition/l5000_bbt.h"
#include "bbm/schemes/partition/sony_bbt.h"
#include "bbm/schemes/partition/ubi_records.h"
#include "ref_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parses pairs of hex digits into bytes, with spaces allowed before, between and after the pairs.
// Digits must come in twos because p moves two characters per byte. Text that does not start with
// a hex digit makes std::stoi throw, which fails the test.
Bytes Hex(const char* s)
{
    Bytes out;
    for (const char* p = s; *p;) {
        while (*p == ' ')
            ++p;
        // Skipping spaces may have reached the terminator, so trailing blanks end the loop here
        // instead of being parsed as a byte.
        if (!*p)
            break;
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

Bytes Slice(const uint8_t* p, size_t n)
{
    return Bytes(p, p + n);
}

// std::mt19937 yields the same sequence for a given seed on every platform, so a failure with
// these bytes can be repeated. Each byte is the low 8 bits of one generator output.
Bytes RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(g());
    return b;
}

// A whole page is 2048 main bytes and 128 spare bytes. The page builders get the full 2176.
constexpr uint32_t kPage = 2176, kMain = 2048;

// GF(2^13) with the polynomial x^13 + x^4 + x^3 + x + 1, which is 0x201B. The function-local
// static builds it once for the BTSS, L5000 and IP8855E checks.
const ref::Field& Gf13()
{
    static const ref::Field f(13, 0x201B);
    return f;
}

// ---- BTSS ----------------------------------------------------------------

TEST(BtssRecords, Crc16KnownAnswerAndReference)
{
    EXPECT_EQ(btss::Crc16(reinterpret_cast<const uint8_t*>("abc"), 3), 0x6B11);
    // 2020 bytes is also the length the status page's CRC covers.
    Bytes r = RandomBytes(2020, 1);
    EXPECT_EQ(btss::Crc16(r.data(), r.size()), ref::Crc16Msb(r.data(), r.size(), 0x8005, 0x4F4E));
}

// Every 512-byte chunk of the main area with its 13 parity bytes in the
// spare area is a codeword of the t = 8 code: 16 zero syndromes.
void ExpectBtssSpare(const uint8_t* page)
{
    // Chunk k has its parity at spare bytes 4 + 14k to 16 + 14k: 4-16, 18-30, 32-44 and 46-58. The
    // 104 bits are eight 13-bit groups, one for each correctable error. The bytes between the
    // parity fields, and those from 59 on, must stay 0xFF.
    const uint8_t* spare = page + kMain;
    for (int k = 0; k < 4; ++k) {
        auto cw = ref::Codeword(page + 512 * k, 512, spare + 4 + 14 * k, 104);
        EXPECT_TRUE(ref::SyndromesZero(Gf13(), cw, 16)) << "chunk " << k;
    }
    for (uint32_t i : {0u, 1u, 2u, 3u, 17u, 31u, 45u})
        EXPECT_EQ(spare[i], 0xFF) << "spare byte " << i;
    for (uint32_t i = 59; i < kPage - kMain; ++i)
        ASSERT_EQ(spare[i], 0xFF) << "spare byte " << i;
}

// The list starts with four fixed bytes, then a 16-bit count and 16-bit block numbers, high byte
// first. Blocks 37 and 700 become 00 25 and 02 BC after the count 00 02. The CRC follows the last
// entry directly, so its position moves with the count.
TEST(BtssRecords, ListPage)
{
    struct Case {
        std::vector<uint32_t> bad;
        const char* head;
    } cases[] = {
        {{}, "BA DD B1 0C 00 00"},
        {{37, 700}, "BA DD B1 0C 00 02 00 25 02 BC"},
        {{0x12345}, "BA DD B1 0C 00 01 23 45"},  // low 16 bits of the number
    };
    for (const auto& c : cases) {
        // The buffer starts as zeros, so a byte the builder fails to write shows up as 0x00 where
        // 0xFF is wanted.
        Bytes page(kPage, 0);
        btss::BuildListPage(page.data(), kPage, c.bad.data(), uint32_t(c.bad.size()));
        Bytes head = Hex(c.head);
        EXPECT_EQ(Slice(page.data(), head.size()), head);
        // The reference CRC runs over the expected bytes, not over the page, and takes in the four
        // fixed bytes and the count. It is stored low byte first, opposite to the fields before
        // it.
        uint16_t crc = ref::Crc16Msb(head.data(), head.size(), 0x8005, 0x4F4E);
        EXPECT_EQ(page[head.size()], crc & 0xFF);  // low byte first
        EXPECT_EQ(page[head.size() + 1], crc >> 8);
        for (size_t i = head.size() + 2; i < kMain; ++i)
            ASSERT_EQ(page[i], 0xFF) << i;
        ExpectBtssSpare(page.data());
    }
}

// The count passed in, 2, comes out as 00 02 at bytes 4 and 5. Apart from the 16-byte head, the
// four zero bytes at 1266 to 1269 and the CRC, the main area is 0xFF.
TEST(BtssRecords, StatPage)
{
    Bytes page(kPage, 0);
    btss::BuildStatPage(page.data(), kPage, 2);
    EXPECT_EQ(Slice(page.data(), 16), Hex("53 54 41 54 00 02 00 01 00 01 00 00 00 00 00 00"));
    for (uint32_t i = 16; i < 2022; ++i) {
        uint8_t want = (i >= 1266 && i < 1270) ? 0x00 : 0xFF;
        // The CRC sits at 2020 and 2021 and has no fixed value here; it is compared with the
        // reference below.
        if (i == 2020 || i == 2021)
            continue;
        ASSERT_EQ(page[i], want) << i;
    }
    // The CRC covers everything in front of it, the 0xFF filler included, so a change to any byte
    // below 2020 changes it.
    uint16_t crc = ref::Crc16Msb(page.data(), 2020, 0x8005, 0x4F4E);
    EXPECT_EQ(page[2020], crc & 0xFF);
    EXPECT_EQ(page[2021], crc >> 8);
    for (uint32_t i = 2022; i < kMain; ++i)
        ASSERT_EQ(page[i], 0xFF);
    ExpectBtssSpare(page.data());  // chunk 3 covers the CRC bytes
}

// ---- L5000 ---------------------------------------------------------------

TEST(L5000Pages, SectorCodeKnownAnswers)
{
    // Four 13-bit groups make 52 code bits, which fill seven bytes with 4 bits left over. That is
    // why both known codes end in a zero nibble. The three-byte message shows that the length is
    // taken from the argument and need not be 512.
    uint8_t code[7];
    Bytes ff(512, 0xFF);
    l5000::SectorCode(code, ff.data(), 512);
    EXPECT_EQ(Slice(code, 7), Hex("D7 EC 33 C6 69 53 80"));
    l5000::SectorCode(code, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(Slice(code, 7), Hex("86 94 10 26 25 40 C0"));
}

// The four sectors and the tail with their codes are codewords of the t = 4
// code (8 zero syndromes; the code's low 4 bits are padding).
void ExpectL5000Codes(const uint8_t* page)
{
    // Data and codes are interleaved: each sector is 512 bytes followed at once by its 7-byte
    // code, so sector k starts at 519k. The tail of 29 bytes starts at 4 * 519 = 2076, its code at
    // 2105, and from 2112 on the page is 0xFF.
    for (int k = 0; k < 4; ++k) {
        auto cw = ref::Codeword(page + 519 * k, 512, page + 519 * k + 512, 52);
        EXPECT_TRUE(ref::SyndromesZero(Gf13(), cw, 8)) << "sector " << k;
        EXPECT_EQ(page[519 * k + 518] & 0x0F, 0);
    }
    auto cw = ref::Codeword(page + 2076, 29, page + 2105, 52);
    EXPECT_TRUE(ref::SyndromesZero(Gf13(), cw, 8)) << "tail";
    for (uint32_t i = 2112; i < kPage; ++i)
        ASSERT_EQ(page[i], 0xFF);
}

// The whole page is compared, so a stray byte anywhere fails. Only sector 0 holds data other than
// 0xFF, at bytes 3 and 28 to 31. Sectors 1 to 3 therefore carry the known code of 512 bytes of
// 0xFF, and the tail carries the code of 29 such bytes.
TEST(L5000Pages, SignaturePage)
{
    Bytes page(kPage, 0);
    l5000::BuildSignaturePage(page.data(), kPage);
    Bytes want(kPage, 0xFF);
    want[3] = 0;
    std::memcpy(&want[28], Hex("BB BB AC AC").data(), 4);
    Bytes sector0 = Hex("9E 4B 78 80 5E 19 A0"), ff = Hex("D7 EC 33 C6 69 53 80");
    std::memcpy(&want[512], sector0.data(), 7);
    for (int k = 1; k < 4; ++k)
        std::memcpy(&want[519 * k + 512], ff.data(), 7);
    std::memcpy(&want[2105], Hex("13 42 A4 88 A1 01 D0").data(), 7);
    EXPECT_EQ(page, want);
}

TEST(L5000Pages, TablePage)
{
    // An empty list may come as a null pointer with count 0. The table page has BB BB AC AC inside
    // the tail, at 2084, where the signature page has it in sector 0, so the two tail codes
    // differ.
    Bytes page(kPage, 0);
    l5000::BuildTablePage(page.data(), kPage, nullptr, 0);
    EXPECT_EQ(Slice(&page[2084], 4), Hex("BB BB AC AC"));
    EXPECT_EQ(Slice(&page[2105], 7), Hex("80 1E 86 EC 1F 84 90"));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Slice(&page[519 * k + 512], 7), Hex("D7 EC 33 C6 69 53 80"));

    // Each block takes two bytes and a sector holds 256 blocks. Block b is marked by 0x3F in the
    // second byte, at 519 * (b / 256) + 2 * (b % 256) + 1. Block 5 gives 11, block 256 starts
    // sector 1 and gives 519 + 1 = 520, and block 1023 gives 1557 + 510 + 1 = 2068.
    const uint32_t bad[] = {5, 256, 1023};
    l5000::BuildTablePage(page.data(), kPage, bad, 3);
    for (uint32_t i = 0; i < 2076; ++i) {
        // Bytes 512 to 518 of each 519-byte stride are code, not table. ExpectL5000Codes checks
        // them.
        bool code = (i % 519) >= 512;
        if (code)
            continue;
        uint8_t want = (i == 11 || i == 520 || i == 2068) ? 0x3F : 0xFF;
        ASSERT_EQ(page[i], want) << i;
    }
    ExpectL5000Codes(page.data());
}

// ---- SONY ----------------------------------------------------------------

const ref::Field& Gf10()
{
    // GF(2^10) with the polynomial x^10 + x^3 + 1. Data bytes become 10-bit symbols with the top
    // two bits zero; check symbols use all ten bits.
    static const ref::Field f(10, 0x409);
    return f;
}

// Symbols of a stored unit: the complemented data bytes, then the eight
// check symbols recovered from the stored (complemented, bit-packed) code.
std::vector<uint32_t> RsCodeword(const uint8_t* data, size_t n, const uint8_t code[10])
{
    std::vector<uint32_t> syms;
    for (size_t i = 0; i < n; ++i)
        syms.push_back(uint8_t(~data[i]));
    // Eight symbols of 10 bits fill the 80 bits of the code exactly. Bytes 0 to 7 load into lo as
    // a little-endian number and bytes 8 and 9 into hi, so that stream bit n is bit n of lo below
    // 64 and bit n - 64 of hi from there on.
    uint64_t lo = 0;
    for (int j = 7; j >= 0; --j)
        lo = (lo << 8) | code[j];
    uint32_t hi = code[8] | (code[9] << 8);
    for (int i = 0; i < 8; ++i) {
        int bit = 10 * i;
        uint32_t c = 0;
        for (int b = 0; b < 10; ++b) {
            // A symbol may straddle the two words, so each bit is picked on its own. Symbol 6
            // covers stream bits 60 to 69: four come from lo and six from hi.
            int at = bit + b;
            uint32_t v = at < 64 ? (lo >> at) & 1 : (hi >> (at - 64)) & 1;
            c |= v << b;
        }
        syms.push_back(~c & 0x3FF);  // c0 = NOT R7 first
    }
    return syms;
}

// The first two messages are the metadata of the main and mirror tables, and their codes reappear
// at byte 530 of the pages below. Since data and code are both stored complemented, 512 bytes of
// 0xFF are all-zero symbols and their code is again all 0xFF, so a blank unit is already valid.
TEST(SonyTable, ReedSolomonKnownAnswers)
{
    struct Case {
        Bytes data;
        const char* code;
    } cases[] = {
        {Hex("01 42 62 74 30 FF FF FF"), "75 C9 E0 4D CA B4 EB 39 17 93"},
        {Hex("01 31 74 62 42 FF FF FF"), "1A BA 08 2F E9 8E 15 84 5E BD"},
        {Bytes(512, 0x00), "AD 8B 78 DA 89 58 AB 62 27 30"},
        {Bytes(512, 0xFF), "FF FF FF FF FF FF FF FF FF FF"},
        {Hex("61 62 63"), "82 A7 29 CE D0 5E 4F AB 83 E3"},
    };
    for (const auto& c : cases) {
        uint8_t code[10];
        sony::UnitCode(code, c.data.data(), c.data.size());
        EXPECT_EQ(Slice(code, 10), Hex(c.code));
    }
    // Leading 0xFF bytes do not change a code.
    Bytes padded(512, 0xFF);
    // A 0xFF byte is the symbol zero, and zeros at the front add nothing to the remainder. The
    // three bytes must sit at the very end: followed by filler, they would have another code.
    padded[509] = 0x61, padded[510] = 0x62, padded[511] = 0x63;
    uint8_t code[10];
    sony::UnitCode(code, padded.data(), 512);
    EXPECT_EQ(Slice(code, 10), Hex("82 A7 29 CE D0 5E 4F AB 83 E3"));
}

TEST(SonyTable, CodeOfAnyUnitHasZeroSyndromes)
{
    Bytes unit = RandomBytes(512, 7);
    uint8_t code[10];
    sony::UnitCode(code, unit.data(), 512);
    // RsCodeword undoes the complement and the bit packing, so the evaluation sees plain symbols.
    // Eight check symbols give eight points at which a codeword must evaluate to zero.
    auto cw = RsCodeword(unit.data(), 512, code);
    for (uint32_t j = 1; j <= 8; ++j)
        EXPECT_EQ(ref::EvalSymbols(Gf10(), cw, j), 0u) << j;
    // One changed symbol leaves a single nonzero term in the sum, so the result cannot be zero.
    // This shows that the zeros above are not produced by a check that accepts everything.
    cw[100] ^= 1;
    EXPECT_NE(ref::EvalSymbols(Gf10(), cw, 1), 0u);
}

// A block has two bits, four blocks share a byte, and a bad block has both bits cleared. Block 5
// is byte 1, bits 2-3, which gives 0xF3; block 1023 is byte 255, bits 6-7. The mirror differs from
// the main table in its metadata only, so one expected code serves both.
TEST(SonyTable, PagesOfA1024BlockDevice)
{
    struct Case {
        std::vector<uint32_t> bad;
        const char* code;
    } cases[] = {
        {{}, "FF FF FF FF FF FF FF FF FF FF"},
        {{5, 1023}, "1E EA FF D7 4C 10 60 94 9F 76"},
        {{5}, "22 E6 52 A3 FB 0E AF 62 D7 A6"},
    };
    for (bool mirror : {false, true})
        for (const auto& c : cases) {
            Bytes page(kPage, 0);
            sony::BuildBlankTable(page.data(), kPage, mirror);
            for (uint32_t b : c.bad)
                sony::MarkBad(page.data(), b);
            // The spare fields are made after the last mark because the code covers the marks.
            // Marking a block later would leave a code that no longer fits the table.
            sony::MakeSpare(page.data(), 1024);
            Bytes want(kPage, 0xFF);
            for (uint32_t b : c.bad)
                want[b / 4] &= uint8_t(~(3u << (2 * (b % 4))));
            if (!c.bad.empty()) {
                EXPECT_EQ(page[1], 0xF3);
            }
            Bytes code = Hex(c.code);
            std::memcpy(&want[512], code.data(), 10);
            Bytes meta = mirror ? Hex("01 31 74 62 42 FF FF FF 1A BA 08 2F E9 8E 15 84 5E BD")
                                : Hex("01 42 62 74 30 FF FF FF 75 C9 E0 4D CA B4 EB 39 17 93");
            // The metadata is 8 bytes followed by its own 10-byte code, so it fills 522 to 539 and
            // ends the first 540-byte unit.
            std::memcpy(&want[522], meta.data(), meta.size());
            EXPECT_EQ(page, want) << (mirror ? "mirror" : "main") << " with " << c.bad.size();
        }
}

// A unit's 512 table bytes hold 2048 blocks, and units follow each other every 540 bytes. Block
// 2057 is entry 9 of unit 1, hence byte 2 and 0xF3. Block 5000 is entry 904 of unit 2.
TEST(SonyTable, LargerDevicesCodeEveryUnit)
{
    constexpr uint32_t kBig = 8192;
    Bytes page(kBig, 0);
    sony::BuildBlankTable(page.data(), kBig, false);
    sony::MarkBad(page.data(), 2048 + 9);  // unit 1, byte 2, bits 2-3
    sony::MarkBad(page.data(), 5000);      // unit 2
    EXPECT_EQ(page[540 + 2], 0xF3);
    // 5120 blocks are 2 * 2048 + 1024, so unit 2 is only half used. Its code still spans all 512
    // bytes, as the evaluation over the full unit shows.
    sony::MakeSpare(page.data(), 5120);  // two whole units and a part unit
    for (int u = 0; u < 3; ++u) {
        auto cw = RsCodeword(&page[540 * u], 512, &page[540 * u + 512]);
        for (uint32_t j = 1; j <= 8; ++j)
            EXPECT_EQ(ref::EvalSymbols(Gf10(), cw, j), 0u) << u;
    }
    EXPECT_EQ(Slice(&page[512], 10), Hex("FF FF FF FF FF FF FF FF FF FF"));  // unit 0 blank
    EXPECT_EQ(page[540 * 1 + 522], 0xFF);                                    // metadata in unit 0 only
}

// ---- UBI -----------------------------------------------------------------

TEST(UbiRecords, EraseCounterHeader)
{
    // The header is 28 bytes of fields, zeros up to byte 60 and a CRC over those 60 bytes. Numbers
    // are stored high byte first, so 0x12345678 appears as 12 34 56 78 at byte 24, and the offsets
    // 2048 and 4096 appear as 00 00 08 00 and 00 00 10 00.
    uint8_t h[64];
    ubi::BuildEcHeader(0x12345678, h);
    Bytes want = Hex("55 42 49 23 01 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 12 34 56 78");
    want.resize(60, 0);
    for (uint8_t b : Hex("F0 EF 31 82"))
        want.push_back(b);
    EXPECT_EQ(Slice(h, 64), want);
    // What a UBI reader computes over the first 60 bytes.
    EXPECT_EQ(ref::Crc32Reflected(h, 60), 0xF0EF3182u);
}

const ref::Field& Gf14()
{
    // x^14 + x^12 + x^11 + x + 1. With 14-bit groups a t = 4 code has 56 bits, exactly seven
    // bytes, so there are no padding bits as in the L5000 code.
    static const ref::Field f(14, (1u << 14) | (1u << 12) | (1u << 11) | 2 | 1);
    return f;
}

TEST(UbiRecords, HumaxSectorCodeKnownAnswers)
{
    uint8_t code[7];
    // 521 bytes are a 512-byte sector and the nine spare bytes in front of its code. A blank
    // sector in the template page therefore has this same code.
    Bytes ff(521, 0xFF);
    ubi::HumaxSectorCode(code, ff.data(), ff.size());
    EXPECT_EQ(Slice(code, 7), Hex("5A 5C A9 0D 3F 49 C0"));
    ubi::HumaxSectorCode(code, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(Slice(code, 7), Hex("36 94 ED 49 DA 30 69"));
}

// The same erase counter header as above, with the bytes of every 32-bit word reversed: 55 42 49
// 23 turns into 23 49 42 55, and the CRC F0 EF 31 82 into 82 31 EF F0. The sequence bytes are
// passed in already reversed and land at byte 24 as given.
TEST(UbiRecords, HumaxTemplatePage)
{
    Bytes page(kPage, 0);
    const uint8_t seq[4] = {0x78, 0x56, 0x34, 0x12};
    BBMgr_HUMAXUBI::BuildTemplate(page.data(), kPage, kMain, seq);
    Bytes want = Hex("23 49 42 55 00 00 00 01 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 00 78 56 34 12");
    want.resize(60, 0);
    for (uint8_t b : Hex("82 31 EF F0"))
        want.push_back(b);
    EXPECT_EQ(Slice(page.data(), 64), want);
    for (uint32_t i = 64; i < kMain; ++i)
        ASSERT_EQ(page[i], 0xFF);
    // Each sector owns 16 spare bytes, nine of 0xFF and then the 7-byte code. Four of them use up
    // bytes 0 to 63; the other half of the spare stays 0xFF.
    const uint8_t* spare = &page[kMain];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(spare[16 * k + i], 0xFF);
        // Sector, nine 0xFF, code: a codeword of the GF(2^14) t = 4 code.
        Bytes msg = Slice(&page[512 * k], 512);
        // The code covers the nine spare bytes too, so they join the message. Without them the
        // syndromes would not be zero.
        msg.insert(msg.end(), 9, 0xFF);
        auto cw = ref::Codeword(msg.data(), msg.size(), spare + 16 * k + 9, 56);
        EXPECT_TRUE(ref::SyndromesZero(Gf14(), cw, 8)) << k;
    }
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(Slice(spare + 16 * k + 9, 7), Hex("5A 5C A9 0D 3F 49 C0"));
    for (uint32_t i = 64; i < kPage - kMain; ++i)
        ASSERT_EQ(spare[i], 0xFF);
}

// An all-zero sector has an all-zero code, so nothing is inverted on the way, and a blank 0xFF
// sector needs a real, nonzero code. The 104 bits are eight 13-bit groups, as in BTSS, but bits
// are taken in the opposite order.
TEST(UbiRecords, Ip8855eSectorCode)
{
    uint8_t code[13];
    Bytes ff(512, 0xFF), zero(512, 0);
    ubi::Ip8855eSectorCode(code, ff.data());
    EXPECT_EQ(Slice(code, 13), Hex("08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52"));
    ubi::Ip8855eSectorCode(code, zero.data());
    EXPECT_EQ(Slice(code, 13), Bytes(13, 0));
    // Message and code bits least significant bit first: a codeword.
    Bytes r = RandomBytes(512, 3);
    ubi::Ip8855eSectorCode(code, r.data());
    auto cw = ref::Codeword(r.data(), 512, code, 104, /*msb_first=*/false);
    EXPECT_TRUE(ref::SyndromesZero(Gf13(), cw, 16));
}

// Here the header is stored in plain byte order and the sequence bytes are passed high byte first.
// The spare begins with 12 bytes of 0xFF, then the four 13-byte codes follow without gaps, up to
// byte 63.
TEST(UbiRecords, Ip8855eTemplatePage)
{
    Bytes page(kPage, 0);
    const uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
    BBMgr_IP8855E_MICRON_UBI::BuildTemplate(page.data(), kPage, kMain, seq);
    Bytes want = Hex("55 42 49 23 01 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 12 34 56 78");
    want.resize(60, 0);
    for (uint8_t b : Hex("F0 EF 31 82"))
        want.push_back(b);
    EXPECT_EQ(Slice(page.data(), 64), want);
    const uint8_t* spare = &page[kMain];
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(spare[i], 0xFF);
    uint8_t code[13];
    // Sector 0 holds the header, so its code depends on the sequence number and is computed here.
    // The other three are blank and have the fixed code.
    ubi::Ip8855eSectorCode(code, page.data());
    EXPECT_EQ(Slice(spare + 12, 13), Slice(code, 13));
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(Slice(spare + 12 + 13 * k, 13), Hex("08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52"));
}

// Bytes 24 to 31 are two little-endian words: 0x0500 is 20 * 64 and 0x1900 is 100 * 64. With the
// argument after each number set to 1, the word grows by 64, as 0x0540 and 0x1940 show.
TEST(UbiRecords, BootRecord)
{
    uint8_t r[60];
    ubi::BuildBootRecord(r, 20, 0, 100, 0);
    Bytes want = Hex("53 34 35 33 1F 0B 0E 0E 0F 0E 00 00 33 00 00 00 05 03 03 01 40 40 01 01"
                     " 00 05 00 00 00 19 00 00");
    want.insert(want.end(), 16, 0xFF);
    for (uint8_t b : Hex("00 04 00 00"))
        want.push_back(b);
    want.insert(want.end(), 8, 0xFF);
    EXPECT_EQ(Slice(r, 60), want);
    ubi::BuildBootRecord(r, 20, 1, 100, 1);
    EXPECT_EQ(Slice(r + 24, 8), Hex("40 05 00 00 40 19 00 00"));
}

// Raw header pieces for a list of entries.
struct RawHeader {
    // 240 bytes are 15 entries of 16 bytes, with one flag byte for each. Everything not filled in
    // stays zero.
    uint8_t count[4] = {};
    uint8_t entries[240] = {};
    uint8_t flags[15] = {};
    // The count is given apart from the entries, so a header can claim 16 partitions without
    // having them. At most 15 parts may be passed, or the copy would run past the arrays.
    RawHeader(uint32_t n, std::vector<ubi::PartInfo> parts)
    {
        std::memcpy(count, &n, 4);  // the test host is little-endian, as the header
        for (size_t i = 0; i < parts.size(); ++i) {
            std::memcpy(entries + 16 * i, &parts[i], 16);
            flags[i] = 1;
        }
    }
};

TEST(UbiRecords, DecodeWideBusSwapsEntryPairs)
{
    // Four different bytes make a wrong exchange visible. The value is held as 04 03 02 01 and
    // becomes 03 04 01 02 after the swap. Only the entries are exchanged; count and flags are
    // given in plain order and must be read so even with the wide-bus argument set.
    RawHeader raw(1, {{0x01020304, 0, 0, 0}});
    for (int i = 0; i < 240; i += 2)
        std::swap(raw.entries[i], raw.entries[i + 1]);
    ubi::Header h;
    ubi::DecodeHeader(raw.count, raw.entries, raw.flags, true, &h);
    EXPECT_EQ(h.num_partitions, 1u);
    EXPECT_EQ(h.part[0].LStart, 0x01020304u);
    EXPECT_EQ(h.is_ubifs[0], 1);
}

// Entries are LStart, LSize, PStart, PSize. Logical ranges must join without a gap, starting at 0;
// physical ranges may leave gaps but must ascend without overlap. A zero LSize passes only in the
// last entry when another one comes before it.
TEST(UbiRecords, HeaderChecksNameTheField)
{
    // Some rows sit right at a limit: 20 + 1004 = 1024 is accepted and 1005 is not. Others would
    // wrap in 32 bits: 0xFFFFFFFF + 2 gives 1 and 0xFFFFFFF0 + 0x20 gives 0x10, both of which look
    // small, yet they must be refused.
    struct Case {
        uint32_t count;
        std::vector<ubi::PartInfo> parts;
        const char* error;  // null: accepted
    } cases[] = {
        {2, {{0, 10, 0, 20}, {10, 100, 20, 1004}}, nullptr},
        {1, {{0, 1023, 0, 1024}}, nullptr},
        {2, {{0, 10, 0, 20}, {10, 0, 0, 0}}, nullptr},  // an empty last entry is ignored
        {0, {}, "Image Error: Number of Partitions set to 0."},
        {16, {}, "Image Error: Number of Partitions set to 16, at most 15."},
        {0xFFFFFFFF, {}, "Image Error: Number of Partitions set to 4294967295, at most 15."},
        {2, {{0, 0, 0, 0}, {0, 10, 0, 20}}, "Image Error: Partition 0 LSize is 0."},
        {1, {{0, 0, 0, 20}}, "Image Error: Partition 0 LSize is 0."},  // no partition at all
        {1, {{0, 1024, 0, 1024}}, "Image Error: Partition 0 LStart 0 + LSize 1024 exceed the image (1023 blocks)."},
        {1,
         {{0xFFFFFFFF, 2, 0, 2}},
         "Image Error: Partition 0 LStart 4294967295 + LSize 2 exceed the image (1023 blocks)."},
        {1, {{0, 30, 0, 20}}, "Image Error: Partition 0 LSize 30 exceeds PSize 20."},
        {2,
         {{0, 10, 0, 20}, {10, 100, 20, 1005}},
         "Image Error: Partition 1 PStart 20 + PSize 1005 exceed the device (1024 blocks)."},
        {1,
         {{0, 10, 0xFFFFFFF0, 0x20}},
         "Image Error: Partition 0 PStart 4294967280 + PSize 32 exceed the device (1024 blocks)."},
        {2, {{0, 10, 0, 20}, {11, 100, 20, 100}}, "Image Error: Partition 1 LStart 11, expected 10."},
        {2, {{0, 10, 0, 20}, {0, 10, 20, 100}}, "Image Error: Partition 1 LStart 0, expected 10."},
        {1, {{1, 10, 0, 20}}, "Image Error: Partition 0 LStart 1, expected 0."},
        {2,
         {{0, 10, 0, 20}, {10, 100, 19, 100}},
         "Image Error: Partition 1 PStart 19 overlaps the partition before it."},
        {2, {{0, 10, 100, 20}, {10, 10, 0, 20}}, "Image Error: Partition 1 PStart 0 overlaps the partition before it."},
    };
    for (const auto& c : cases) {
        RawHeader raw(c.count, c.parts);
        ubi::Header h;
        ubi::DecodeHeader(raw.count, raw.entries, raw.flags, false, &h);
        char msg[160] = "";
        // With these arguments the image may span 1023 blocks and the device 1024, the two limits
        // named in the messages.
        bool ok = ubi::CheckHeader(h, 1, 1024, 1024, msg, sizeof msg);
        if (!c.error) {
            EXPECT_TRUE(ok) << msg;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(msg, c.error);
        }
    }
}

}  // namespace
