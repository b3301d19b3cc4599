// The algorithm class tree: construction, host registration, the
// "not supported" defaults and destruction by type.
#include <functional>
#include <new>
#include <string>

#include "FlashAlg64.h"
#include "host_fixture.h"

namespace {

using testsupport::UnboundHostFixture;

// The lambda zeroes the whole structure and then fills in the values the tests read back. The
// supply levels are distinct, so a mixed-up supply would show.
DEVPARMS g_parms = [] {
    DEVPARMS p{};
    p.dev_sectors = 1024;
    p.supply1_level = 330;
    p.supply2_level = 800;
    p.supply3_level = 310;
    return p;
}();
DEVPINS g_pins[1] = {{PIN_NC, 0}};
// GetNumSectors reports dev_sectors, 1024, and not the two entries of this table.
DEVSECTORS g_sectors[2] = {{0, 0x21FFF}, {0x87DF000, 0x87FFFFF}};

// A paged algorithm that supports the paged Program only and lives in the
// object buffer.
class PagedAlg : public FlashAlg64 {
public:
    static int destroyed;
    PagedAlg() : FlashAlg64(&g_parms, g_pins, g_sectors, nullptr, nullptr, ALGO_TYPE_NAND)
    {
        // The flag is the top bit of the type word: 0x80000000 with type 5 gives 0x80000005.
        // AlgorithmDestruct relies on it to choose between releasing a buffer block and deleting
        // from the heap.
        m_AlgoType |= ALGO_TYPE_IN_OBJECT_BUFFER;
    }
    ~PagedAlg() override { ++destroyed; }
    using FlashAlg64::Program;
    // Declaring this overload hides the base's Program without arguments; the using declaration
    // above keeps that one callable on a PagedAlg.
    std::uint32_t Program(ImagePageInfo&) override { return RESULT_OK; }
    // Masking with 0xFFFF drops the buffer flag, so callers see plain type 5.
    std::uint32_t AlgoTypeGet() override { return m_AlgoType & 0xFFFF; }
};
int PagedAlg::destroyed = 0;

class ClassTree : public UnboundHostFixture {};

TEST_F(ClassTree, ConstructionAndRegistration)
{
    FlashAlg alg(&g_parms, g_pins, g_sectors);
    EXPECT_NE(platform::DebugConsoleText().find("CXAlgorithm Constructed\n"), std::string::npos);
    EXPECT_EQ(alg.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(alg.GetNumSectors(), 1024u);
    EXPECT_EQ(alg.GetDevSectors(), g_sectors);
    EXPECT_EQ(alg.FlashProgApi(), nullptr);

    // For a flash algorithm this call also registers the host with LM_Phapi and initializes it;
    // the generic algorithm in the next test leaves the global pointer null.
    alg.ProgApiPtrSet(host.get());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, host.get());
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
    EXPECT_EQ(alg.FlashProgApi(), host.get());
    alg.Initialize();
    EXPECT_NE(platform::DebugConsoleText().find("CXAlgorithm Initialized\n"), std::string::npos);
}

TEST_F(ClassTree, GenericAlgorithmSwitchesSuppliesAndDoesNotRegister)
{
    CXAlgorithm alg(&g_parms, g_pins);
    EXPECT_EQ(alg.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_GENERIC);
    alg.ProgApiPtrSet(host.get());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    alg.PowerUp();
    EXPECT_EQ(host->SupplyLevel(1), 330);
    EXPECT_EQ(host->SupplyLevel(2), 800);
    EXPECT_EQ(host->SupplyLevel(3), 310);
    alg.PowerDown();
    EXPECT_EQ(host->SupplyLevel(1), 0);
    // Three supplies switched up and three down make six calls.
    EXPECT_EQ(host->SupplyCalls().size(), 6u);
}

// Every default of the flash and paged interfaces fails with 33 and the
// header that defines it.
TEST_F(ClassTree, DefaultsRaiseNotSupported)
{
    // The object must sit in a buffer block because its constructor sets the buffer flag, and the
    // AlgorithmDestruct call at the end acts on that flag.
    PagedAlg* alg = new (LM_Phapi::AlignedBufGet(sizeof(PagedAlg))) PagedAlg;
    alg->ProgApiPtrSet(host.get());
    // The two references choose the interface: flash reaches the calls without page information,
    // paged those that take an ImagePageInfo.
    FlashAlg& flash = *alg;
    AlgImagePaging& paged = *alg;
    ImagePageInfo info{};
    const std::string kFlash = "..\\FlashAlg.h", kFlash64 = "..\\FlashAlg64.h";
    // The expected file shows which class supplied the default: Program, Verify and Read come from
    // FlashAlg, the others from FlashAlg64.
    struct Case {
        const char* name;
        std::function<std::uint32_t()> call;
        const std::string& file;
    } cases[] = {
        {"Program", [&] { return flash.Program(); }, kFlash},
        {"Verify", [&] { return flash.Verify(); }, kFlash},
        {"Read", [&] { return flash.Read(); }, kFlash},
        {"PowerUp", [&] { return flash.PowerUp(); }, kFlash64},
        {"IDCheck", [&] { return flash.IDCheck(); }, kFlash64},
        {"Erase", [&] { return flash.Erase(); }, kFlash64},
        {"Function2", [&] { return flash.Function2(nullptr, 0); }, kFlash64},
        {"ProtectBlock", [&] { return flash.ProtectBlock(1); }, kFlash64},
        {"PagedVerify", [&] { return paged.Verify(info); }, kFlash64},
        {"PagedRead", [&] { return paged.Read(info); }, kFlash64},
        {"VerifySecProt", [&] { return paged.VerifySecProt(); }, kFlash64},
        {"ReadSecProt", [&] { return alg->ReadSecProt(); }, kFlash64},
    };
    for (const auto& c : cases) {
        auto r = host->RunOperation([&] { return static_cast<int>(c.call()); });
        ASSERT_TRUE(r.failed()) << c.name;
        EXPECT_EQ(r.error->code, 33u) << c.name;
        EXPECT_EQ(r.error->file, c.file) << c.name;
        EXPECT_FALSE(r.error->has_text) << c.name;
        // The line only has to be positive, so edits to the headers do not break the test.
        EXPECT_GT(r.error->line, 0) << c.name;
    }
    // The paged Program the device provides works.
    auto r = host->RunOperation([&] { return static_cast<int>(paged.Program(info)); });
    EXPECT_FALSE(r.failed());

    // A plain FlashAlg keeps its own file name.
    FlashAlg plain(&g_parms, g_pins, g_sectors);
    plain.ProgApiPtrSet(host.get());
    r = host->RunOperation([&] { return static_cast<int>(plain.PowerDown()); });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->file, kFlash);

