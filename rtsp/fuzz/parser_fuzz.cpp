// Feeds arbitrary chunks to the request parser, the checks that follow it
// and the URL element parser. The chunk is copied into a buffer of exactly
// its length, without a terminating NUL, so AddressSanitizer reports any
// read past the received bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rtspserver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser reports every refusal on standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > RTSP_READ_SIZE) size = RTSP_READ_SIZE;
    std::vector<char> exact(data, data + size);
    RTSPBuffer buffer{static_cast<int32_t>(size), exact.data()};
    RequestMsg* request = RTSPServerParseMessage(&buffer);

    if (request != nullptr) {
        RTSPClient client{};
        client.sock = -1;
        client.httpPostSock = -1;
        client.lastCSeq = size > 0 ? data[0] : 0;
        client.request = request;
        CommonMsgValidation(&client);
        if (RTSPGenerateMethodResponse(&client, 200) == 0) {
            CopyResponseHeader(client.response, request, "CSeq");
            FreeResponseMsg(client.response);
        }
        for (int32_t n = 1; n <= 5; ++n) free(ParseURI(request->uri, n, "/"));
        FreeRequestMsg(request);
    }

    // ParseURI works on NUL-terminated text: the input up to its first NUL,
    // with the element number and a one- or two-character pattern from it.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    if (size >= 3) {
        char pattern[3] = {text[1], text[2], '\0'};
        free(ParseURI(text.data() + 3, data[0] % 8, pattern));
        free(ParseURI(text.data() + 3, data[0] % 8, "/"));
    }
    return 0;
}
