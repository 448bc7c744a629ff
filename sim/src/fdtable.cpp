/*
 * Maps descriptor numbers to board nodes through one static array of atomics, so that each call is
 * a bounds check and a single atomic operation.
 */
#include "fdtable.h"

#include <atomic>
#include <cstdint>

namespace boardsim::fdtable {
namespace {

constexpr int kMaxFds = 65536;
// 0 = not a board node; otherwise 1 + (kind << 8 | number).
std::atomic<uint16_t> gNodes[kMaxFds];

// The added 1 keeps kind 0, number 0 apart from an empty slot: Quelbar 0 becomes 1 + (2 << 8) =
// 513.
uint16_t encode(const Node& node) {
    return static_cast<uint16_t>(1 + ((static_cast<int>(node.kind) << 8) | node.number));
}

Node decode(uint16_t v) {
    const int raw = v - 1;
    return Node{static_cast<NodeKind>(raw >> 8), raw & 0xff};
}

}  // namespace

bool remember(int fd, const Node& node) {
    if (fd < 0 || fd >= kMaxFds) return false;
    gNodes[fd].store(encode(node));
    return true;
}

std::optional<Node> lookup(int fd) {
    if (fd < 0 || fd >= kMaxFds) return std::nullopt;
    const uint16_t v = gNodes[fd].load();
    if (v == 0) return std::nullopt;
    return decode(v);
}

std::optional<Node> forget(int fd) {
    if (fd < 0 || fd >= kMaxFds) return std::nullopt;
    // With exchange, just one of two racing callers gets the node.
    const uint16_t v = gNodes[fd].exchange(0);
    if (v == 0) return std::nullopt;
    return decode(v);
}

}  // namespace boardsim::fdtable
