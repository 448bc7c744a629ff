// The frame-level flow shared by the exported send functions: argument
// checks, stream lookup, first-send clock, and one packetizer run per pass.
#pragma once

#include "delivery/fanout.h"
#include "rtp/payloaders.h"
#include "rtspserver.h"

namespace delivery {

// Everything one frame call carries.
struct FrameCall {
    intptr_t sessionHandle;
    const uint8_t* data;
    int32_t length;
    const uint8_t* ext;
    int32_t extSize;
    uint16_t extType;
    int32_t zeroCopyFd;
    const uint8_t* zeroCopyBase;
    intptr_t clientHandle;
    bool randomAccess = true;  // see Delivery
    bool joinAtRandomAccess = false;
};

// Checks of the common skeleton, in order; on success *session and
// *stream are set and 0 returned, else the result code (message printed).
// `match` picks the codec's stream; `notFound` is the codec's message.
int CheckFrameCall(const FrameCall& call, bool (*match)(const RTSPStream*), const char* notFound,
                   RTSPSession** session, RTSPStream** stream);

// Sets the stream's first-send clock once: the time now (ms) times
// ticksPerSecond / 1000 (G.726: times 8).
void SetFirstSendClock(RTSPStream* stream, bool g726);

FrameSpec MakeSpec(const RTSPSession* s, const RTSPStream* st, const uint8_t* ext, int32_t extSize,
                   uint16_t extType, int64_t timestamp, int transport);

void PrintNotes(const Notes& notes);

// Trace of a delivery that could not run; returns kErrSendFailed.
int DeliveryFailed();

// Membership counters and the list head are read without the client-list
// lock (a pass that finds nobody sends nothing), as single atomic loads.
inline int32_t LoadUnlocked(const int32_t& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
inline bool HasClients(const RTSPSession* s) {
    return __atomic_load_n(&s->clientList, __ATOMIC_RELAXED) != nullptr;
}

// Runs a packetizer whose begin() succeeded and delivers all its packets,
// the whole frame, at once. 0, or -90 when delivery could not run.
template <class P>
int RunPass(P& packetizer, const Delivery& d) {
    // One batch per thread, reused: a frame costs no allocation once the
    // largest frame so far has been seen.
    thread_local PacketBatch batch;
    batch.clear();
    Packet p;
    for (;;) {
        uint8_t* head = batch.reserve(packetizer.nextHeadRoom());
        if (!packetizer.next(head, p)) break;
        batch.commit(head, p);
    }
    if (batch.count() > 0 && DeliverBatch(d, batch) != 0) return DeliveryFailed();
    return kOk;
}

// begin() with its messages printed.
template <class P>
int BeginPass(P& packetizer) {
    Notes notes;
    int rc = packetizer.begin(notes);
    PrintNotes(notes);
    return rc;
}

// The UDP pass, then the TCP pass, each only when the session has viewers
// of that transport. Both frames are checked before anything is sent.
// make(transport) builds the pass's packetizer.
template <class Make>
int SendBothPasses(RTSPSession* s, const char* encodingName, const FrameCall& call, Make make) {
    auto udp = make(0);
    auto tcp = make(1);
    bool runUdp = LoadUnlocked(s->udpClientCount) != 0,
         runTcp = LoadUnlocked(s->tcpClientCount) != 0;
    int rcUdp = runUdp ? BeginPass(udp) : kSkip;
    if (rcUdp < 0) {
        RtpRtspErrorPrint("Error sending data To UDP client \n");
        return rcUdp;
    }
    int rcTcp = runTcp ? BeginPass(tcp) : kSkip;
    if (rcTcp < 0) {
        RtpRtspErrorPrint("Error sending data To TCP client \n");
        return rcTcp;
    }
    RTSPClient* only = reinterpret_cast<RTSPClient*>(call.clientHandle);
    auto delivery = [&](int transport) {
        Delivery d{s, encodingName, transport, only, call.zeroCopyFd, call.zeroCopyBase};
        d.randomAccess = call.randomAccess;
        d.joinAtRandomAccess = call.joinAtRandomAccess;
        return d;
    };
    if (rcUdp == kOk) {
        int rc = RunPass(udp, delivery(0));
        if (rc < 0) {
            RtpRtspErrorPrint("Error sending data To UDP client \n");
            return rc;
        }
    }
    if (rcTcp == kOk) {
        int rc = RunPass(tcp, delivery(1));
        if (rc < 0) {
            RtpRtspErrorPrint("Error sending data To TCP client \n");
            return rc;
        }
    }
    return kOk;
}

// One pass of an exported per-pass packetizer function.
template <class P>
int SendOnePass(P& packetizer, const Delivery& d) {
    int rc = BeginPass(packetizer);
    if (rc == kSkip) return kOk;
    if (rc != kOk) return rc;
    return RunPass(packetizer, d);
}

}  // namespace delivery
