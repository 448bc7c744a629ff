// What the library keeps about streams and clients beside their records.
#pragma once

#include <cstdint>

#include "registry/side_table.h"
#include "rtspserver.h"

namespace registry {

// A session stream's random start (RFC 3550 section 5.1): every viewer's
// sequence numbers count on from seqBase, and its RTP time stamps, media
// and sender reports alike, are the application's plus tsOffset.
struct StreamExtras {
    uint16_t seqBase = 0;
    uint32_t tsOffset = 0;
};

struct ClientExtras {
    // The client's RTSP session id (RFC 2326 section 12.37): 64 random
    // bits, chosen at its first SETUP; 0 until then.
    uint64_t sessionId = 0;
    // Its control connection is TLS (the tunnel's: its GET connection).
    bool secure = false;
    // On TLS, the application lets its media go over plain UDP; otherwise
    // a SETUP for UDP is refused so that the player falls back to TCP.
    bool clearUdpAllowed = false;
};

SideTable<RTSPStream, StreamExtras>& StreamExtrasTable();
SideTable<RTSPClient, ClientExtras>& ClientExtrasTable();

}  // namespace registry
