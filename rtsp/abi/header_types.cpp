// Every type of the public header, reachable from one exported function of
// a small library of its own, so that the ABI check compares all of them:
// the library's own functions reach the records, but not the enumerations
// (their values travel as plain integers) nor the RTCP records handed over
// as bytes. Members are pointers, so that a reviewed change of one type
// (see abi.suppr) shows as a change of that type alone.
//
// C++ only to name the header's unnamed enumerations (decltype of an
// enumerator is its enumeration there). A type added to the public header
// is added here too.
#include "rtspserver.h"

#include <cstddef>
#include <type_traits>

// Types that may grow at their end (abi.suppr lets the growth through):
// the members of the release keep their types and offsets. The suppression
// alone would also let a changed member pass, so the release's layout is
// held here; a type given room to grow gets its members listed too.
#define RELEASED_MEMBER(type, member, memberType, offset)                                         \
    static_assert(                                                                                \
        std::is_same_v<decltype(type::member), memberType> && offsetof(type, member) == (offset), \
        #type "." #member " must keep its type and offset of the release")

RELEASED_MEMBER(RTSPConnectionLimits, requestTimeoutMs, int32_t, 0);
RELEASED_MEMBER(RTSPConnectionLimits, tunnelGetTimeoutMs, int32_t, 4);
RELEASED_MEMBER(RTSPConnectionLimits, keepAliveIdleS, int32_t, 8);
RELEASED_MEMBER(RTSPConnectionLimits, keepAliveIntervalS, int32_t, 12);
RELEASED_MEMBER(RTSPConnectionLimits, keepAliveCount, int32_t, 16);
RELEASED_MEMBER(RTSPConnectionLimits, outQueueBytes, int32_t, 20);
RELEASED_MEMBER(RTSPConnectionLimits, stallTimeoutMs, int32_t, 24);

struct RtspserverHeaderTypes {
    // enumerations
    RTSPCodecType* codecType;
    RTSPStreamCodec* streamCodec;
    RTSPClientState* clientState;
    RTSPMethod* method;
    decltype(RTSP_ERR_INVALID_ARGUMENT)* controlResults;
    decltype(RTP_ERR_FAILED)* rtpResults;
    decltype(RTCP_ERR_TIMER)* rtcpResults;
    decltype(RTSP_EVENT_CLIENT_JOINED)* events;
    // records
    RTSPServer* server;
    RTSPSession* session;
    RTSPStream* stream;
    RTSPClient* client;
    RTSPClientStream* clientStream;
    RequestMsg* request;
    ResponseMsg* response;
    RTSPBuffer* buffer;
    RTSPHeader* header;
    RTSPStatusPhrase* statusPhrase;
    RTSPConnectionLimits* limits;
    RTSPConnectionStats* stats;
    RtpRtspTimer* timer;
    RTCPSession* rtcpSession;
    RTCPReportBlock* reportBlock;
    RTCPSenderStats* senderStats;
    RTCPHeaderWord* headerWord;
    RTCPSenderReportBody* senderReport;
    RTCPReceiverReportBody* receiverReport;
    RTCPByeBody* byeBody;
    RTCPRawBody* rawBody;
    RTCPByePacket* byePacket;
    RTCPReportBlockNode* reportBlockNode;
    RTCPQueuedPacket* queuedPacket;
    // callbacks
    RTSPClientConnectionCallback connectionCallback;
    RTSPEventCallback eventCallback;
    RtpRtspThreadFunc threadFunc;
    RtpRtspTimerCallback timerCallback;
    // sizes fixed by macros (RTSP_MAX_HEADERS and RTSP_STATUS_PHRASE_COUNT
    // show in RequestMsg and StatusReasonPhrase)
    char (*readSize)[RTSP_READ_SIZE];
};

extern "C" RTSP_API void RtspserverHeaderTypesProbe(RtspserverHeaderTypes* types) {
    (void)types;
}

// Types added since the baseline's release, reached from a probe function
// of their own: the release's probe keeps its layout, a function added
// passes the check, and the next baseline watches these as the others.
struct RtspserverHeaderTypesAdded {
    decltype(RTSP_TLS_ALLOW_CLEAR_UDP)* tlsFlags;
    RTSPTlsConfig* tlsConfig;
    RTSPTlsStats* tlsStats;
    decltype(RTSP_AUTH_DIGEST_SHA256)* authSchemes;
    RTSPAuthConfig* authConfig;
    RTSPAuthStats* authStats;
    RTSPAuthUsers* authUsers;
    RTSPAuthCredentialsFn authCredentials;
    RTSPAuthAuthoriseFn authAuthorise;
};

extern "C" RTSP_API void RtspserverHeaderTypesAddedProbe(RtspserverHeaderTypesAdded* types) {
    (void)types;
}
