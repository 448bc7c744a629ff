// Answers one request on one board node, as the driver would, against the
// simulator's state. Pure: no descriptors, no files; the caller loads and
// stores the state and writes the log line.
#pragma once

#include <cstdint>
#include <string>

#include "node.h"
#include "state.h"

namespace boardsim {

struct Outcome {
    int result = 0;        // what ioctl/open returns
    int err = 0;           // errno when result is -1
    bool changed = false;  // the state must be written back
    std::string log;       // the request-log line, without the newline
};

// Whether the node opens (node present and no open fault); the log line of the open.
Outcome openOutcome(const State& state, const Node& node);

Outcome closeOutcome(const Node& node);

// Kernel request numbers are 32 bits wide; the upper half of `request` is ignored.
Outcome handleRequest(State& state, const Node& node, unsigned long request, void* arg);

// The fault that applies to a request name (or "open") on a node path, if any.
const Fault* findFault(const State& state, const std::string& name, const std::string& path);

// "ENOENT", "EIO", ... for the errno values the simulator uses.
const char* errnoName(int err);

}  // namespace boardsim
