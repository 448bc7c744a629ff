// The packet-level entry points: the RTP header builder and single-packet
// delivery.
#include "rtp_deliver.h"

using namespace rtp;

// Adapts plain-argument calls to the rtp code: one fills in an RTP header, the other passes an
// already built packet on as a batch of one.
RTSP_API void GenerateRTPCommonPacketHeader(uint8_t* PBuffer, uint64_t TimeStamp, uint8_t FrameEnd,
                                            uint8_t Format, uint8_t ExtensionBit) {
    // The timestamp keeps its low 32 bits, and only bit 0 of FrameEnd counts, so 2 leaves the
    // marker unset.
    WriteRtpHeader(PBuffer, uint32_t(TimeStamp), (FrameEnd & 1) != 0, Format, ExtensionBit != 0);
}

RTSP_API int32_t RTPSendData(uint8_t* SendBuf, int32_t SendSize, const char* EncodingName,
                             RTSPSession* Session, int32_t ZeroCopyFd, const uint8_t* PayloadData,
                             int32_t PayloadSize, const uint8_t* ZeroCopyBase, int32_t Transport,
                             RTSPClient* ClientHandle) {
    // With Transport 1, SendBuf starts with the interleave prefix, which SendSize must count but
    // the packet's leading part leaves out.
    int prefix = Transport == 1 ? kInterleavePrefixSize : 0;
    if (!SendBuf || !Session || !EncodingName || SendSize < prefix + kRtpHeaderSize ||
        PayloadSize < 0 || (PayloadSize > 0 && !PayloadData)) {
        RtpRtspErrorPrint("Invalid input arguments\n");
        return -1;
    }
    BatchPacket packet{SendBuf + prefix, SendSize - prefix, PayloadData, PayloadSize};
    Delivery d{Session, EncodingName, Transport, ClientHandle, ZeroCopyFd, ZeroCopyBase};
    return DeliverPackets(d, &packet, 1);
}
