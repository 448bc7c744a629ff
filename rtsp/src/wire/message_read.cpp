// Reading one chunk from a control connection. One read is one message:
// requests are not reassembled across reads.
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "rtspserver.h"
#include "runtime/print_tap.h"
#include "wire/redact.h"

extern "C" {

RTSP_API RTSPBuffer* RTSPServerReadMessage(int sock) {
    auto* buffer = static_cast<RTSPBuffer*>(calloc(1, sizeof(RTSPBuffer)));
    if (buffer == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate memory to Common Buffer Structure   \n");
        return nullptr;
    }
    // One byte more than is ever read, so the data is always NUL-terminated.
    buffer->data = static_cast<char*>(calloc(RTSP_READ_SIZE + 1, 1));
    if (buffer->data == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate memory to Data Pointer RTSP BufferStructure\n");
        free(buffer);
        return nullptr;
    }
    ssize_t received = recv(sock, buffer->data, RTSP_READ_SIZE, 0);
    if (received <= 0) {
        free(buffer->data);
        free(buffer);
        perror("Error in recv");
        return nullptr;
    }
    buffer->len = static_cast<int32_t>(received);
    // Never the credentials a request carries, at any level.
    if (runtime::DebugWanted(5)) {
        const std::string shown = wire::RedactCredentials(buffer->data);
        RtpRtspDebugPrint(5, "Received Length is %d\nData is\n%s\n", buffer->len, shown.c_str());
    }
    return buffer;
}

}  // extern "C"
