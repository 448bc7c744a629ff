// The random start the library gives each stream (RFC 3550 section 5.1):
// tests that check exact sequence numbers and time stamps count from it.
#pragma once

#include <cstdint>
#include <cstring>

#include "registry/extras.h"
#include "rtspserver.h"

namespace streamtest {

struct Start {
    uint16_t seqBase = 0;
    uint32_t tsOffset = 0;
    // The n-th packet a viewer gets (the first is 1) and the wire time stamp
    // of an application time stamp.
    uint16_t Seq(uint32_t n) const { return uint16_t(seqBase + n); }
    uint32_t Ts(uint64_t applicationTs) const { return uint32_t(applicationTs) + tsOffset; }
};

// The start of the session's stream of that encoding name (or of its
// track-th stream, 0 being the first).
inline Start StartOf(const RTSPSession* session, const char* encodingName) {
    for (const RTSPStream* s = session->streamList; s != nullptr; s = s->next) {
        if (std::strcmp(s->encodingName, encodingName) == 0) {
            const registry::StreamExtras e = registry::StreamExtrasTable().Get(s);
            return {e.seqBase, e.tsOffset};
        }
    }
    return {};
}
inline Start StartOfTrack(const RTSPSession* session, int track) {
    const RTSPStream* s = session->streamList;
    for (int i = 0; s != nullptr && i < track; ++i) s = s->next;
    if (s == nullptr) return {};
    const registry::StreamExtras e = registry::StreamExtrasTable().Get(s);
    return {e.seqBase, e.tsOffset};
}

}  // namespace streamtest
