// The bad-block mark tables the partition schemes hand to the device
// algorithm, one case per scheme and setting combination.
#include <gtest/gtest.h>

#include <map>

#include "mpf_bench.h"

using namespace mpfbench;

namespace {

using Marks = std::map<u32, std::uint16_t>;  // entry -> code, all others BBMARK_IGNORE

// One row of the mark table test. The settings and geometry go in before the scheme is built, then
// offered, end and marks are held against what the built scheme hands out. Entries below end that
// marks does not name must hold BBMARK_IGNORE, so a row pins the whole table up to its end entry
// and not just the marked places.
struct MarkCase {
    const char* name;
    u32 id;
    Geometry geometry;
    std::vector<std::pair<const char*, u32>> settings;
    bool offered;  // HasSpecialBBmark
    u32 end;       // entry holding BBMARK_END (when offered)
    Marks marks;
};

const Geometry kDevice{};                            // 8-bit, 2,048 + 128 bytes
// Page and spare sizes are counted in words, so 256 words of 16 bits make the 512-byte main area.
const Geometry kSmall16{1024, 32, 20, 256, 16, 16};  // 16-bit, 512-byte main area
// Both settings travel together in these rows. Most schemes given them add a code at entry 5, but
// the Infinion and MarvellMpf rows expect none there, which pins that those two tables do not
// follow the offset.
const std::vector<std::pair<const char*, u32>> kOffset5 = {{"Special BB Mark Valid", 1},
                                                           {"Bad Block Marker Offset", 5}};
// The 8-bit rows use L and the 16-bit rows W. H appears only where a 16-bit row sets the mark
// masks to 2.
constexpr std::uint16_t L = BBMARK_LOW_GOOD, W = BBMARK_WORD_GOOD, H = BBMARK_HIGH_GOOD;

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of a raw byte dump of the struct.
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.name;
}

// MpfBench is already a test fixture, so only the parameter interface is added. Deriving from
// TestWithParam would bring in a second Test base.
class MarkTables : public MpfBench, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkTables, TableAsOffered)
{
    const MarkCase& c = GetParam();
    // Schemes 136 and 283 read their partition settings under their own name prefix. With the
    // wrong prefix the build stops on a missing parameter.
    const char* prefix = c.id == 136 ? "IMP" : c.id == 283 ? "MMP" : "QMP";
    // The second partition ends on the last block of the row's geometry, so the layout stays valid
    // if a row changes the block count. Schemes 265 and 276 work with 256 partition slots, the
    // others here with 16.
    SetParts({{0, 99, 90}, {100, c.geometry.dev_blocks - 1, 800}}, c.id == 265 || c.id == 276 ? 256 : 16, prefix);
    // The settings have to be in place before Build, because the table is already complete when
    // Build returns; no power-up follows.
    for (const auto& [name, value] : c.settings)
        host->SetValue(name, value);
    const auto r = Build(c.id, c.geometry);
    ASSERT_FALSE(r.failed()) << r.error->text;

    ASSERT_EQ(scheme->HasSpecialBBmark(), c.offered);
    // For a scheme without a table, end and marks are placeholders and the pointer is not looked
    // at.
    if (!c.offered)
        return;
    const std::uint16_t* table = scheme->GetSpecialBBmark();
    ASSERT_NE(table, nullptr);
    // For QualcommOffset5 this expects L at entries 0 and 5 and BBMARK_IGNORE at the others up to
    // 126. Entry 127 is checked after the loop, since the lookup would wrongly expect
    // BBMARK_IGNORE there.
    for (u32 k = 0; k < c.end; ++k) {
        const auto it = c.marks.find(k);
        const std::uint16_t want = it == c.marks.end() ? std::uint16_t{BBMARK_IGNORE} : it->second;
        EXPECT_EQ(table[k], want) << "entry " << k;
    }
    EXPECT_EQ(table[c.end], BBMARK_END);
}

