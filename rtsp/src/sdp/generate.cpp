// Session description for DESCRIBE (RFC 4566), built afresh per request
// in a growing buffer, so many streams or long parameter sets fit.
#include "sdp/generate.h"

#include "rtspserver.h"
#include "runtime/lock.h"
#include "sdp/h265_config.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sdp {
namespace {

// What this thread generated last, and for whom.
struct Generated {
    // Compared as an identity only, never dereferenced here; null while nothing is waiting to be
    // taken.
    const RTSPClient* client = nullptr;
    std::string text;
};
// One per thread, so it needs no lock, but TakeGenerated finds the text only on the thread that
// ran Generate.
thread_local Generated tGenerated;

const char kToolName[] = "Vexlaro";

void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats twice: the first pass only measures, the second writes into the grown string, so no
// length limit applies. A formatting error or an empty result leaves `out` as it was.
void AppendF(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The measuring pass uses up `ap`, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t at = out.size();
        // One byte extra for the terminator vsnprintf writes, cut off again afterwards. With 10
        // characters present and n = 5, the string grows to 16, then shrinks to 15.
        out.resize(at + size_t(n) + 1);
        std::vsnprintf(&out[at], size_t(n) + 1, fmt, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
}

// Work buffer for a helper's text output: 2 x format bytes, zero-filled.
std::vector<char> TextBuffer(const RTSPStream* stream) {
    // The helpers are given no buffer size, so this bound must cover their longest output. From 10
    // format bytes, an H.264 unit behind its start code has at most 6, which is 8 Base64
    // characters plus the terminator, within 20. Check the bound again when a helper's output
    // changes.
    const size_t size = stream->formatDataSize > 0 ? 2 * size_t(stream->formatDataSize) : 1;
    return std::vector<char>(size, '\0');
}

// The fmtp line of one stream, or nothing for codecs without one.
bool AppendFmtp(std::string& sdp, const RTSPStream* stream) {
    // False means the stream's format data could not be turned into its parameters, and Generate
    // then gives up the whole description. A codec that simply has no line returns true.
    switch (stream->streamCodec) {
        case CODEC_H264: {
            std::vector<char> sps = TextBuffer(stream);
            std::vector<char> pps = TextBuffer(stream);
            int32_t spsLen = 0;
            int32_t ppsLen = 0;
            if (ParseNALHeader(stream->formatData, stream->formatDataSize, sps.data(), &spsLen,
                               pps.data(), &ppsLen) != 0) {
                RtpRtspErrorPrint("Cannot generate SPS and PPS header strings\n");
                return false;
            }
            // ParseNALHeader also succeeds when a parameter set is absent. The zero-filled buffer
            // then reads as an empty string, and the comma is written only between two sets that
            // are both there.
            const char separator = (sps[0] != '\0' && pps[0] != '\0') ? ',' : ' ';
            AppendF(sdp,
                    "a=fmtp:%d "
                    "packetization-mode=1;profile-level-id=42001e;sprop-parameter-sets=%s%c%s;\r\n",
                    stream->payloadType, sps.data(), separator, pps.data());
            return true;
        }
        case CODEC_H265: {
            // RFC 7798 section 7.1: whatever the format data gives; without
            // parameter sets the receiver learns them in band.
            const std::string parameters =
                H265FmtpParameters(stream->formatData,
                                   stream->formatDataSize > 0 ? size_t(stream->formatDataSize) : 0);
            if (!parameters.empty()) {
                AppendF(sdp, "a=fmtp:%d %s\r\n", stream->payloadType, parameters.c_str());
            }
            return true;
        }
        case CODEC_MP4V: {
            std::vector<char> vol = TextBuffer(stream);
            if (ParseVOLHeader(stream->formatData, stream->formatDataSize, vol.data()) != 0) {
                RtpRtspErrorPrint("Can not generate the VOL  header strings\n");
                return false;
            }
            AppendF(sdp, "a=fmtp:%d packetization-mode=1;profile-level-id=3;config=%s;\r\n",
                    stream->payloadType, vol.data());
            return true;
        }
        case CODEC_AAC: {
            std::vector<char> config = TextBuffer(stream);
            // The header bytes ff f1 50 80, for example, give config=1210: 50 shifted right by 3
            // is 10, plus 8 is hex 12, and the top two bits of 80 land in the second byte as hex
            // 10.
            if (ParseAACData(stream->formatData, stream->formatDataSize, config.data()) != 0) {
                RtpRtspErrorPrint(
                    "Cannot generate Config field of SDP, Problem in parsing AAC header\n");
                return false;
            }
            AppendF(sdp,
                    "a=fmtp:%d streamtype=5; profile-level-id=15; mode=AAC-hbr; config=%s; "
                    "SizeLength=13;IndexLength=3; "
                    "IndexDeltaLength=3; Profile=1;\r\n",
                    stream->payloadType, config.data());
            return true;
        }
        default:
            return true;
    }
}

void AppendMedia(std::string& sdp, const RTSPStream* stream) {
    AppendF(sdp, "m=%s 0 RTP/AVP %d\r\n", stream->codecType != CODEC_TYPE_AUDIO ? "video" : "audio",
            stream->payloadType);
    if (stream->codecType == CODEC_TYPE_VIDEO) {
        AppendF(sdp, "a=rtpmap:%d %s/%d\r\n", stream->payloadType, stream->encodingName,
                stream->clockRate);
    } else if (stream->streamCodec == CODEC_G726) {
        // For this codec the clock rate is written as 8000, whatever stream->clockRate holds.
        AppendF(sdp, "a=rtpmap:%d %s/8000/%d\r\n", stream->payloadType, stream->encodingName,
                stream->numberOfChannels);
    } else {
        AppendF(sdp, "a=rtpmap:%d %s/%d/%d\r\n", stream->payloadType, stream->encodingName,
                stream->clockRate, stream->numberOfChannels);
    }
}

const char* AddressType(const std::string& address) {
    return address.find(':') != std::string::npos ? "IP6" : "IP4";
}

}  // namespace

// Hands the text over once: a second call for the same client gets an empty string. A call for
// another client also gets an empty string but leaves the stored text in place.
std::string TakeGenerated(const RTSPClient* client) {
    std::string text;
    if (tGenerated.client == client) {
        text.swap(tGenerated.text);
        tGenerated.client = nullptr;
    }
    return text;
}

// Builds the whole text first, then publishes it to the session, then to this thread's store, and
// adds the length header last. The client's session, request and response must not be null;
// RtspGenerateSDP checks this for its callers.
int32_t Generate(RTSPClient* client, const DescriptionAddresses& addresses) {
    RTSPSession* session = client->session;
    const char* uri = client->request->uri != nullptr ? client->request->uri : "";
    const char* origin = addresses.origin.c_str();
    const char* connection = addresses.connection.c_str();
    const char* originType = AddressType(addresses.origin);
    const char* connectionType = AddressType(addresses.connection);

    char sessionId[24];
    char sessionVersion[24];
    // A 64-bit number has at most 20 decimal digits, so 24 bytes hold it with its terminator.
    std::snprintf(sessionId, sizeof sessionId, "%" PRIu64, GetNtpTime());
    std::snprintf(sessionVersion, sizeof sessionVersion, "%" PRIu64, GetNtpTime());

    std::string sdp;
    sdp.reserve(1024);
    // An end time of 0 means the end is not known, and the range is left open after the dash.
    if (session->fileEndTime != 0) {
        AppendF(sdp,
                "v=0\r\no=- %s %s IN %s %s\r\nc=IN %s %s\r\na=tool: %s\r\na=range:npt=%d-  "
                "%d\r\n",
                sessionId, sessionVersion, originType, origin, connectionType, connection,
                kToolName, client->nptStart, session->fileEndTime);
    } else {
        AppendF(sdp,
                "v=0\r\no=- %s %s IN %s %s\r\nc=IN %s %s\r\na=tool: %s\r\na=range:npt=%d- "
                "\r\n",
                sessionId, sessionVersion, originType, origin, connectionType, connection,
                kToolName, client->nptStart);
    }
    int track = 0;
    // The track number is the stream's position in the list, counted from 0, so reordering the
    // list changes the control URLs.
    for (const RTSPStream* stream = session->streamList; stream != nullptr;
         stream = stream->next, ++track) {
        AppendMedia(sdp, stream);
        // Leaving here keeps the session's previous description, since nothing has been published
        // yet.
        if (!AppendFmtp(sdp, stream)) {
            return -1;
        }
        AppendF(sdp, "a=control:%s/trackID=%d\r\n", uri, track);
    }
    sdp += "\r\n";

    // The sender copies the text under the client list lock.
    char* copy = static_cast<char*>(std::malloc(sdp.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, sdp.c_str(), sdp.size() + 1);
    }
    {
        // The allocation and copy are done before the lock is taken, so it is held just for the
        // exchange of pointers.
        runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
        std::free(session->sdp);
        // After a failed allocation this stores null, so the session never keeps a pointer to the
        // text just freed.
        session->sdp = copy;
    }
    if (copy == nullptr) {
        RtpRtspErrorPrint("Memory Allocation Failed\n");
        return -1;
    }
    RtpRtspInfoPrint("Generated SDP is:- Length = %d \n%s\n", int(sdp.size()), sdp.c_str());
    tGenerated.client = client;
    tGenerated.text = sdp;

    char length[16];
    // Counts the bytes of the body without the terminator.
    std::snprintf(length, sizeof length, "%d", int(sdp.size()));
    if (AddResponseHeader(client->response, "Content-Length", length) != 0) {
        RtpRtspErrorPrint("Error In Adding Response Header Field\n");
        return -1;
    }
    return 0;
}

}  // namespace sdp

// The addresses the records' fields hold, as they always were: the handlers
// pass the full ones (registry/addresses.h).
extern "C" RTSP_API int32_t RtspGenerateSDP(RTSPClient* client) {
    if (client == nullptr || client->session == nullptr || client->request == nullptr ||
        client->response == nullptr) {
        RtpRtspErrorPrint("Invalid Input Argument\n");
        return -1;
    }
    const RTSPSession* session = client->session;
    return sdp::Generate(
        client,
        {session->isMulticast ? session->multicastIp : session->server->ipAddress, "0.0.0.0"});
}
