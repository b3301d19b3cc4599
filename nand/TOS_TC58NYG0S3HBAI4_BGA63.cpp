// Device definition: Toshiba TC58NYG0S3HBAI4 in the BGA63 package.
// 1,024 blocks of 64 pages of 2,048 main and 128 spare bytes, 8-bit bus,
// at most 20 bad blocks; the factory mark is the first spare byte.
#include "nand/StdNand.h"

namespace {

DEVPARMS devParms = {
    1,                // host_word0
    0x0263,           // adapter_num: this device's BGA63 adapter
    100,              // host_byte8
    0,                // host_byte9
    0x98,             // maker_id
    0xF1,             // device_id
    8,                // data_width
    0,                // host_byte15
    142606336,        // dev_size: 1,024 x 64 x 2,176 bytes
    1024,             // dev_sectors
    63,               // num_pins
    330,              // supply1_level
    800,              // supply2_level
    310,              // supply3_level
    0,                // host_word32
    3000,             // erase_poll_count
    750,              // program_poll_count
    3,                // host_word44
    0x8000,           // bb_mark_spec: mark at spare offset 0
    PF_READ_CONFIRM,  // protocol_flags
    0,                // reset_flags
    0,                // option_flags
    {0, 0, 0, 0, 0},  // host_words64
};

// Pin table: {pin code, type}; unlisted balls are not connected.
DEVPINS devPins[63] = {
    {0x0C, 1}, {0xA5, 1}, {0x1F, 0},  {0x100A0, 1}, {0xA6, 4}, {0x0F, 1}, {0x1F, 0},  {0xA7, 4}, {0xA4, 1},
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0},    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0}, {0x1F, 0},
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0},    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0}, {0x1F, 0},
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0},    {0x20, 4}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0}, {0x01, 10},
    {0x1F, 0}, {0x21, 4}, {0x1F, 0},  {0x01, 10},   {0x25, 4}, {0x27, 4}, {0x03, 11}, {0x22, 4}, {0x23, 4},
    {0x24, 4}, {0x26, 4}, {0x03, 11}, {0x1F, 0},    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0}, {0x1F, 0},
    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0},    {0x1F, 0}, {0x1F, 0}, {0x1F, 0},  {0x1F, 0}, {0x1F, 0},
};

DEVSECTORS devSectors[2] = {
    {0x0, 0x21FFF},
    {0x87DF000, 0x87FFFFF},
};

StdNandParamsPins nandParams = {
    1024,     // DevBlocks
    1024,     // LogicalBlocks
    64,       // PagesPerBlock
    20,       // BlkBadMax
    2048,     // MainWords
    128,      // SpareWords
    2,        // AleStyle: two column and two row cycles
    30,       // read_timeout
    500,      // reset_timeout
    PIN_A6,   // pinWE
    PIN_A7,   // pinOE
    PIN_A5,   // pinALE
    PIN_A4,   // pinCLE
    PIN_CE,   // pinCE
    PIN_A9,   // pinSE
    nullptr,  // BBSchemeSFName: "Bad block handling type"
    0,        // BlockSelectBase
    0,        // WaitStates
};

}  // namespace

CXAlgorithm* AlgoCreate()
{
    StdNand* nand = StdNand::CreateObj(&devParms, devPins, devSectors, &nandParams, 0, 0, 0, 0, 0, false);
    if (!nand)
        return nullptr;
    // The sector table lists the first and the last sector of a uniform
    // array only: every sector after the first lies where the block layout
    // puts it (the second entry is the device's last sector, not sector 1).
    nand->DevSectorEntriesSet(1);
    return nand;
}
