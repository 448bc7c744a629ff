// The method word of a parsed request, as its request line spelled it (the
// parser takes the words exactly, so the method number gives them back).
#pragma once

#include <cstdint>

namespace wire {

// "DESCRIBE" for METHOD_DESCRIBE...; "" for METHOD_INVALID.
const char* MethodName(int32_t method);

}  // namespace wire
