// The flash driver's partition list of the XSR and PIA variants: numbered
// job settings "Partition n ID|Attribute|Start|Length" (n = 1..31), read up
// to the first partition that is not defined, and the partition page built
// from them.
#pragma once

#include <cstdint>

class BadBlockMgr;

// One entry as the partition page stores it (little-endian words).
struct XsrPartEntry {
    std::uint32_t id;
    std::uint32_t attribute;
    std::uint32_t start;  // block
    std::uint32_t count;  // blocks
};

struct XsrPartitions {
    enum { MAX_PARTS = 31 };

    // How many entries the page lists.
    enum CountRule {
        // One for the first partition plus every defined partition with a
        // nonzero start and length.
        COUNT_FIRST_PLUS_PLACED,
        // Every defined partition.
        COUNT_DEFINED,
    };

    std::uint32_t m_ID[MAX_PARTS] = {};
    std::uint32_t m_Attribute[MAX_PARTS] = {};
    std::uint32_t m_Start[MAX_PARTS] = {};
    std::uint32_t m_Length[MAX_PARTS] = {};
    std::uint32_t m_defined = 0;       // partitions with all four settings
    std::uint8_t m_partition_num = 0;  // entries of the page

    // Reads the settings through the scheme's mandatory-setting reader; the
    // first missing one raises through the host, and that unwinding is
    // caught here and ends the list.  trace_each prints every partition read
    // on the debug console.
    void Read(BadBlockMgr& scheme, CountRule rule, bool trace_each);

    // The entries of the page; start and length are converted from bytes
    // to blocks when "Partition Table Format start size" is nonzero (read
    // for every entry, mandatory).
    void Entries(BadBlockMgr& scheme, std::uint32_t block_bytes, XsrPartEntry* out) const;

    // The page's main area: `fill` everywhere, then the 8-byte signature,
    // the version word, the count and the entries.
    void WritePage(std::uint8_t* main, std::uint32_t main_bytes, const char signature[8], std::uint32_t version,
                   std::uint8_t fill, const XsrPartEntry* entries) const;
};
