// Console printers: every message of the library goes to standard output
// with a fixed prefix, cut to what fits a 1024-byte buffer.
#include <cstdarg>
#include <cstdio>

#include "rtspserver.h"

extern "C" {
RTSP_API int32_t gAppDbgLevel = 0;
}

namespace {

constexpr size_t kMessageSize = 1024;  // at most 1023 characters survive

int PrintWithPrefix(const char* prefix, const char* fmt, va_list args) {
    char message[kMessageSize] = {};
    vsnprintf(message, sizeof message, fmt, args);
    return printf("%s%s", prefix, message);
}

}  // namespace

extern "C" {

RTSP_API int RtpRtspInfoPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = PrintWithPrefix("!!!INFO!!! : ", fmt, args);
    va_end(args);
    return result;
}

RTSP_API int RtpRtspErrorPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int result = PrintWithPrefix("!!!ERROR!!! : ", fmt, args);
    va_end(args);
    return result;
}

// Traces use levels 1 to 5 and so stay silent; only levels of 0 and below
// are formatted and printed.
RTSP_API int RtpRtspDebugPrint(int level, const char* fmt, ...) {
    if (level > 0) return level;
    va_list args;
    va_start(args, fmt);
    int result = PrintWithPrefix("!!!DEBUG!!! : ", fmt, args);
    va_end(args);
    return result;
}

}  // extern "C"
