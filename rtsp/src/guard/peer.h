// The key access control files a peer under: its address bytes from the
// numeric text the accept gave, IPv4-mapped IPv6 folded to IPv4 so that
// one host has one key.
#pragma once

#include <string_view>

#include "auth/peer.h"

namespace guard {

// A text that is no numeric address gives the empty key (length 0),
// which every such peer shares.
auth::PeerAddress PeerKey(std::string_view text);

}  // namespace guard