// The end entry is written out per row because it depends on the scheme as well as the geometry:
// on the same 2,048 + 128 byte page it is 127 for Qualcomm, 63 for Omap, 54 for Nfc and 6 for
// MarvellFs. The row name becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTables,
    ::testing::Values(MarkCase{"Qualcomm", 26, kDevice, {}, true, 127, {{0, L}}},
                      MarkCase{"QualcommOffset5", 26, kDevice, kOffset5, true, 127, {{0, L}, {5, L}}},
                      MarkCase{
                          "QualcommSmall16HighByte",
                          26,
                          kSmall16,
                          {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
                          true,
                          31,
                          {{0, H}, {5, H}, {7, H}}},
                      MarkCase{"QualcommSmall16Word", 26, kSmall16, {}, true, 31, {{0, W}, {5, W}}},
                      MarkCase{"BrcmEcc", 231, kDevice, kOffset5, true, 127, {{0, L}, {5, L}}},
                      MarkCase{"Omap", 217, kDevice, {}, true, 63, {{0, L}}},
                      MarkCase{"MarvellFs", 105, kDevice, kOffset5, true, 6, {{0, L}, {5, L}}},
                      MarkCase{"MarvellFs16", 105, kSmall16, {}, true, 6, {{0, W}, {5, W}}},
                      MarkCase{"SkipBch4", 311, kDevice, kOffset5, false, 0, {}},
                      MarkCase{"ThreeByteSamEcc", 295, kDevice, {}, true, 127, {{0, L}}},
                      MarkCase{"MixedEcc", 259, kDevice, kOffset5, false, 0, {}},
                      MarkCase{"Mlc", 153, kDevice, {}, true, 63, {{0, L}}},
                      MarkCase{"BroadcomXor", 86, kDevice, {}, false, 0, {}},
                      MarkCase{"Visteon", 265, kDevice, {}, true, 127, {{0, L}}},
                      MarkCase{"VisteonUbi", 276, kDevice, kOffset5, true, 127, {{0, L}, {5, L}}},
                      MarkCase{"Generic", 116, kDevice, {}, false, 0, {}},
                      MarkCase{"GenericSmallPage", 116, kSmall16, {}, true, 6, {{0, W}, {5, W}}},
                      MarkCase{"XLoader", 114, kDevice, {}, false, 0, {}},
                      MarkCase{"Nfc", 129, kDevice, {}, true, 54, {{0, L}, {53, L}}},
                      MarkCase{"Nfc16", 129, kSmall16, {}, true, 6, {{0, W}, {5, W}}},
                      MarkCase{"Infinion", 136, kDevice, kOffset5, true, 54, {{0, L}, {52, L}, {53, L}}},
                      MarkCase{"Harman", 190, kDevice, kOffset5, true, 63, {{0, L}, {5, L}}},
                      MarkCase{"HarmanV2", 221, kDevice, {}, true, 63, {{0, L}}},
                      MarkCase{"MarvellMpf", 283, kDevice, kOffset5, true, 224, {{0, L}, {90, L}}},
                      MarkCase{"MarvellMpf16", 283, kSmall16, {}, true, 112, {{0, W}, {45, W}}},
                      MarkCase{"Humax", 154, kDevice, {}, true, 127, {{0, L}}}),
    [](const auto& info) { return info.param.name; });

// One set-up that the build must refuse, with the exact message expected.
struct MarkErrorCase {
    const char* name;
    u32 id;
    Geometry geometry;
    // Zero means that neither mark setting is written, which the page size rows use to fail on
    // geometry alone.
    u32 offset;
    const char* text;
};

void PrintTo(const MarkErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkTableErrors : public MpfBench, public ::testing::WithParamInterface<MarkErrorCase> {};

// The complete message is compared, so a change in wording or in the reported table length shows
// up here. The length counts the end entry: 128 entries mean indexes 0 to 127, and offset 127 is
// refused because BBMARK_END sits there.
TEST_P(MarkTableErrors, SetUpError)
{
    const auto& c = GetParam();
    SetParts({{0, 99, 90}}, c.id == 265 ? 256 : 16);
    if (c.offset) {
        host->SetValue("Special BB Mark Valid", 1);
        host->SetValue("Bad Block Marker Offset", c.offset);
    }
    const auto r = Build(c.id, c.geometry);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, c.text);
}

// Refused by Humax, Visteon and Omap in the rows below, yet accepted by Qualcomm in the last test,
// so the supported page sizes differ per scheme.
const Geometry kPage8192{1024, 64, 20, 8192, 448, 8};
const Geometry kPage1024{1024, 64, 20, 1024, 32, 8};

INSTANTIATE_TEST_SUITE_P(
    Settings, MarkTableErrors,
    ::testing::Values(
        // The offset indexes the table and must stay below its end entry.
        MarkErrorCase{"QualcommOffsetOnEnd", 26, kDevice, 127,
                      "Bad Block Marker Offset 127 is outside the bad block mark table (128 entries)."},
        // The largest offset must not wrap past the check into the table.
        MarkErrorCase{"QualcommOffsetAllOnes", 26, kDevice, 0xFFFFFFFFu,
                      "Bad Block Marker Offset 4294967295 is outside the bad block mark table (128 entries)."},
        MarkErrorCase{"HarmanOffset63", 190, kDevice, 63,
                      "Bad Block Marker Offset 63 is outside the bad block mark table (64 entries)."},
        MarkErrorCase{"QualcommPage1024", 26, kPage1024, 0, "Page Size is not supported"},
        MarkErrorCase{"HumaxPage8192", 154, kPage8192, 0, "Page Size is not supported"},
        MarkErrorCase{"VisteonPage8192", 265, kPage8192, 0, "Page Size is not supported"},
        MarkErrorCase{"OmapPage8192", 217, kPage8192, 0, "Page Size is not supported"}),
    [](const auto& info) { return info.param.name; });

// Counterpart of the page size errors. With 448 spare bytes the end entry is the last one, 448 - 1
// = 447.
TEST_F(MpfBench, QualcommAcceptsEightKilobytePages)
{
    SetParts({{0, 99, 90}});
    const auto r = Build(26, kPage8192);
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(scheme->GetSpecialBBmark()[447], BBMARK_END);
}

}  // namespace
