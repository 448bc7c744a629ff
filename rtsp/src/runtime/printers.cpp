// Console printers: every message of the library goes to standard output
// with a fixed prefix, cut to what fits a 1024-byte buffer.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "rtspserver.h"
#include "runtime/print_tap.h"

extern "C" {
RTSP_API int32_t gAppDbgLevel = 0;
}

namespace {

constexpr size_t kMessageSize = 1024;  // at most 1023 characters survive

std::atomic<runtime::PrintTap> gTap{nullptr};

void Tap(const char* prefix, const char* message) {
    runtime::PrintTap tap = gTap.load(std::memory_order_acquire);
    if (tap == nullptr) return;
    char text[kMessageSize + 32];
    snprintf(text, sizeof text, "%s%s", prefix, message);
    tap(text);
}

// `print`: false for a trace only the tap sees.
int PrintWithPrefix(const char* prefix, const char* fmt, va_list args, bool print = true) {
    char message[kMessageSize] = {};
    vsnprintf(message, sizeof message, fmt, args);
    Tap(prefix, message);
    return print ? printf("%s%s", prefix, message) : 0;
}

}  // namespace

namespace runtime {

void SetPrintTap(PrintTap tap) {
    gTap.store(tap, std::memory_order_release);
}

bool DebugWanted(int level) {
    return level <= 0 || gTap.load(std::memory_order_acquire) != nullptr;
}

}  // namespace runtime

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
// are formatted and printed (and, with a tap installed, every level is
// formatted for the tap alone).
RTSP_API int RtpRtspDebugPrint(int level, const char* fmt, ...) {
    if (!runtime::DebugWanted(level)) return level;
    va_list args;
    va_start(args, fmt);
    int result = PrintWithPrefix("!!!DEBUG!!! : ", fmt, args, level <= 0);
    va_end(args);
    return level > 0 ? level : result;
}

}  // extern "C"
