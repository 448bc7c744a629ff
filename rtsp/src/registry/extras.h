// What the library keeps about servers, sessions, streams and clients
// beside their records.
#pragma once

#include <array>
#include <cstdint>

#include "registry/side_table.h"
#include "rtspserver.h"
#include "runtime/address.h"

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
    // Its peer's address in full (the record's field holds 15 characters),
    // and for an RTSP viewer the server's own address on its connection;
    // none where unknown (see addresses.h).
    runtime::Address peer;
    runtime::Address local;
    // A receiver the application added (AddThirdPartyClient), listed in its
    // session, that nobody has begun to remove.
    bool listedReceiver = false;
};

// A server's address as the application gave it, where the record's field
// shows it otherwise (an IPv6 literal of more than 15 characters, an
// IPv4-mapped one).
struct ServerExtras {
    bool given = false;
    std::array<char, 64> address{};
};

// A multicast session's group, where the record's field shows it otherwise.
struct SessionExtras {
    runtime::Address group;
    // In its server's list: from RTSPSessionCreate's append to the unlink
    // of RTSPSessionDestroy (both under the server's session list lock).
    bool listed = false;
};

SideTable<RTSPStream, StreamExtras>& StreamExtrasTable();
SideTable<RTSPClient, ClientExtras>& ClientExtrasTable();
SideTable<RTSPServer, ServerExtras>& ServerExtrasTable();
SideTable<RTSPSession, SessionExtras>& SessionExtrasTable();

// Notes a session made by the library joining or leaving its server's list.
void NoteSessionListed(const RTSPSession* session, bool listed);

// Notes that a receiver the application added is listed in its session,
// so that ClaimReceiver can take it for removal.
void NoteReceiverListed(const RTSPClient* client);
// Takes a listed receiver for removal, found by its address alone (a
// handle may be stale and is never read through): true for one caller
// only, false for anything else.
bool ClaimReceiver(const RTSPClient* client);

}  // namespace registry
