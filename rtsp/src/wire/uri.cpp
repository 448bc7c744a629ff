// Path elements of a request URL, e.g. the session name of
// rtsp://host:554/live/trackID=1 is the text after the third "/".
#include <cstdlib>
#include <cstring>

#include "rtspserver.h"

extern "C" {

RTSP_API char* ParseURI(const char* text, int32_t n, const char* pattern) {
    if (text == nullptr || pattern == nullptr || pattern[0] == '\0' || n < 1) return nullptr;
    const char* hit = nullptr;
    const char* from = text;
    for (int32_t i = 0; i < n; ++i) {
        hit = strstr(from, pattern);
        if (hit == nullptr) return nullptr;
        from = hit + 1;
    }
    const char* start = hit + strlen(pattern);
    const char* end = strstr(start, pattern);
    size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
    auto* element = static_cast<char*>(malloc(length + 1));
    if (element == nullptr) {
        RtpRtspErrorPrint("Unable to allocate memory \n");
        return nullptr;
    }
    memcpy(element, start, length);
    element[length] = '\0';
    return element;
}

}  // extern "C"
