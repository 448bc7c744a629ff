// The full addresses of viewers and multicast groups, for applications
// (the records' fields may hold them shortened).
#include <cstring>
#include <string>

#include "registry/addresses.h"
#include "registry/extras.h"
#include "rtspserver.h"

namespace {

// The text into the caller's buffer when it fits; "" otherwise.
int32_t CopyOut(const std::string& text, char* buffer, size_t size) {
    if (text.size() >= size) {
        if (size > 0) buffer[0] = '\0';
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace

extern "C" {

RTSP_API int32_t RTSPClientPeerAddress(const RTSPClient* client, char* buffer, size_t size) {
    // A client the library accepted is known by its side table until it is
    // freed; only other records need the check that walks every session's
    // list without their locks.
    if (client == nullptr || buffer == nullptr ||
        (!registry::ClientExtrasTable().Has(client) &&
         ValidateServersideClientHandle(reinterpret_cast<intptr_t>(client)) != 0)) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    return CopyOut(registry::PeerText(client), buffer, size);
}

RTSP_API int32_t RTSPSessionMulticastGroup(intptr_t sessionHandle, char* buffer, size_t size) {
    if (sessionHandle <= 0 || buffer == nullptr || ValidateSessionHandle(sessionHandle) != 0) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    const auto* session = reinterpret_cast<const RTSPSession*>(sessionHandle);
    return CopyOut(session->isMulticast ? registry::GroupText(session) : std::string(), buffer,
                   size);
}

}  // extern "C"
