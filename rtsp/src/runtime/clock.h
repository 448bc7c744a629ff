// The library's clocks: a monotonic one for deadlines, and the wall clock
// in the forms the wire needs (see time_convert.h for the pure conversions).
#pragma once

#include <cstdint>

namespace runtime {

// Milliseconds of a monotonic clock, for deadlines.
int64_t MonotonicMs();

}  // namespace runtime
