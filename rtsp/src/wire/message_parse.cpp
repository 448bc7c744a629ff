// Parsing one received chunk into a RequestMsg (request line and headers,
// RFC 2326 section 6). The scan is bounded by the received length, never
// by a NUL, so a chunk without its terminator cannot be over-read. Then the
// checks every request passes before its method handler runs: protocol
// version, supported method and the CSeq sequence (RFC 2326 section 12.17).
#include <cstdlib>
#include <cstring>

#include "rtspserver.h"
#include "wire/method_names.h"
#include "wire/redact.h"

namespace {

// The method words, matched exactly (methods are case-sensitive).
const struct {
    const char* text;
    RTSPMethod method;
} kMethods[] = {
    {"GET", METHOD_GET},
    {"POST", METHOD_POST},
    {"OPTIONS", METHOD_OPTIONS},
    {"DESCRIBE", METHOD_DESCRIBE},
    {"SETUP", METHOD_SETUP},
    {"PLAY", METHOD_PLAY},
    {"PAUSE", METHOD_PAUSE},
    {"TEARDOWN", METHOD_TEARDOWN},
    {"ANNOUNCE", METHOD_ANNOUNCE},
    {"GET_PARAMETER", METHOD_GET_PARAMETER},
    {"SET_PARAMETER", METHOD_SET_PARAMETER},
    {"REDIRECT", METHOD_REDIRECT},
    {"RECORD", METHOD_RECORD},
};

// Index of the first `stop` at or after `from`, -1 when `fail` comes first
// or the data runs out.
int32_t FindBefore(const char* data, int32_t len, int32_t from, char stop, char fail) {
    for (int32_t i = from; i < len; ++i) {
        if (data[i] == stop) return i;
        if (data[i] == fail) return -1;
    }
    return -1;
}

char* CopyText(const char* start, int32_t count) {
    auto* copy = static_cast<char*>(malloc(static_cast<size_t>(count) + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, start, static_cast<size_t>(count));
    copy[count] = '\0';
    return copy;
}

// Request line "Method SP Request-URI SP RTSP-Version CRLF". Returns the
// index after the line, or -1.
int32_t ParseRequestLine(const char* data, int32_t len, RequestMsg* request) {
    int32_t methodEnd = FindBefore(data, len, 0, ' ', '\r');
    if (methodEnd <= 0) return -1;
    char* method = CopyText(data, methodEnd);
    if (method == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate Memory for tempArray Pointer\n");
        return -1;
    }
    request->method = ConvertMethodString(method);
    free(method);
    if (request->method == METHOD_INVALID) {
        RtpRtspErrorPrint("Invalid Method received from client\n");
        return -1;
    }

    int32_t uriStart = methodEnd + 1;
    int32_t uriEnd = FindBefore(data, len, uriStart, ' ', '\r');
    if (uriEnd <= uriStart) return -1;
    request->uri = CopyText(data + uriStart, uriEnd - uriStart);
    if (request->uri == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate Memory for Message URI Pointer\n");
        return -1;
    }

    int32_t versionStart = uriEnd + 1;
    int32_t versionEnd = FindBefore(data, len, versionStart, '\r', '\n');
    if (versionEnd <= versionStart) return -1;
    request->version = CopyText(data + versionStart, versionEnd - versionStart);
    if (request->version == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate Memory for Message URI Pointer\n");
        return -1;
    }
    return versionEnd + 2;  // past CR and the LF after it
}

// Header lines "Name: value CRLF" until the blank line. A malformed line
// ends the list without failing the request. The value starts two
// characters after the colon: the colon and one space are skipped.
void ParseHeaders(const char* data, int32_t len, int32_t pos, RequestMsg* request) {
    while (len - pos > 2) {
        int32_t colon = FindBefore(data, len, pos, ':', '\r');
        if (colon <= pos) return;
        int32_t valueStart = colon + 2;
        int32_t valueEnd = FindBefore(data, len, valueStart, '\r', '\n');
        if (valueEnd <= valueStart) return;

        // The record holds RTSP_MAX_HEADERS; later headers are skipped, but
        // the scan goes on so the request itself is still served.
        if (request->headerCount < RTSP_MAX_HEADERS) {
            char* name = CopyText(data + pos, colon - pos);
            char* value = CopyText(data + valueStart, valueEnd - valueStart);
            if (name == nullptr || value == nullptr) {
                RtpRtspErrorPrint("Memory Allocation Failed \n");
                free(name);
                free(value);
                return;
            }
            if (strcmp(name, "CSeq") == 0) {
                request->cseq = static_cast<int32_t>(strtol(value, nullptr, 10));
            }
            RTSPHeader& slot = request->headers[request->headerCount];
            slot.name = name;
            slot.value = value;
            request->headerCount += 1;
        }
        pos = valueEnd + 2;
    }
}

}  // namespace

namespace wire {

const char* MethodName(int32_t method) {
    for (const auto& entry : kMethods) {
        if (entry.method == method) return entry.text;
    }
    return "";
}

}  // namespace wire

extern "C" {

RTSP_API int32_t ConvertMethodString(const char* text) {
    if (text == nullptr) return METHOD_INVALID;
    for (const auto& entry : kMethods) {
        if (strcmp(text, entry.text) == 0) return entry.method;
    }
    return METHOD_INVALID;
}

RTSP_API RequestMsg* RTSPServerParseMessage(RTSPBuffer* buffer) {
    if (buffer == nullptr || buffer->data == nullptr || buffer->len <= 0) return nullptr;
    auto* request = static_cast<RequestMsg*>(calloc(1, sizeof(RequestMsg)));
    if (request == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate Memory to Request Message's Pointer\n");
        return nullptr;
    }
    int32_t headersStart = ParseRequestLine(buffer->data, buffer->len, request);
    if (headersStart < 0) {
        FreeRequestMsg(request);
        return nullptr;
    }
    ParseHeaders(buffer->data, buffer->len, headersStart, request);
    return request;
}

RTSP_API void FreeRequestMsg(RequestMsg* request) {
    if (request == nullptr) return;
    free(request->uri);
    free(request->version);
    for (int32_t i = 0; i < request->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        // A credential does not outlive its request in freed memory.
        char* value = request->headers[i].value;
        if (value != nullptr && request->headers[i].name != nullptr &&
            wire::IsCredentialHeader(request->headers[i].name)) {
            explicit_bzero(value, strlen(value));
        }
        free(request->headers[i].name);
        free(value);
    }
    free(request);
}

RTSP_API char* GetRequestMsgHeader(const RequestMsg* request, const char* name) {
    if (request == nullptr || name == nullptr) return nullptr;
    for (int32_t i = 0; i < request->headerCount && i < RTSP_MAX_HEADERS; ++i) {
        if (strcmp(request->headers[i].name, name) == 0) return request->headers[i].value;
    }
    return nullptr;
}

}  // extern "C"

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
    }

    // Until a request carried a CSeq there is nothing to compare with.
    int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(client->lastCSeq) + 1u);
    if (client->lastCSeq != 0 && request->cseq != expected) {
        RtpRtspInfoPrint("Sequence Number (%d) not as per expected value (%d)\n", request->cseq,
                         expected);
        return 400;
    }
    // A method we refuse still takes its place in the sequence: players send
    // GET_PARAMETER as a keep-alive and go on numbering after the 501.
    client->lastCSeq = request->cseq;
    if (request->method > METHOD_PAUSE) {
        RtpRtspErrorPrint("RTSP request method (%d) not supported \n", request->method);
        return 501;
    }
    return 0;
}

}  // extern "C"
