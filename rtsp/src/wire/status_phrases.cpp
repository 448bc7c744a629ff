// RTSP status codes and their reason phrases (RFC 2326 section 7.1.1),
// searched from the first entry.
#include "rtspserver.h"

extern "C" {

// Pairs the RTSP status codes with their reason phrases, one row per code in ascending order. The
// table is constexpr so that the static_assert below can read its last row while compiling. A row
// left out anywhere moves the later ones up, so the last slot holds code 0 instead of 551 and the
// build stops. A new status therefore needs RTSP_STATUS_PHRASE_COUNT raised along with its row,
// and a code above 551 at the end also needs the number in the assertion changed.
constexpr RTSPStatusPhrase StatusReasonPhrase[] = {
    {0, ""},
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {250, "Low on Storage Space"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {451, "Parameter Not Understood"},
    {452, "Conference Not Found"},
    {453, "Not Enough Bandwidth"},
    {454, "Session Not Found"},
    {455, "Method Not Valid in this State"},
    {456, "Header Field Not Valid For Resource"},
    {457, "Invalid Range"},
    {458, "Parameter Is Read-Only"},
    {459, "Aggregate Option Not Allowed"},
    {460, "Only Aggregate Option Allowed"},
    {461, "Unsupported Transport"},
    {462, "Destination Unreachable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "RTSP Version not supported"},
    {551, "Option Not Supported"},
};

// The header fixes the length; a missing entry would be zero-filled.
static_assert(StatusReasonPhrase[RTSP_STATUS_PHRASE_COUNT - 1].code == 551);

}  // extern "C"
