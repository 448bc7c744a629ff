// The answer to the HTTP GET that opens an RTSP-over-HTTP tunnel: the
// connection then stays open for RTSP responses and interleaved media.
#include "rtspserver.h"

extern "C" {

RTSP_API int32_t HTTPGetHandle(RTSPClient* client) {
    RtpRtspInfoPrint("Get Handle Received From Client\n");
    if (RTSPGenerateMethodResponse(client, 200) != 0) {
        return -1;
    }
    if (AddResponseHeader(client->response, "Server", "Vexlaro") != 0 ||
        AddResponseHeader(client->response, "Cache-Control", "no-cache") != 0 ||
        AddResponseHeader(client->response, "Connection", "close") != 0 ||
        AddResponseHeader(client->response, "Content-Type", "application/x-rtsp-tunnelled") != 0) {
        RtpRtspErrorPrint("Error In Adding Response Header Field\n");
        return -1;
    }
    return 0;
}

}  // extern "C"
