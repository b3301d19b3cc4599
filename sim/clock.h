// The simulated programmer's clock: device busy times, bus cycles and
// loader transfers all advance one shared time base, in nanoseconds.
#pragma once

#include <cstdint>

namespace sim {

class SimClock {
public:
    std::uint64_t now_ns() const { return m_now; }
    void advance(std::uint64_t ns) { m_now += ns; }
    void advance_to(std::uint64_t t)
    {
        if (t > m_now)
            m_now = t;
    }
    void reset() { m_now = 0; }

private:
    std::uint64_t m_now = 0;
};

// The board's one clock.
SimClock& Clock();

}  // namespace sim
