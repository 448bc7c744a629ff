// Argument checks and stream lookup of the exported send functions, and
// the packet-level entry points: the RTP header builder and single-packet
// delivery.
#include "delivery/send_frame.h"

namespace delivery {

// CheckFrameCall turns the raw arguments of an exported call into a session and a stream, or a
// result code with its message printed. SetFirstSendClock and MakeSpec then work from that stream,
// the latter filling the spec a packetizer is built with. GenerateRTPCommonPacketHeader and
// RTPSendData bypass this flow and handle one header or one ready-made packet.
int CheckFrameCall(const FrameCall& call, bool (*match)(const RTSPStream*), const char* notFound,
                   RTSPSession** session, RTSPStream** stream) {
    if (ValidateSessionHandle(call.sessionHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP session Handle passed \n");
        return kErrInvalidArgument;
    }
    RTSPSession* s = reinterpret_cast<RTSPSession*>(call.sessionHandle);
    bool bad = call.data == nullptr || call.sessionHandle <= 0 || call.length <= 0 ||
               (call.extSize > 0 && call.ext == nullptr);
    // A given extension needs a type and must leave room in the UDP MTU after the 12-byte RTP
    // header: with udpMtu 1400, 1387 bytes pass and 1388 are refused. The UDP limit holds for TCP
    // viewers too.
    if (call.ext != nullptr) {
        bad = bad || call.extSize <= 0 || call.extType == 0 || call.extSize >= s->udpMtu - 12;
    }
    if (bad) {
        RtpRtspErrorPrint("Invalid input arguments\n");
        return kErrInvalidArgument;
    }
    if (s->streamList == nullptr) {
        RtpRtspErrorPrint("No stream added to this session\n");
        return kErrNoStream;
    }
    RTSPStream* st = s->streamList;
    while (st && !match(st)) st = st->next;
    if (!st) {
        RtpRtspErrorPrint("%s", notFound);
        return kErrInvalidArgument;
    }
    // Read without the client-list lock, so it only saves work; DeliverPackets still reports a
    // list that has become empty.
    if (!HasClients(s)) {
        RtpRtspDebugPrint(3, "No client is connected to this session\n");
        return kErrNoClient;
    }
    *session = s;
    *stream = st;
    return kOk;
}

void SetFirstSendClock(RTSPStream* stream, bool g726) {
    // Zero means not set yet. At 5000 ms a 90000 Hz stream gets 5000 * 90000 / 1000 = 450000, a
    // G.726 stream 40000. Multiplying before dividing keeps the milliseconds.
    if (stream->firstSendClock != 0) return;
    int64_t now = int64_t(GetTimeValue());
    stream->firstSendClock = g726 ? now * 8 : now * stream->clockRate / 1000;
}

FrameSpec MakeSpec(const RTSPSession* s, const RTSPStream* st, const uint8_t* ext, int32_t extSize,
                   uint16_t extType, int64_t timestamp, int transport) {
    FrameSpec spec;
    spec.mtu = transport == 1 ? s->tcpMtu : s->udpMtu;
    spec.payloadType = uint8_t(st->payloadType);
    // RTP time stamps are 32 bits wide, so larger values wrap modulo 2^32.
    spec.timestamp = uint32_t(uint64_t(timestamp));
    if (ext) spec.ext = {ext, extSize, extType};
    spec.singleMode = s->singleMode != 0;
    spec.tcp = transport == 1;
    return spec;
}

void PrintNotes(const Notes& notes) {
    for (int i = 0; i < notes.count; ++i) {
        switch (notes.kind[i]) {
            case Notes::kError:
                // Printed through "%s" so that a percent sign in the note isn't taken as a format
                // directive.
                RtpRtspErrorPrint("%s", notes.text[i]);
                break;
            case Notes::kInfo:
                RtpRtspInfoPrint("%s", notes.text[i]);
                break;
            case Notes::kTrace:
                RtpRtspDebugPrint(3, "%s", notes.text[i]);
                break;
        }
    }
}

int DeliveryFailed() {
    RtpRtspDebugPrint(3, "Error in sending data over socket using Zero copy\n");
    return kErrSendFailed;
}

}  // namespace delivery

using namespace delivery;

RTSP_API void GenerateRTPCommonPacketHeader(uint8_t* PBuffer, uint64_t TimeStamp, uint8_t FrameEnd,
                                            uint8_t Format, uint8_t ExtensionBit) {
    // Only the lowest bit of FrameEnd sets the marker, so 2 counts as 0, while any nonzero
    // ExtensionBit counts as set.
    WriteRtpHeader(PBuffer, uint32_t(TimeStamp), (FrameEnd & 1) != 0, Format, ExtensionBit != 0);
}

RTSP_API int32_t RTPSendData(uint8_t* SendBuf, int32_t SendSize, const char* EncodingName,
                             RTSPSession* Session, int32_t ZeroCopyFd, const uint8_t* PayloadData,
                             int32_t PayloadSize, const uint8_t* ZeroCopyBase, int32_t Transport,
                             RTSPClient* ClientHandle) {
    int prefix = Transport == 1 ? kInterleavePrefixSize : 0;
    // For TCP the buffer starts with room for the interleave prefix, so the smallest accepted size
    // grows by that much.
    if (!SendBuf || !Session || !EncodingName || SendSize < prefix + kRtpHeaderSize ||
        PayloadSize < 0 || (PayloadSize > 0 && !PayloadData)) {
        RtpRtspErrorPrint("Invalid input arguments\n");
        return -1;
    }
    // A batch of one: rtp points past the prefix room, and headLen covers all of SendBuf after it.
    BatchPacket packet{SendBuf + prefix, SendSize - prefix, PayloadData, PayloadSize};
    Delivery d{Session, EncodingName, Transport, ClientHandle, ZeroCopyFd, ZeroCopyBase};
    return DeliverPackets(d, &packet, 1);
}
