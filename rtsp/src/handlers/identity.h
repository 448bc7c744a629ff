// The identifiers SETUP hands out, which no peer may be able to guess:
// the client's RTSP session id (RFC 2326 section 12.37 asks for a random
// one of at least eight octets) and each client stream's SSRC (RFC 3550
// section 8). Drawn from the random source passed in.
#pragma once

#include <cstdint>
#include <string>

#include "rtspserver.h"
#include "runtime/random.h"

namespace handlers {

// 64 random bits, never 0 (0 means "none yet").
uint64_t NewSessionId(runtime::RandomSource& random);
// 32 random bits, never 0 (a report block with SSRC 0 counts as none).
uint32_t NewSsrc(runtime::RandomSource& random);
// The id as the Session header carries it: 16 lower-case hex digits.
std::string SessionIdText(uint64_t id);

// The client's session id as text: the one SETUP chose, or (for a record
// the library did not set up) its sessionId field in decimal.
std::string SessionIdOf(const RTSPClient* client);
// Gives the client its session id at its first SETUP; the record's 32-bit
// field holds the lower 31 bits (never 0) for whoever reads it.
void EnsureSessionId(RTSPClient* client, runtime::RandomSource& random);

// A request that names an RTSP session must name this client's: its
// Session header, when it has one, carries the id SETUP gave (players send
// back exactly that). False for any other id, a malformed header, or a
// Session header before SETUP gave one.
bool SessionMatches(const RTSPClient* client);

}  // namespace handlers
