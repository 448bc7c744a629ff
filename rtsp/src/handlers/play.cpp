// PLAY: range check and seek through the application, Range and RTP-Info
// replies, and the RTCP sessions of the first PLAY.
#include "handlers/common.h"
#include "io/out_queue.h"
#include "registry/extras.h"
#include "wire/headers/range.h"
#include "wire/headers/rtp_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace handlers;

namespace {

// The positions PLAY works with: whole seconds of normal play time, -1
// where none is given.
struct Range {
    bool present = false;
    bool malformed = false;
    int64_t start = -1;
    int64_t end = -1;
};

// Whole seconds of an npt position (a fraction is cut off); -1 for an
// absent one and for "now", which names no position to seek to.
int64_t WholeSeconds(const std::optional<wire::headers::NptTime>& t) {
    return t.has_value() && !t->now ? int64_t(t->seconds) : -1;
}

// The request's Range, npt positions in whole seconds. A clock or smpte
// range names no position in the session's play time: it is read like a
// Range without numbers, as it always was.
Range ReadRange(const RTSPClient* client) {
    Range r;
    const char* value = GetRequestMsgHeader(client->request, "Range");
    if (value == nullptr) {
        return r;
    }
    r.present = true;
    wire::headers::Range parsed;
    std::string why;
    if (!wire::headers::ParseRange(value, parsed, why)) {
        RtpRtspErrorPrint("Range header not understood: %s\n", why.c_str());
        r.malformed = true;
    } else if (const auto* npt = std::get_if<wire::headers::NptRange>(&parsed)) {
        r.start = WholeSeconds(npt->start);
        r.end = WholeSeconds(npt->end);
    }
    return r;
}

bool RangeFits(const Range& r, int32_t fileEndTime) {
    return !r.malformed && r.end <= fileEndTime && r.start <= fileEndTime &&
           (r.end == -1 || r.end >= r.start);
}

// "npt=start-" when the end is not after 0, else "npt=start-end".
std::string RangeReply(int32_t start, int32_t end) {
    wire::headers::NptRange reply;
    reply.start = wire::headers::NptTime{.seconds = uint64_t(start)};
    if (end > 0) {
        reply.end = wire::headers::NptTime{.seconds = uint64_t(end)};
    }
    return wire::headers::WriteRange(reply);
}

// The random start of the session stream a client stream was set up from.
registry::StreamExtras StartOf(const RTSPSession* session, int32_t trackNumber) {
    const RTSPStream* stream = session->streamList;
    for (int32_t i = 1; stream != nullptr && i < trackNumber; ++i) {
        stream = stream->next;
    }
    return stream != nullptr ? registry::StreamExtrasTable().Get(stream) : registry::StreamExtras{};
}

// Every stream continues at the position's time stamp on the 90 kHz clock
// from its random start, and with the sequence number its next packet will
// carry; both numbers are the RTP header's, so they wrap as the header's do.
std::string RtpInfo(RTSPClient* client, int32_t start) {
    const std::string uri = client->request->uri;
    const uint32_t rtptime = uint32_t(int64_t(start) * 90000);
    std::vector<wire::headers::RtpInfoEntry> entries;
    {
        runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
        int position = 0;
        for (const RTSPClientStream* s = client->streams; s != nullptr; s = s->next, ++position) {
            const registry::StreamExtras begun = StartOf(client->session, s->trackNumber);
            entries.push_back({uri + "/trackID=" + std::to_string(position),
                               rtptime + begun.tsOffset,
                               uint16_t(uint32_t(s->seqNo) + 1u + begun.seqBase)});
        }
    }
    return wire::headers::WriteRtpInfo(entries);
}

void StartRtcp(RTSPClient* client) {
    RTSPSession* session = client->session;
    for (RTSPClientStream* s = client->streams; s != nullptr; s = s->next) {
        RTCPSession* rtcp = RTCPStart(client, s);
        if (rtcp != nullptr) {
            if (RTCPSendSenderReportPeriodic(rtcp, uint32_t(session->srInterval), 0) != 0) {
                RtpRtspErrorPrint("Can't send SR report periodically\n");
            }
            RtpRtspInfoPrint(
                "RTCP:: Session Name: %s, Sender Report Interval: %d, Stream Id: %d, Client Id: "
                "%d\n",
                session->sessionName, session->srInterval, int(intptr_t(rtcp)),
                int(intptr_t(client)));
        } else {
            RtpRtspErrorPrint(
                "Unable to start RTCP session for Session: %s Client: %d Stream: %d\n",
                session->sessionName, int(intptr_t(client)), int(intptr_t(s)));
        }
    }
}

}  // namespace

extern "C" RTSP_API int32_t RTSPPlayHandle(RTSPClient* client) {
    RtpRtspInfoPrint("PLAY Handle received from client\n");
    RTSPSession* session = client->session;
    if (session == nullptr) {
        return -1;
    }
    const int32_t entryState = client->state;
    if (entryState != STATE_READY && entryState != STATE_PLAYING && entryState != STATE_PAUSED) {
        RtpRtspErrorPrint("Invalid Method PLAY Received for this State \n");
        return kMethodNotValidInState;
    }
    Range range;
    if (session->eventCallback != nullptr) {
        range = ReadRange(client);
    }
    if (range.present) {
        if (!RangeFits(range, session->fileEndTime)) {
            RtpRtspErrorPrint("Invalid Range Received in Play request \n");
            return kInvalidRange;
        }
        if (entryState == STATE_READY && client->nptStart > 0) {
            range.start = client->nptStart;
        }
        if (entryState == STATE_PLAYING) {
            // No RTP reaches the client while its position changes.
            SetState(client, STATE_PAUSED);
        }
    }
    auto fail = [&](int32_t result) {
        SetState(client, entryState);
        return result;
    };
    if (StartOkResponse(client, nullptr) != 0 || !AddHeader(client, "Content-Length", "0") ||
        !AddHeader(client, "Cache-Control", "no-cache") || !AddSessionHeader(client)) {
        return fail(-1);
    }
    // Both within the session's int32 play time once the range fits.
    int32_t start = int32_t(range.start);
    if (range.present && start >= 0) {
        const int32_t end = range.end < 0 ? session->fileEndTime : int32_t(range.end);
        if (!AddHeader(client, "Range", RangeReply(start, end).c_str()) ||
            !AddHeader(client, "RTP-Info", RtpInfo(client, start).c_str())) {
            return fail(-1);
        }
    }
    if (session->eventCallback != nullptr) {
        if (start >= 0) {
            if (session->eventCallback(client, session, RTSP_EVENT_PLAY, &start) == nullptr) {
                RtpRtspErrorPrint("RTSP goto/seek request not supported \n");
                return fail(kNotImplemented);
            }
        } else {
            session->eventCallback(client, session, RTSP_EVENT_PLAY, nullptr);
        }
    }
    if (session->rtcpEnable == 1 && !session->isMulticast && entryState == STATE_READY) {
        StartRtcp(client);
    }
    if (client->transport == 1) {
        // From here on media shares the connection with the responses, this
        // PLAY's included: all of it goes through the viewer's queue.
        io::AttachQueue(client, client->sock);
    }
    SetState(client, STATE_PLAYING);
    return 0;
}
