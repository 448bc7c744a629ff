// Checks every request passes before its method handler runs: protocol
// version, supported method and the CSeq sequence (RFC 2326 section 12.17).
#include <cstring>

#include "rtspserver.h"

extern "C" {

RTSP_API int32_t CommonMsgValidation(RTSPClient* client) {
    if (client == nullptr || client->request == nullptr) return 400;
    const RequestMsg* request = client->request;
    const char* version = request->version != nullptr ? request->version : "";

    // The tunnel's GET arrives as HTTP; everything else must be RTSP/1.0.
    if (request->method == METHOD_GET) {
        if (strcmp(version, "HTTP/1.0") != 0) {
            RtpRtspErrorPrint("Invalid HTTP Version Found in Request Message\n");
            return 505;
        }
    } else {
        if (strcmp(version, "RTSP/1.0") != 0) {
            RtpRtspErrorPrint("Invalid RTSP Version Found in Request Message\n");
            return 505;
        }
        if (request->method > METHOD_PAUSE) {
            RtpRtspErrorPrint("RTSP request method (%d) not supported \n", request->method);
            return 501;
        }
    }

    // Until a request carried a CSeq there is nothing to compare with.
    int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(client->lastCSeq) + 1u);
    if (client->lastCSeq != 0 && request->cseq != expected) {
        RtpRtspInfoPrint("Sequence Number (%d) not as per expected value (%d)\n", request->cseq,
                         expected);
        return 400;
    }
    client->lastCSeq = request->cseq;
    return 0;
}

}  // extern "C"
