// Descriptors that stand for board nodes. Lock-free, so it stays usable in a
// forked child whatever other threads were doing.
#pragma once

#include <optional>

#include "node.h"

namespace boardsim::fdtable {

// False when fd is beyond the table (the caller then refuses the open).
bool remember(int fd, const Node& node);
std::optional<Node> lookup(int fd);
// The node the descriptor stood for, removed from the table.
std::optional<Node> forget(int fd);

}  // namespace boardsim::fdtable
