// Runs the common checks on a parsed request and hands it to the handler
// of its method.
#include "handlers/identity.h"
#include "rtspserver.h"

namespace {

constexpr int32_t kBadRequest = 400;
constexpr int32_t kNotImplemented = 501;
constexpr int32_t kSessionNotFound = 454;

using Handler = int32_t (*)(RTSPClient*);

// Null when the method has no handler.
Handler HandlerFor(int32_t method) {
    switch (method) {
        case METHOD_GET:
            return HTTPGetHandle;
        case METHOD_OPTIONS:
            return RTSPOptionHandle;
        case METHOD_DESCRIBE:
            return RTSPDescribeHandle;
        case METHOD_SETUP:
            return RTSPSetupHandle;
        case METHOD_PLAY:
            return RTSPPlayHandle;
        case METHOD_TEARDOWN:
            return RTSPTeardownHandle;
        case METHOD_PAUSE:
            return RTSPPauseHandle;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

RTSP_API int32_t RTSPServerProcessMessage(RTSPClient* client) {
    if (client == nullptr || client->request == nullptr) return -1;
    int32_t status = CommonMsgValidation(client);
    if (status != 0) {
        RtpRtspErrorPrint("Error occured in Common Validation of received RTSP request\n");
        return status;
    }
    // Also stored by the RTCP receive thread when a receiver report arrives.
    __atomic_store_n(&client->lastRequestTime, static_cast<int64_t>(GetTimeValue()),
                     __ATOMIC_RELAXED);

    int32_t method = client->request->method;
    if (method >= METHOD_ANNOUNCE && method <= METHOD_RECORD) return kNotImplemented;
    if (!handlers::SessionMatches(client)) {
        RtpRtspErrorPrint("Request for another RTSP session refused\n");
        return kSessionNotFound;
    }
    if (method == METHOD_POST) return kBadRequest;
    Handler handler = HandlerFor(method);
    if (handler == nullptr) return method == METHOD_INVALID ? kBadRequest : kNotImplemented;
    return handler(client);
}

}  // extern "C"
