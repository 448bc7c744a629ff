// PLAY: range check and seek through the application, Range and RTP-Info
// replies, and the RTCP sessions of the first PLAY.
#include "handlers/common.h"
#include "io/out_queue.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace handlers;

namespace {

struct Range {
    bool present = false;
    int start = -1;
    int end = -1;
};

// "npt=%d-%d": numbers that are not there stay -1.
Range ReadRange(const RTSPClient* client) {
    Range r;
    const char* value = GetRequestMsgHeader(client->request, "Range");
    if (value != nullptr) {
        r.present = true;
        std::sscanf(value, "npt=%d-%d", &r.start, &r.end);
    }
    return r;
}

bool RangeFits(const Range& r, int32_t fileEndTime) {
    return r.end <= fileEndTime && r.start <= fileEndTime && (r.end == -1 || r.end >= r.start);
}

std::string RtpInfo(RTSPClient* client, int start) {
    std::string info;
    char entry[512];
    const char* uri = client->request->uri;
    int position = 0;
    {
        runtime::MutexHold clients(ClientListLock(client), runtime::LockRank::kClientList);
        for (const RTSPClientStream* s = client->streams; s != nullptr; s = s->next, ++position) {
            std::snprintf(entry, sizeof entry, "%surl=%s/trackID=%d;rtptime=%d;seq=%d",
                          info.empty() ? "" : ",", uri, position, int(int64_t(start) * 90000),
                          s->seqNo + 1);
            info += entry;
        }
    }
    return info;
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
    int32_t start = range.start;
    if (range.present && start >= 0) {
        int end = range.end < 0 ? session->fileEndTime : range.end;
        char text[64];
        if (end <= 0) {
            std::snprintf(text, sizeof text, "npt=%d-", start);
        } else {
            std::snprintf(text, sizeof text, "npt=%d-%d", start, end);
        }
        if (!AddHeader(client, "Range", text) ||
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
