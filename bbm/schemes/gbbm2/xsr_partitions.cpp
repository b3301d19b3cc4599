#include "bbm/schemes/gbbm2/xsr_partitions.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/codes/byteorder.h"
#include "platform/dbgcon.h"

void XsrPartitions::Read(BadBlockMgr& scheme, CountRule rule, bool trace_each)
{
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    std::uint32_t* const arrays[4] = {m_ID, m_Attribute, m_Start, m_Length};

    m_defined = MAX_PARTS;
    for (std::uint32_t n = 1; n <= MAX_PARTS; ++n) {
        const std::uint32_t i = n - 1;
        try {
            for (int f = 0; f < 4; ++f) {
                char name[40];
                std::snprintf(name, sizeof name, "Partition %u %s", static_cast<unsigned>(n), kField[f]);
                scheme.SFValueGetPrivate(name, &arrays[f][i], __LINE__, scheme.m_src_file);
            }
        } catch (...) {
            // The host's error service unwinds to here when a setting of
            // partition n is missing: the list ends with partition n - 1.
            m_defined = i;
            char line[200];
            std::snprintf(line, sizeof line, "Partition info number is %u \n", static_cast<unsigned>(m_defined));
            scheme.m_api_p->EvtLogPost(line);
            const std::uint32_t last = m_defined ? m_defined - 1 : 0;
            const bool any = m_defined != 0;
            std::snprintf(line, sizeof line,
                          "Last partition info = %u, ID = %4X, Attribute = %4X, Start = %4X, "
                          "m_Length = %4X, \n",
                          static_cast<unsigned>(m_defined), any ? unsigned(m_ID[last]) : 0u,
                          any ? unsigned(m_Attribute[last]) : 0u, any ? unsigned(m_Start[last]) : 0u,
                          any ? unsigned(m_Length[last]) : 0u);
            scheme.m_api_p->EvtLogPost(line);
            break;
        }
        if (trace_each)
            dbgprintf("m_Partition = %u, m_dwDevicePartitionID = %4X, "
                      "m_dwDevicePartitionAttribute = %4X, m_dwDevicePartitionStart = %4X, "
                      "m_dwDevicePartitionLength = %4X, \n",
                      static_cast<unsigned>(i), unsigned(m_ID[i]), unsigned(m_Attribute[i]), unsigned(m_Start[i]),
                      unsigned(m_Length[i]));
    }

    std::uint32_t num = m_defined;
    if (rule == COUNT_FIRST_PLUS_PLACED) {
        num = 1;
        for (std::uint32_t i = 0; i < m_defined; ++i)
            if (m_Start[i] != 0 && m_Length[i] != 0)
                ++num;
    }
    // The entry table and the page hold 31 entries.
    if (num > MAX_PARTS)
        num = MAX_PARTS;
    m_partition_num = static_cast<std::uint8_t>(num);
    dbgprintf("m_partition_num = %u\n", static_cast<unsigned>(m_partition_num));
}

void XsrPartitions::Entries(BadBlockMgr& scheme, std::uint32_t block_bytes, XsrPartEntry* out) const
{
    for (std::uint32_t i = 0; i < m_partition_num; ++i) {
        std::uint32_t in_bytes = 0;
        scheme.SFValueGetPrivate("Partition Table Format start size", &in_bytes, __LINE__, scheme.m_src_file);
        std::uint32_t start = m_Start[i];
        std::uint32_t count = m_Length[i];
        if (in_bytes && block_bytes) {
            start /= block_bytes;
            count /= block_bytes;
        }
        out[i] = {m_ID[i], m_Attribute[i], start, count};
    }
}

void XsrPartitions::WritePage(std::uint8_t* main, std::uint32_t main_bytes, const char signature[8],
                              std::uint32_t version, std::uint8_t fill, const XsrPartEntry* entries) const
{
    std::memset(main, fill, main_bytes);
    std::memcpy(main, signature, 8);
    codes::Store32LE(main + 8, version);
    codes::Store32LE(main + 12, m_partition_num);
    for (std::uint32_t i = 0; i < m_partition_num && 32 + 16 * i <= main_bytes; ++i) {
        std::uint8_t* e = main + 16 + 16 * i;
        codes::Store32LE(e + 0, entries[i].id);
        codes::Store32LE(e + 4, entries[i].attribute);
        codes::Store32LE(e + 8, entries[i].start);
        codes::Store32LE(e + 12, entries[i].count);
    }
}
