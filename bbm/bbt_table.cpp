#include "bbm/bbt_table.h"

namespace bbt {

const std::uint8_t kMainSig[4] = {0x42, 0x62, 0x74, 0x30};
const std::uint8_t kMirrorSig[4] = {0x31, 0x74, 0x62, 0x42};

}  // namespace bbt