    CXAlgorithm::AlgorithmDestruct(alg);
}

TEST_F(ClassTree, DefaultsWithoutHostPrintInsteadOfCrashing)
{
    FlashAlg alg(&g_parms, g_pins, g_sectors);
    // The error call returns when no host is bound, so the default goes on to return 0.
    EXPECT_EQ(alg.Erase(), 0u);
    EXPECT_NE(platform::DebugConsoleText().find("Error at ..\\FlashAlg.h line"), std::string::npos);
}

TEST_F(ClassTree, IsSupportedAnswersPagingOnly)
{
    // This object is on the stack although its flag says buffer, so it must not be passed to
    // AlgorithmDestruct.
    PagedAlg alg;
    void* out = &alg;
    // out starts as a non-null pointer so that the null afterwards proves the call cleared it.
    // That happens for the supported query too, so the return value is what carries the answer.
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, &out));
    EXPECT_EQ(out, nullptr);
    out = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, nullptr));
}

TEST_F(ClassTree, TypeWordAndOverriddenType)
{
    FlashAlg64 plain(&g_parms, g_pins, g_sectors, nullptr, nullptr, AlgorithmTypes::ALGO_TYPE_NAND);
    EXPECT_EQ(plain.AlgoTypeGet(), 5u);
    PagedAlg in_buffer;
    EXPECT_EQ(in_buffer.AlgoTypeWord(), 0x80000005u);
    EXPECT_EQ(in_buffer.AlgoTypeGet(), 5u);
    // The call through the base reference still reaches the override, so the flag stays hidden
    // there as well.
    EXPECT_EQ(static_cast<CXAlgorithm&>(in_buffer).AlgoTypeGet(), 5u);
}

TEST_F(ClassTree, DestructByType)
{
    CXAlgorithm::AlgorithmDestruct(nullptr);

    // Type 5 in the object buffer: destructor run, block released.
    PagedAlg::destroyed = 0;
    // With this block the count goes from 2 to 1, showing that just one block is released. The
    // release takes the most recent block, so the algorithm has to be the last one taken.
    LM_Phapi::AlignedBufGet(4);  // an earlier block stays
    void* place = LM_Phapi::AlignedBufGet(sizeof(PagedAlg));
    CXAlgorithm* alg = new (place) PagedAlg;
    CXAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(PagedAlg::destroyed, 1);
    EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);
    EXPECT_NE(platform::DebugConsoleText().find("CXAlg Destruct: manual delete from LM_Phapi buffer\n"),
              std::string::npos);

    // Type 5 on the heap: deleted.
    struct HeapAlg : FlashAlg64 {
        // The buffer flag is not set here, so AlgorithmDestruct deletes the object and the block
        // count stays at 1.
        HeapAlg() : FlashAlg64(&g_parms, g_pins, g_sectors, nullptr, nullptr, ALGO_TYPE_NAND) {}
        ~HeapAlg() override { ++PagedAlg::destroyed; }
    };
    CXAlgorithm::AlgorithmDestruct(new HeapAlg);
    EXPECT_EQ(PagedAlg::destroyed, 2);
    EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);

    // Other types (here a plain flash algorithm, type 2) are left alone.
    FlashAlg flash(&g_parms, g_pins, g_sectors);
    // The object is on the stack, so a delete here would be invalid; its owner remains responsible
    // for it.
    CXAlgorithm::AlgorithmDestruct(&flash);
}

}  // namespace
