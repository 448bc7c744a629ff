/*
 * Creates a client's session id and checks requests against it. EnsureSessionId stores the full
 * 64-bit id in the client extras table and a 31-bit form in the record. SessionIdOf prefers the
 * table, and SessionMatches compares the request's header with that text.
 */
#include "handlers/identity.h"

#include <cinttypes>
#include <cstdio>

#include "registry/extras.h"
#include "wire/headers/session.h"

namespace handlers {

uint64_t NewSessionId(runtime::RandomSource& random) {
    uint64_t id = 0;
    while (id == 0) id = random.Next<uint64_t>();
    return id;
}

uint32_t NewSsrc(runtime::RandomSource& random) {
    uint32_t ssrc = 0;
    while (ssrc == 0) ssrc = random.Next<uint32_t>();
    return ssrc;
}

std::string SessionIdText(uint64_t id) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, id);
    return text;
}

std::string SessionIdOf(const RTSPClient* client) {
    const uint64_t id = registry::ClientExtrasTable().Get(client).sessionId;
    return id != 0 ? SessionIdText(id) : std::to_string(client->sessionId);
}

void EnsureSessionId(RTSPClient* client, runtime::RandomSource& random) {
    registry::ClientExtras extras = registry::ClientExtrasTable().Get(client);
    // Later SETUPs keep the first id, so one id covers all the client's streams.
    if (extras.sessionId != 0) return;
    extras.sessionId = NewSessionId(random);
    registry::ClientExtrasTable().Set(client, extras);
    // An id ending in hex 80000000 masks to 0 and is stored as 1.
    const int32_t low = int32_t(extras.sessionId & 0x7fffffff);
    client->sessionId = low != 0 ? low : 1;
}

bool SessionMatches(const RTSPClient* client) {
    const char* value = GetRequestMsgHeader(client->request, "Session");
    if (value == nullptr) return true;
    wire::headers::Session named;
    std::string why;
    if (!wire::headers::ParseSession(value, named, why)) return false;
    // With no id yet, SessionIdOf gives "0", which a header naming 0 would otherwise match.
    const bool given =
        client->sessionId != 0 || registry::ClientExtrasTable().Get(client).sessionId != 0;
    return given && named.id == SessionIdOf(client);
}

}  // namespace handlers
