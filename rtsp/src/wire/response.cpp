// Building responses: status line, headers in the order added, blank
// line (RFC 2326 section 7).
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "wire/response.h"

#include "rtspserver.h"
#include "tls/streams.h"

namespace {

const RTSPStatusPhrase* FindStatus(int32_t code) {
    for (const RTSPStatusPhrase& entry : StatusReasonPhrase) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

}  // namespace

namespace wire {

std::string FormatResponseHead(const ResponseMsg* response, const char* protocol) {
    std::string text = std::string(protocol) + " " + std::to_string(response->statusCode) + " " +
                       (response->reasonPhrase != nullptr ? response->reasonPhrase : "") + "\r\n";
    for (int32_t i = 0; i < response->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        text += response->headers[i].name;
        text += ": ";
        text += response->headers[i].value;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

bool SendAll(int sock, const char* data, size_t size) {
    return tls::SendAll(sock, data, size);
}

bool SendResponseHead(int sock, const ResponseMsg* response, const char* protocol) {
    const std::string text = FormatResponseHead(response, protocol);
    return SendAll(sock, text.data(), text.size());
}

}  // namespace wire

extern "C" {

// Replaces any response the client holds (a handler may have failed half
// way through building one).
RTSP_API int32_t RTSPGenerateMethodResponse(RTSPClient* client, int32_t statusCode) {
    if (client == nullptr) return -1;
    FreeResponseMsg(client->response);
    client->response = static_cast<ResponseMsg*>(calloc(1, sizeof(ResponseMsg)));
    if (client->response == nullptr) {
        RtpRtspErrorPrint("Can not allocate memory for Response msg structure \n");
        return -1;
    }
    const RTSPStatusPhrase* status = FindStatus(statusCode);
    if (status == nullptr) {
        RtpRtspErrorPrint("Invalid status code \n");
        FreeResponseMsg(client->response);
        client->response = nullptr;
        return -1;
    }
    client->response->statusCode = status->code;
    client->response->reasonPhrase = status->phrase;
    return 0;
}

RTSP_API int32_t AddResponseHeader(ResponseMsg* response, const char* name, const char* value) {
    if (response == nullptr || name == nullptr || value == nullptr) return -1;
    if (response->headerCount >= RTSP_MAX_HEADERS || response->headerCount < 0) {
        RtpRtspErrorPrint("Invalid header count of response message\n");
        return -1;
    }
    char* nameCopy = strdup(name);
    if (nameCopy == nullptr) {
        RtpRtspErrorPrint("Can not allocate memory for response header name\n");
        return -1;
    }
    char* valueCopy = strdup(value);
    if (valueCopy == nullptr) {
        RtpRtspErrorPrint("Can not allocate memory for response header value\n");
        free(nameCopy);
        return -1;
    }
    RTSPHeader& slot = response->headers[response->headerCount];
    slot.name = nameCopy;
    slot.value = valueCopy;
    response->headerCount += 1;
    return 0;
}

RTSP_API int32_t CopyResponseHeader(ResponseMsg* response, const RequestMsg* request,
                                    const char* name) {
    const char* value = GetRequestMsgHeader(request, name);
    if (value == nullptr) return -1;
    return AddResponseHeader(response, name, value);
}

RTSP_API void FreeResponseMsg(ResponseMsg* response) {
    if (response == nullptr) return;
    for (int32_t i = 0; i < response->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        free(response->headers[i].name);
        free(response->headers[i].value);
    }
    free(response);
}

}  // extern "C"
