// RTSP client pieces of the soak tool: URL parsing, a request/response
// exchange with a deadline, DESCRIBE/SETUP/PLAY of one viewer, UDP port pairs
// and an H.264 RTP depacketizer writing Annex B. Every call is bounded in
// time; failures are returned, never fatal, since a hostile mix may make the
// server slow to answer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rtsp_client.h"

namespace soak {

using benchrtsp::Header;
using benchrtsp::ParseUrl;
using benchrtsp::Url;

// Blocking TCP connection to the URL's host and port; rcvbuf > 0 is set
// before connect so that the window stays small. -1 on failure.
int ConnectTcp(const Url& url, int rcvbuf);

// Sends the request and reads one response (headers and Content-Length
// body). Empty on timeout, close or error. Bytes read past the response
// (interleaved data right after PLAY) go to rest when given.
std::string Transact(int fd, const std::string& request, int timeoutMs,
                     std::string* rest = nullptr);

// benchrtsp::UdpPairSocket with the RTP socket's receive buffer forced to
// rcvbuf (when > 0) and the kernel's receive stamps on (stamped_recv.h).
// Returns the RTP socket or -1.
int UdpPairSocket(int* rtcpOut, int* portOut, int rcvbuf);

struct Playing {
    int control = -1;
    int rtp = -1, rtcp = -1;  // UDP only
    std::string session;
    std::string setupUri;
    std::string sdp;
    int cseq = 1;
    std::string error;  // why setup failed
    std::string early;  // interleaved bytes that came with the PLAY answer
};

// DESCRIBE, SETUP (UDP or TCP interleaved 0-1) and PLAY. On failure every
// socket is closed and error says which step failed.
bool StartViewer(const Url& url, bool tcp, int tcpRcvbuf, int timeoutMs, Playing* v);

// TEARDOWN without waiting for its answer longer than timeoutMs.
void Teardown(const Url& url, Playing* v, int timeoutMs);

void CloseViewer(Playing* v);

// SPS/PPS from the SDP's sprop-parameter-sets, each as raw NAL bytes.
std::vector<std::vector<uint8_t>> SpropParameterSets(const std::string& sdp);

// Reassembles single NAL, STAP-A and FU-A payloads into an Annex B file. A
// sequence gap drops the fragmented NAL in progress. Nothing is written
// before the first IDR picture, which is preceded by the latest parameter
// sets (in-band, or else the SDP's): a decoder's complaints about the file
// are then about what the server sent, not about where the viewer joined.
class H264Depacketizer {
public:
    explicit H264Depacketizer(FILE* out) : out_(out) {}
    void SetParameterSets(const std::vector<std::vector<uint8_t>>& sets) { params_ = sets; }
    void Nal(const uint8_t* p, size_t n);
    void Packet(const uint8_t* rtp, size_t n);
    uint64_t nals() const { return nals_; }
    uint64_t lost() const { return lost_; }
    uint64_t dropped_fragments() const { return droppedFragments_; }
    uint64_t skipped_before_idr() const { return skipped_; }

private:
    void Write(const uint8_t* p, size_t n);
    void Payload(const uint8_t* p, size_t len);
    std::vector<uint8_t> au_;  // the access unit being received
    FILE* out_;
    std::vector<std::vector<uint8_t>> params_;
    bool sawIdr_ = false;
    uint64_t skipped_ = 0;
    bool haveSeq_ = false;
    uint16_t lastSeq_ = 0;
    std::vector<uint8_t> fu_;
    bool inFu_ = false;
    uint64_t nals_ = 0, lost_ = 0, droppedFragments_ = 0;
};

}  // namespace soak
