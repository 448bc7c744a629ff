/*
 * Handles the units cut from a connection's bytes one at a time, in order of arrival. RTCP frames
 * go to their stream, while a request is parsed into client->request, checked for login, joined to
 * a session if the client has none, answered and freed. Each unit yields a Next value, and the
 * first one that is not Continue stops the loop and leaves later units unhandled.
 */
#include "connection/reader.h"

#include "connection/join.h"
#include "connection/login.h"
#include "connection/tracking.h"
#include "wire/response.h"

#include <cstdlib>
#include <string>

using connection::Next;

using connection::FreeExchange;

namespace {

const char* const kMethodTexts[] = {"OPTIONS",  "DESCRIBE", "SETUP",         "PLAY",
                                    "PAUSE",    "TEARDOWN", "GET_PARAMETER", "SET_PARAMETER",
                                    "ANNOUNCE", "REDIRECT", "RECORD"};

// The whole text is searched, by exact case, so a method name inside a header passes too; this
// only sorts out noise before the parser runs. Text without one gets no reply, and the connection
// goes on.
bool NamesAMethod(const std::string& text) {
    for (const char* m : kMethodTexts) {
        if (text.find(m) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// An interleaved frame from the client: RTCP on the channel after a
// stream's RTP channel goes to that stream's RTCP session.
void RouteInterleaved(RTSPClient* client, const wire::RtspFramer::Unit& unit) {
    for (RTSPClientStream* s = client->streams; s != nullptr; s = s->next) {
        // A stream with clientPort 2 takes the frame on channel 3. A frame that no stream matches
        // is dropped.
        if (s->clientPort + 1 != unit.channel) {
            continue;
        }
        if (s->rtcpStreamHandle != nullptr &&
            AddNewPacket(s->rtcpStreamHandle, reinterpret_cast<const uint8_t*>(unit.bytes.data()),
                         int32_t(unit.bytes.size())) != 0) {
            RtpRtspErrorPrint("Problem in adding RTCP Packet \n");
        }
        return;
    }
}

RequestMsg* Parse(const std::string& text) {
    RTSPBuffer buffer;
    buffer.len = int32_t(text.size());
    // The buffer borrows the string's bytes, so the text must stay alive during the call; the
    // length leaves out the closing zero.
    buffer.data = const_cast<char*>(text.c_str());
    return RTSPServerParseMessage(&buffer);
}

void Answer(RTSPClient* client) {
    const int32_t result = RTSPServerProcessMessage(client);
    if (result == 0) {
        RtpRtspDebugPrint(4, "Process done.....\n");
        if (RTSPServerSendResponse(client) != 0) {
            RtpRtspErrorPrint("Can not send generated RTSP response.\n");
        }
        return;
    }
    // A result other than 0 is itself the status to send, so 454 goes out as 454; only -1, which
    // is no status, becomes 400.
    connection::SendStatus(client, result == -1 ? 400 : result,
                           "Cannot generate OK response for request method\n");
}

// One complete request.
Next HandleRequest(RTSPClient* client, const std::string& text, guard::Login& login) {
    if (!NamesAMethod(text)) {
        RtpRtspDebugPrint(4, "Invalid Packet Received \n");
        return Next::Continue;
    }
    RequestMsg* request = Parse(text);
    if (request == nullptr) {
        return Next::Continue;
    }
    // From here the client holds the request: CheckLogin looks for it there, and FreeExchange
    // frees it.
    client->request = request;
    const connection::LoginGate gate = connection::CheckLogin(client, login);
    switch (gate) {
        case connection::LoginGate::Serve:
        case connection::LoginGate::ServeUnjoined:
            break;
        case connection::LoginGate::Answered:
            FreeExchange(client);
            return Next::Continue;
        case connection::LoginGate::Close:
            FreeExchange(client);
            return Next::End;
    }
    // Only a client without a session joins, so later requests skip this. NotFound and Dropped
    // leave the connection open for another try.
    if (client->session == nullptr && gate == connection::LoginGate::Serve) {
        switch (connection::JoinSession(client)) {
            case connection::JoinResult::Joined:
                break;
            case connection::JoinResult::NotFound:
            case connection::JoinResult::Dropped:
                FreeExchange(client);
                return Next::Continue;
            case connection::JoinResult::Refused:
                return Next::EndRefused;
            case connection::JoinResult::ShuttingDown:
                return Next::EndShutdown;
        }
    }
    Answer(client);
    if (gate == connection::LoginGate::ServeUnjoined) {
        // The sequence starts with the first joined request (see login.cpp).
        client->lastCSeq = 0;
    }
    FreeExchange(client);
    // The state is looked at after the answer, so the reply to a TEARDOWN is sent before the
    // connection ends.
    return client->state == STATE_TEARDOWN ? Next::End : Next::Continue;
}

void SendOversized(RTSPClient* client) {
    static const char kReply[] = "RTSP/1.0 400 Bad Request\r\nServer: Vexlaro\r\n\r\n";
    RtpRtspErrorPrint("Request too large, dropped\n");
    wire::SendAll(client->sock, kReply, sizeof kReply - 1);
}

}  // namespace

namespace connection {

// Clearing both pointers keeps the next exchange, or the teardown of the client, from touching
// freed memory.
void FreeExchange(RTSPClient* client) {
    FreeRequestMsg(client->request);
    client->request = nullptr;
    FreeResponseMsg(client->response);
    client->response = nullptr;
}

Next HandleUnits(RTSPClient* client, wire::RtspFramer& framer, guard::Login& login,
                 bool* sawRequest) {
    wire::RtspFramer::Unit unit;
    while (framer.Next(unit)) {
        Next next = Next::Continue;
        switch (unit.kind) {
            case wire::RtspFramer::Kind::Interleaved:
                RouteInterleaved(client, unit);
                break;
            case wire::RtspFramer::Kind::Oversized:
                SendOversized(client);
                break;
            case wire::RtspFramer::Kind::Message:
                // Set before the request is handled, so text that is then dropped as invalid
                // counts too.
                if (sawRequest != nullptr) {
                    *sawRequest = true;
                }
                next = HandleRequest(client, unit.bytes, login);
                break;
        }
        if (next != Next::Continue) {
            return next;
        }
    }
    return Next::Continue;
}

}  // namespace connection
