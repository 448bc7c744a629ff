// Exported audio send functions: AAC, G.711 A-law and mu-law, G.726, L16.
#include <cstring>

#include "delivery/send_frame.h"

using namespace delivery;

namespace {

// Each exported call packs its arguments into a FrameCall and gives it to SendAudio with a
// packetizer type, a stream predicate and the message for a stream that isn't there. SendAudio
// checks the call and finds the stream, sets that stream's first-send clock, converts the caller's
// time stamp, and has SendBothPasses build one packetizer per transport. Nothing is sent unless
// the check succeeds.
bool IsAac(const RTSPStream* s) {
    return strcmp(s->encodingName, "mpeg4-generic") == 0;
}
bool IsPcma(const RTSPStream* s) {
    return strcmp(s->encodingName, "PCMA") == 0;
}
bool IsPcmu(const RTSPStream* s) {
    return strcmp(s->encodingName, "PCMU") == 0;
}
// A substring test, so a name such as G726-32 matches as well as plain G726.
bool IsG726(const RTSPStream* s) {
    return strstr(s->encodingName, "G726") != nullptr;
}
bool IsL16(const RTSPStream* s) {
    return strcmp(s->encodingName, "L16") == 0;
}

// G.726 streams carry the bit rate in clockRate; their clock is 8 kHz.
template <class P>
int32_t SendAudio(const FrameCall& call, bool (*match)(const RTSPStream*), const char* notFound,
                  uint64_t timeStamp, bool g726) {
    RTSPSession* s;
    RTSPStream* st;
    int rc = CheckFrameCall(call, match, notFound, &s, &st);
    if (rc != kOk) return rc;
    SetFirstSendClock(st, g726);
    int64_t ts = g726 ? G726Timestamp(timeStamp) : AudioTimestamp(timeStamp, st->clockRate);
    // Called with 0 for UDP and 1 for TCP: both passes share ts, while MakeSpec picks the MTU for
    // each.
    return SendBothPasses(s, st->encodingName, call, [&](int transport) {
        return P(MakeSpec(s, st, call.ext, call.extSize, call.extType, ts, transport), call.data,
                 call.length);
    });
}

}  // namespace

// Expands inside each exported function and picks up its parameters by name, in the field order of
// FrameCall. The two trailing flags keep their defaults, so a TCP viewer that lost frames can
// resume at any audio frame.
#define FRAME_CALL                                                                     \
    FrameCall {                                                                        \
        SessionHandle, BufferData, BufferLength, HeaderExtension, HeaderExtensionSize, \
            HeaderExtensionType, ZeroCopyFd, ZeroCopyBase, ClientHandle                \
    }

RTSP_API int32_t RTPSendAACData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    return SendAudio<AacPacketizer>(FRAME_CALL, IsAac, "AAC is not added in this session\n",
                                    TimeStamp, false);
}

RTSP_API int32_t RTPSendG711AData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    return SendAudio<PlainAudioPacketizer>(
        FRAME_CALL, IsPcma, "G711 ALaw is not added in this session\n", TimeStamp, false);
}

RTSP_API int32_t RTPSendG711UData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    return SendAudio<PlainAudioPacketizer>(
        FRAME_CALL, IsPcmu, "G711 ULaw is not added in this session\n", TimeStamp, false);
}

RTSP_API int32_t RTPSendG726Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    return SendAudio<PlainAudioPacketizer>(FRAME_CALL, IsG726,
                                           "G726 is not added in this session\n", TimeStamp, true);
}

RTSP_API int32_t RTPSendPCMData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    return SendAudio<PlainAudioPacketizer>(
        FRAME_CALL, IsL16, "PCM stream is not added in this session\n", TimeStamp, false);
}
