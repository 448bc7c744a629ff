// Exported video send functions: H.264, H.265, Motion JPEG, MPEG-2 TS, MPEG-4.
#include <cstring>

#include "delivery/random_access.h"
#include "delivery/send_frame.h"

using namespace delivery;

namespace {

// Most whole-frame exports build a FrameCall, work out whether a decoder can start at the frame,
// and go through SendVideo, which checks the call, finds the stream and runs the UDP and TCP
// passes. MPEG-4 does the same steps itself, with its own time stamp conversion and failure
// messages. The per-pass functions at the end take the session, stream and transport from the
// caller and run one packetizer through SendOnePass. The random-access result travels in Delivery
// and decides where a TCP viewer that lost frames resumes.
bool IsH264(const RTSPStream* s) {
    return strcmp(s->encodingName, "H264") == 0;
}
bool IsH265(const RTSPStream* s) {
    return strcmp(s->encodingName, "H265") == 0;
}
bool IsJpeg(const RTSPStream* s) {
    return strcmp(s->encodingName, "JPEG") == 0;
}
bool IsMp2t(const RTSPStream* s) {
    return strcmp(s->encodingName, "MP2T") == 0;
}
bool IsMp4v(const RTSPStream* s) {
    return strcmp(s->encodingName, "MP4V-ES") == 0;
}

// Exported functions of one codec whose RTP time stamp is given unchanged.
template <class P, class... Extra>
int32_t SendVideo(const FrameCall& call, bool (*match)(const RTSPStream*), const char* notFound,
                  uint64_t timeStamp, Extra... extra) {
    RTSPSession* s;
    RTSPStream* st;
    int rc = CheckFrameCall(call, match, notFound, &s, &st);
    if (rc != kOk) return rc;
    SetFirstSendClock(st, false);
    // Passed on without scaling; MakeSpec keeps the low 32 bits.
    int64_t ts = int64_t(timeStamp);
    // Runs once per transport. extra carries the frame-end flag for H.264 and H.265 and is empty
    // for JPEG and MPEG-2 TS.
    return SendBothPasses(s, st->encodingName, call, [&](int transport) {
        return P(MakeSpec(s, st, call.ext, call.extSize, call.extType, ts, transport), call.data,
                 call.length, extra...);
    });
}

// joinAtRandomAccess isn't a parameter and stays false, so deliveries built here don't make a new
// viewer wait for a random-access frame.
Delivery PassDelivery(RTSPSession* s, const char* name, int transport, RTSPClient* only, int fd,
                      const uint8_t* base, bool randomAccess = true) {
    return Delivery{s, name, transport, only, fd, base, randomAccess};
}

// The random-access scans can run before a length has been checked. A negative one cast straight
// to size_t would become huge and send the scan past the buffer; here it becomes 0 and the scan
// finds nothing.
size_t SizeOf(int32_t length) {
    return length > 0 ? size_t(length) : 0;
}

}  // namespace

RTSP_API int32_t RTPSendH264Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd) {
    FrameCall call{SessionHandle,   BufferData,          BufferLength,
                   HeaderExtension, HeaderExtensionSize, HeaderExtensionType,
                   ZeroCopyFd,      ZeroCopyBase,        ClientHandle};
    // Runs before CheckFrameCall, hence the null test here. 00 00 00 01 65 gives type 0x65 & 0x1F
    // = 5, an IDR slice, so true; 41 in place of 65 gives type 1 and false.
    if (BufferData) call.randomAccess = H264RandomAccess(BufferData, SizeOf(BufferLength));
    return SendVideo<H264Packetizer>(call, IsH264, "H264 is not added in this session\n", TimeStamp,
                                     (FrameEnd & 1) != 0);
}

RTSP_API int32_t RTPSendH265Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd) {
    FrameCall call{SessionHandle,   BufferData,          BufferLength,
                   HeaderExtension, HeaderExtensionSize, HeaderExtensionType,
                   ZeroCopyFd,      ZeroCopyBase,        ClientHandle};
    // The NAL header the packetizer reads, after the four bytes it skips.
    if (BufferData && BufferLength > 4) {
        // The scan gets a bare NAL unit, as the start code is already skipped. A first byte of
        // 0x26 gives type 19, an IDR picture, which counts only if the top bit of the third byte
        // is set. Buffers of four bytes or fewer keep the default of true.
        call.randomAccess = H265RandomAccess(BufferData + 4, size_t(BufferLength - 4));
    }
    // A decoder that starts inside a group of pictures reports every
    // missing reference picture until the next IRAP picture.
    call.joinAtRandomAccess = true;
    return SendVideo<H265Packetizer>(call, IsH265, "H265 is not added in this session\n", TimeStamp,
                                     (FrameEnd & 1) != 0);
}

RTSP_API int32_t RTPSendMJPEGData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    FrameCall call{SessionHandle,   BufferData,          BufferLength,
                   HeaderExtension, HeaderExtensionSize, HeaderExtensionType,
                   ZeroCopyFd,      ZeroCopyBase,        ClientHandle};
    // randomAccess keeps its default of true, so a TCP viewer that lost frames can resume at any
    // JPEG frame.
    return SendVideo<JpegPacketizer>(call, IsJpeg, "JPEG is not added in this session\n",
                                     TimeStamp);
}

RTSP_API int32_t RTPSendMP2TData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle) {
    FrameCall call{SessionHandle,   BufferData,          BufferLength,
                   HeaderExtension, HeaderExtensionSize, HeaderExtensionType,
                   ZeroCopyFd,      ZeroCopyBase,        ClientHandle};
    // A 188-byte packet that opens with 47 40 00 starts a PAT section and makes the chunk a resume
    // point. A chunk shorter than one packet gives false.
    if (BufferData) call.randomAccess = Mp2tRandomAccess(BufferData, SizeOf(BufferLength));
    return SendVideo<Mp2tPacketizer>(call, IsMp2t, "MP2T is not added in this session\n",
                                     TimeStamp);
}

