/*
 * Builds the one shared clock when Clock() is first called.
 */
#include "sim/clock.h"

namespace sim {

SimClock& Clock()
{
    static SimClock clock;
    return clock;
}

}  // namespace sim
