// The request log.
#pragma once

#include <string>

namespace boardsim {

// Appends one line to the request log named by BOARDSIM_LOG (nothing when
// unset). One writev() on an O_APPEND descriptor, so concurrent writers never
// interleave within a line. Uses no heap, so it is safe in a vfork child.
void appendLog(const char* line);
inline void appendLog(const std::string& line) {
    appendLog(line.c_str());
}

}  // namespace boardsim
