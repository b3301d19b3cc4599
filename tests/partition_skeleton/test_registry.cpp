// Every partition scheme through the registry: built by identifier, laid out
// over four sockets with different bad blocks, destroyed with every host
// block returned.
#include <gtest/gtest.h>

#include <set>

#include "mpf_bench.h"

using namespace mpfbench;

namespace {

// One registered scheme with the name it must log and the text its destruction must print. The
// test builds it by id, powers up four sockets with different bad blocks, samples the logical to
// physical map, then deletes the scheme and asks the host whether the job ended clean. The
// destructor text matters because 26 and 217 log the same name, so the name alone cannot tell
// which class was built.
struct IdCase {
    u32 id;
    const char* name;
    const char* dtor;  // the class's own destructor line
};

// The id is printed rather than the name, since two rows share a name.
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.id;
}

class EveryScheme : public MpfBench, public ::testing::WithParamInterface<IdCase> {};

TEST_P(EveryScheme, LaysOutDataOnGoodBlocksAndCleansUp)
{
    const IdCase& c = GetParam();
    const unsigned count = c.id == 265 || c.id == 276 ? 256 : 16;
    const char* prefix = c.id == 136 ? "IMP" : c.id == 283 ? "MMP" : "QMP";
    // Partition 1 = blocks 1..99 with 90 data blocks, partition 2 = 100..1023
    // with 900 data blocks (image numbering for the XOR remapping).
    SetParts({{1, 99, 90}, {100, 1023, 900}}, count, prefix);
    ASSERT_FALSE(Build(c.id).failed());
    // The scheme name has to be the very first event logged, so nothing may log ahead of it during
    // the build.
    EXPECT_EQ(host->EventLog().at(0), std::string("Bad blocking scheme = ") + c.name);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1024u);

    // Socket 0 has one bad block in each partition, socket 1 has them on the partition edges and
    // the last device block, and socket 2 has none. Socket 3 has nine in a row, exactly the 99 -
    // 90 = 9 spares of partition 1, so logical block 90 lands on block 99 in a scheme that skips
    // bad blocks.
    BadLists bad;
    bad[0] = {3, 150};
    bad[1] = {99, 100, 101, 1023};
    bad[2] = {};
    bad[3] = {40, 41, 42, 43, 44, 45, 46, 47, 48};
    const auto r = PowerUp(bad);
    ASSERT_FALSE(r.failed());
    // Each list just fits into the spares, so no overflow may be reported.
    EXPECT_TRUE(host->MisCompares().empty());

    for (u32 s = 0; s < 4; ++s) {
        // Kept per socket, because the same physical number on two sockets is normal while a
        // repeat within one socket would put two logical blocks in one place.
        std::set<u32> used;
        std::set<u32> bad_device(bad[s].begin(), bad[s].end());
        // Includes the first and last data block of both partitions: 1 and 90, 100 and 999.
        for (u32 l : {1u, 2u, 3u, 50u, 90u, 100u, 101u, 500u, 999u}) {
            u32 phys = Translate(l)[s];
            if (c.id == 86)
                continue;  // image numbering: checked in its own tests
            EXPECT_EQ(bad_device.count(phys), 0u) << "socket " << s << " logical " << l;
            EXPECT_TRUE(used.insert(phys).second);
            // This also catches an unmapped block, which translates to ~0u.
            EXPECT_LT(phys, 1024u);
        }
    }

    // Cleared so that the search below sees only what the deletion prints.
    platform::DebugConsoleClear();
    host->RunOperation([&] {
        scheme->DeleteObj();
        return 0;
    });
    // The object is gone after DeleteObj, so the pointer must not stay behind for later use.
    scheme = nullptr;
    EXPECT_NE(platform::DebugConsoleText().find(c.dtor), std::string::npos);
    EXPECT_TRUE(host->EndJob().clean());
}

// Tests are named by id because names must be unique. The 114 row expects two destructor lines in
// a row, the derived class before its base, while the 129 row expects only the text of the generic
// class.
INSTANTIATE_TEST_SUITE_P(
    Registry, EveryScheme,
    ::testing::Values(IdCase{26, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF: dtor\n"},
                      IdCase{231, "QMP with BRCM ECC", "BBMgr_QMP_BRCM_ECC Destruct()\n"},
                      IdCase{217, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP: dtor\n"},
                      IdCase{105, "Marvell File System", "BBMgr_Marvell: dtor\n"},
                      IdCase{311, "Skip BCH4", "BBMgr_Skip_BCH4: dtor\n"},
                      IdCase{295, "Skip With 3ByteSAMECC", "BBMgr_Skip_With_3ByteSAMECC: dtor\n"},
                      IdCase{219, "QMP with Special BB Mark", "BBMgr_QMP_spBBM Destruct()\n"},
                      IdCase{259, "Skip with mixed ECC", "BBMgr_Skip_MixedECC: dtor\n"},
                      IdCase{153, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC: dtor\n"},
                      IdCase{86, "BroadCom XOR Remapping", "BBMgr_BH200_Broadcom: dtor\n"},
                      IdCase{265, "BBM_Visteon", "BBMgr_Visteon: dtor\n"},
                      IdCase{276, "BBM_Visteon_UBI", "BBMgr_Visteon_UBI: dtor\n"},
                      IdCase{116, "Generic Multiple Partition", "BBMgr_GenericMPF: dtor\n"},
                      IdCase{114, "X-Loader Skip", "BBMgr_XLoader_Skip: dtor\nBBMgr_GenericMPF: dtor\n"},
                      IdCase{129, "NFC MPF", "BBMgr_GenericMPF: dtor\n"},
                      IdCase{136, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF: dtor\n"},
                      IdCase{190, "Harman Multiple Partition style", "BBMgr_HarmanMPF: dtor\n"},
                      IdCase{221, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2: dtor\n"},
                      IdCase{283, "Marvell Multiple Partition style", "MarvellMPF: dtor\n"},
                      IdCase{154, "Humax Multiple Partition style", "BBMgr_HumaxHDRMPF: dtor\n"}),
    [](const auto& info) { return std::to_string(info.param.id); });

}  // namespace