// MPEG-4 goes to every UDP viewer (one copy in a multicast session) and,
// when the session has some, to the TCP-interleaved viewers as well.
RTSP_API int32_t RTPSendMPEG4VData(RTP_SEND_COMMON_PARAMS) {
    // The last value is the client handle: 0 becomes no single viewer, so the frame goes to the
    // whole session.
    FrameCall call{SessionHandle,   BufferData,          BufferLength,
                   HeaderExtension, HeaderExtensionSize, HeaderExtensionType,
                   ZeroCopyFd,      ZeroCopyBase,        0};
    RTSPSession* s;
    RTSPStream* st;
    int rc = CheckFrameCall(call, IsMp4v, "MP4V-ES is not added in this session\n", &s, &st);
    if (rc != kOk) return rc;
    int64_t ts = Mpeg4Timestamp(TimeStamp, GetTimeValue(), st->clockRate);
    SetFirstSendClock(st, false);
    // Copy mode and zero-copy put the same bytes on the wire; only zero-copy
    // reads the payload from the caller's file.
    int fd = ZeroCopy ? ZeroCopyFd : 0;
    const char* failure = ZeroCopy ? "Error in sending data over socket using Zero copy\n"
                                   : "Error in sending data over socket\n";
    Mpeg4Packetizer udp(
        MakeSpec(s, st, HeaderExtension, HeaderExtensionSize, HeaderExtensionType, ts, 0),
        BufferData, BufferLength);
    Mpeg4Packetizer tcp(
        MakeSpec(s, st, HeaderExtension, HeaderExtensionSize, HeaderExtensionType, ts, 1),
        BufferData, BufferLength);
    // Read once, so that the begin and the run of the TCP pass follow the same answer even if
    // viewers come or go in between.
    bool runTcp = LoadUnlocked(s->tcpClientCount) != 0;
    // Safe to read here because CheckFrameCall has already refused a null buffer.
    const bool randomAccess = Mpeg4RandomAccess(BufferData, SizeOf(BufferLength));
    // Both packetizers begin before either sends, so a frame the TCP pass refuses doesn't go out
    // to UDP viewers first. Any result but kOk ends the call and is returned as it is.
    if ((rc = BeginPass(udp)) != kOk) return rc;
    if (runTcp && (rc = BeginPass(tcp)) != kOk) return rc;
    // randomAccess is left at true here, as the flag steers the resuming of TCP viewers; the TCP
    // pass below gets the scanned value.
    if (RunPass(udp, PassDelivery(s, st->encodingName, 0, nullptr, fd, ZeroCopyBase)) != kOk) {
        RtpRtspErrorPrint("%s", failure);
        return kErrSendFailed;
    }
    if (runTcp && RunPass(tcp, PassDelivery(s, st->encodingName, 1, nullptr, fd, ZeroCopyBase,
                                            randomAccess)) != kOk) {
        RtpRtspErrorPrint("%s", failure);
        return kErrSendFailed;
    }
    return kOk;
}

// ---- per-pass packetizers ----

#define PASS_SPEC                                                                        \
    MakeSpec(Session, Stream, HeaderExtension, HeaderExtensionSize, HeaderExtensionType, \
             TimeStamp, Transport)
// For codecs without a random-access scan: the default of true lets a viewer resume at any frame.
#define PASS_DELIVERY \
    PassDelivery(Session, EncodingName, Transport, ClientHandle, ZeroCopyFd, ZeroCopyBase)
// The null test must come first, since the scan reads the buffer while the argument is evaluated,
// before SendOnePass calls begin(). A null buffer counts as no random access.
#define PASS_DELIVERY_AT(randomAccess)                                                     \
    PassDelivery(Session, EncodingName, Transport, ClientHandle, ZeroCopyFd, ZeroCopyBase, \
                 BufferData != nullptr && (randomAccess)(BufferData, SizeOf(BufferLength)))

// There is no CheckFrameCall on this path, and MakeSpec reads through Session and Stream, so the
// caller must pass valid ones. A pass the packetizer skips returns 0.
RTSP_API int32_t SendH264DataToClient(RTP_PACKETIZER_PARAMS, uint8_t FrameEnd) {
    H264Packetizer p(PASS_SPEC, BufferData, BufferLength, (FrameEnd & 1) != 0);
    return SendOnePass(p, PASS_DELIVERY_AT(H264RandomAccess));
}

RTSP_API int32_t SendMJPEGDataToClient(RTP_PACKETIZER_PARAMS) {
    JpegPacketizer p(PASS_SPEC, BufferData, BufferLength);
    return SendOnePass(p, PASS_DELIVERY);
}

RTSP_API int32_t SendMP2TDataToClient(RTP_PACKETIZER_PARAMS) {
    Mp2tPacketizer p(PASS_SPEC, BufferData, BufferLength);
    return SendOnePass(p, PASS_DELIVERY_AT(Mp2tRandomAccess));
}

RTSP_API int32_t SendAACDataToClient(RTP_PACKETIZER_PARAMS) {
    AacPacketizer p(PASS_SPEC, BufferData, BufferLength);
    return SendOnePass(p, PASS_DELIVERY);
}

// Serves A-law and mu-law alike, with the packetizer both G.711 exports use; the payload type
// comes from Stream through MakeSpec.
RTSP_API int32_t SendG711DataToClient(RTP_PACKETIZER_PARAMS) {
    PlainAudioPacketizer p(PASS_SPEC, BufferData, BufferLength);
    return SendOnePass(p, PASS_DELIVERY);
}
