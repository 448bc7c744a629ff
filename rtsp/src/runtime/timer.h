// Re-arm interval of the periodic timer after a callback asked for it.
#pragma once

#include <cstdint>

namespace runtime {

// With `random` set: randomValue mod period + period/2, i.e. from half to
// one and a half periods, so that reports of many streams do not bunch up.
// A period of 0 yields 0 (the timer stays disarmed) instead of dividing by 0.
constexpr uint32_t TimerRearmInterval(uint8_t random, uint32_t period, uint32_t randomValue) {
    if (random == 0 || period == 0) return period;
    return randomValue % period + period / 2;
}

}  // namespace runtime
