/* rtspserver: publish live audio and video over RTSP/RTP/RTCP.
 *
 * The whole public interface of the library, usable from C and C++.
 * Every function named here is exported under its own name.
 *
 * Handles that cross the interface (server, session, client, RTCP stream)
 * are the addresses of the records below, passed as pointer-sized signed
 * integers; -1 means failure. Every function checks a handle against the
 * owning list before it uses it. */
#ifndef RTSPSERVER_H
#define RTSPSERVER_H

#include <netinet/in.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTSP_API __attribute__((visibility("default")))

#if defined(__GNUC__)
#define RTSP_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define RTSP_PRINTF(fmtIndex, argIndex)
#endif

/* Records, in the order of the ownership tree. */
typedef struct RTSPServer RTSPServer;
typedef struct RTSPSession RTSPSession;
typedef struct RTSPStream RTSPStream;
typedef struct RTSPClient RTSPClient;
typedef struct RTSPClientStream RTSPClientStream;
typedef struct RequestMsg RequestMsg;
typedef struct ResponseMsg ResponseMsg;
typedef struct RTCPSession RTCPSession;
typedef struct RTCPQueuedPacket RTCPQueuedPacket;
typedef struct RtpRtspTimer RtpRtspTimer;

/* ==== runtime services: printers, mutexes, threads, timer, time ==== */

/* For the linking application; the library never reads or writes it. */
extern RTSP_API int32_t gAppDbgLevel;

/* Printers write to standard output with the prefixes "!!!INFO!!! : ",
 * "!!!ERROR!!! : " and "!!!DEBUG!!! : ". A message is cut to 1023
 * characters. The debug printer prints only levels of 0 and below. */
RTSP_API int RtpRtspInfoPrint(const char* fmt, ...) RTSP_PRINTF(1, 2);
RTSP_API int RtpRtspErrorPrint(const char* fmt, ...) RTSP_PRINTF(1, 2);
RTSP_API int RtpRtspDebugPrint(int level, const char* fmt, ...) RTSP_PRINTF(2, 3);

/* Mutex and thread wrappers: 0 on success, -1 on any failure. MutexInit
 * makes an adaptive (non-recursive) mutex. */
RTSP_API int MutexInit(pthread_mutex_t* mutex);
RTSP_API int MutexLock(pthread_mutex_t* mutex);
RTSP_API int MutexUnlock(pthread_mutex_t* mutex);
RTSP_API int MutexDestroy(pthread_mutex_t* mutex);

typedef void* (*RtpRtspThreadFunc)(void* arg);
RTSP_API int ThreadCreate(pthread_t* threadOut, RtpRtspThreadFunc start, void* arg);
RTSP_API int WaitForThreadCompletion(pthread_t thread);
/* Ends the calling thread; the argument is ignored. */
RTSP_API void ThreadExit(pthread_t thread) __attribute__((noreturn));

/* Periodic timer. The callback runs in an ordinary thread (never inside a
 * signal handler), so it may lock mutexes and allocate. A nonzero result
 * keeps the current interval; zero re-arms with the period, or with a
 * random value from period/2 to 3*period/2 - 1 when `random` is set. */
typedef int32_t (*RtpRtspTimerCallback)(void* callbackArg);

struct RtpRtspTimer {
    uint8_t random;  /* nonzero: each re-arm period is randomised */
    uint32_t period; /* milliseconds */
    timer_t timerId; /* handle of the timer's expiry worker */
    RtpRtspTimerCallback callback;
    void* callbackArg;
};

RTSP_API RtpRtspTimer* RtpRtspInitTimer(uint32_t period, uint8_t random,
                                        RtpRtspTimerCallback callback, void* callbackArg);
/* Expiry handler; it receives the timer object attached to the expiry. */
RTSP_API void LinTimerCallback(void* timerObject);
/* Waits for a callback that is running on another thread, so it must not
 * be called while holding a lock that the callback takes. A callback may
 * stop its own timer. */
RTSP_API int RtpRtspStopTimer(RtpRtspTimer* timer);

/* Wall clock and NTP time (RFC 5905 section 6: seconds since 1900 in the
 * upper 32 bits, binary fraction in the lower 32 bits). */
RTSP_API int GetPresentTimeInSec(uint32_t* secOut, uint32_t* usecOut);
RTSP_API uint64_t GetTimeValue(void);
RTSP_API uint64_t GetNtpTime(void);
RTSP_API void MSecDelay(uint32_t ms);

/* recvfrom with MSG_TRUNC (returns the full datagram length even when it
 * did not fit), retried on EINTR and ESPIPE. */
RTSP_API int RtpRtspUDPSockRecv(int sock, void* buf, int size, struct sockaddr* fromAddr,
                                socklen_t* fromLen);
/* Shuts down and closes a socket; -1 is ignored. */
RTSP_API void CloseServerSock(int sock);
/* Ignores SIGPIPE so that a send to a closed peer fails instead. */
RTSP_API void HandleSignal(void);

/* ==== server, session and stream registry ==== */

/* Result codes of the control-plane functions (0 is success). */
enum {
    RTSP_ERR_INVALID_ARGUMENT = -99,
    RTSP_ERR_NO_MEMORY = -98,
    RTSP_ERR_SOCKET = -97,
    RTSP_ERR_BIND = -96,
    RTSP_ERR_LISTEN = -95,
    RTSP_ERR_THREAD_CREATE = -94,
    RTSP_ERR_THREAD_JOIN = -93,
    RTSP_ERR_LOCK_INIT = -87,
    RTSP_ERR_LOCK = -86,
    RTSP_ERR_UNLOCK = -85,
    RTSP_ERR_LOCK_DESTROY = -84,
    RTSP_ERR_HTTP_START = -83
};

typedef enum RTSPCodecType {
    CODEC_TYPE_AUDIO = 0,
    CODEC_TYPE_VIDEO = 1,
    CODEC_TYPE_MP2T = 2
} RTSPCodecType;

typedef enum RTSPStreamCodec {
    CODEC_H264 = 100,
    CODEC_MP4V = 101,
    CODEC_JPEG = 102,
    CODEC_H265 = 103, /* encoding name "H265", payload type 96 */
    CODEC_PCMA = 200,
    CODEC_PCMU = 201,
    CODEC_AAC = 202,
    CODEC_G726 = 203,
    CODEC_L16 = 204,
    CODEC_MP2T = 300
} RTSPStreamCodec;

/* Events of RTSPEventCallback (single bits). */
enum {
    RTSP_EVENT_CLIENT_JOINED = 1, /* arg: path element after the session name, or null */
    RTSP_EVENT_CLIENT_LEAVING = 2,
    RTSP_EVENT_PLAY = 4, /* arg: null or int32_t* start seconds */
    RTSP_EVENT_PAUSE = 8,
    RTSP_EVENT_TEARDOWN = 16,
    RTSP_EVENT_SESSION_REQUEST = 32, /* arg: session name; non-null result: look again */
    RTSP_EVENT_SESSION_EMPTY = 64
};

/* open 1: a client joins `session` (0 refuses it); open 0: a client left. */
typedef int (*RTSPClientConnectionCallback)(int open, RTSPSession* session);
typedef void* (*RTSPEventCallback)(RTSPClient* client, RTSPSession* session, int event, void* arg);

/* RTSPClient.state */
typedef enum RTSPClientState {
    STATE_INIT = 0,
    STATE_DESCRIBED = 1,
    STATE_READY = 2,
    STATE_PLAYING = 3,
    STATE_PAUSED = 4,
    STATE_TEARDOWN = 5,
    STATE_POST_REPLACED = 6
} RTSPClientState;

struct RTSPServer {
    char ipAddress[16];
    int32_t rtspPort;
    int32_t httpPort;                /* 0: no RTSP-over-HTTP listener */
    int32_t rtspSock;                /* -1 when not open */
    int32_t httpSock;                /* -1 when not open */
    pthread_mutex_t sessionListLock; /* session list and stream appends */
    pthread_t rtspThread;
    pthread_t httpThread;
    RTSPSession* sessionList;
    RTSPEventCallback sessionRequestCallback[2];
    RTSPServer* next;
    RTSPServer* prev;
};

struct RTSPSession {
    char sessionName[128]; /* first member: the handle prints as the name */
    char multicastIp[16];
    uint8_t isMulticast;
    char* sdp; /* replaced and read under clientListLock */
    uint8_t rtcpDollarPending;
    int32_t clientCount;
    int32_t streamCount;
    int32_t tcpClientCount;
    int32_t udpClientCount;
    int32_t singleMode;
    int32_t tcpMtu;
    int32_t udpMtu;
    int32_t fileEndTime;
    RTSPClient* clientList;
    pthread_mutex_t clientListLock;
    pthread_mutex_t streamLock; /* zero-filled, default kind */
    RTSPStream* streamList;
    RTSPServer* server;
    int32_t rtcpEnable;
    int32_t srInterval; /* milliseconds */
    RTSPClientConnectionCallback clientConnectionCallback;
    RTSPEventCallback eventCallback;
    RTSPSession* next;
    RTSPSession* prev;
};

struct RTSPStream {
    uint8_t codecType; /* RTSPCodecType */
    char encodingName[19];
    uint8_t* formatData; /* owned copy, or null */
    int32_t payloadType;
    int32_t clockRate; /* for G.726: the bit rate */
    int32_t numberOfChannels;
    int32_t formatDataSize;
    uint16_t multicastPort;
    int32_t streamCodec; /* RTSPStreamCodec */
    int64_t firstSendClock;
    int32_t interleavedChannel;
    RTSPStream* next;
    RTSPStream* prev;
};

struct RTSPClient {
    char ipAddress[16]; /* first member: the handle prints as the address */
    uint8_t transport;  /* 0 UDP, 1 TCP interleaved */
    int32_t sessionId;
    int32_t lastCSeq;
    int32_t nptStart;
    int32_t sock;
    int32_t state;    /* RTSPClientState */
    pthread_t thread; /* zero for a third-party client */
    RequestMsg* request;
    ResponseMsg* response;
    int32_t interleaved;
    int64_t lastRequestTime; /* milliseconds */
    RTSPClientStream* streams;
    RTSPSession* session;
    RTSPServer* server;
    char* sessionCookie;
    int32_t httpPostSock;
    char* pendingBody;
    RTSPClient* next;
    RTSPClient* prev;
    /* Set under clientListLock by a session destroy that will wait for the
     * connection thread; a thread without it detaches itself when it ends. */
    uint8_t threadJoinPending;
};

struct RTSPClientStream {
    char encodingName[16];
    int32_t clientPort; /* UDP port, or RTP interleaved channel */
    int32_t serverPort;
    int32_t seqNo;
    uint32_t ssrc;
    uint32_t setupNtpSeconds;
    int32_t rtpSock;     /* -1 for TCP */
    int32_t trackNumber; /* 1-based */
    RTCPSession* rtcpStreamHandle;
    RTSPClient* client;
    RTSPClientStream* next;
    RTSPClientStream* prev;
};

/* Globals. */
extern RTSP_API RTSPServer* gblRtspServer; /* no lock guards it */
/* Next server-side RTP port; take it with __atomic_fetch_add(&gblRtpPort, 2, ...). */
extern RTSP_API uint16_t gblRtpPort;
extern RTSP_API pthread_mutex_t gblRtpRtspListLock;
extern RTSP_API const char* __version__;

RTSP_API intptr_t RTSPServerStart(const char* serverIp, int32_t serverPort, int32_t httpPort,
                                  RTSPEventCallback callback, int32_t* errorCode);
/* Closes the listeners and destroys the sessions first to last. A session
 * that cannot be destroyed ends the shutdown with its error code; the
 * server then stays listed (without listeners) so the call can be repeated. */
RTSP_API int32_t RTSPServerShutdown(intptr_t serverHandle);
RTSP_API intptr_t RTSPSessionCreate(intptr_t serverHandle, const char* sessionName,
                                    const char* multicastIp, int32_t singleMode, int32_t udpMtu,
                                    int32_t tcpMtu, int32_t rtcpEnable, int32_t srInterval,
                                    int32_t* errorCode,
                                    RTSPClientConnectionCallback clientConnectionCallback,
                                    RTSPEventCallback eventCallback, int32_t fileEndTime);
/* Ends every client of the session: a client with a connection thread is
 * woken by shutting its sockets down and its thread is waited for; a
 * client without one (a third-party client) is destroyed directly. Then
 * the streams and the SDP are freed. */
RTSP_API int32_t RTSPSessionDestroy(intptr_t sessionHandle);
RTSP_API int32_t RTSPAddStreamToSession(intptr_t sessionHandle, int32_t streamCodec,
                                        int32_t codecType, int32_t clockRate,
                                        int32_t numberOfChannels, int32_t formatDataSize,
                                        const uint8_t* formatDataPointer, uint16_t multicastPort);

/* Handle lookups (no lock taken): 0 when known, else -1. */
RTSP_API int32_t ValidateServerHandle(intptr_t handle);
RTSP_API int32_t ValidateSessionHandle(intptr_t handle);
RTSP_API int32_t ValidateServersideClientHandle(intptr_t handle);
RTSP_API RTSPSession* FindRTSPSession(RTSPServer* server, const char* sessionName);

/* ==== RTSP messages ==== */

#define RTSP_MAX_HEADERS 32
#define RTSP_READ_SIZE 1024

typedef enum RTSPMethod {
    METHOD_GET = 0,
    METHOD_POST = 1,
    METHOD_OPTIONS = 2,
    METHOD_DESCRIBE = 3,
    METHOD_SETUP = 4,
    METHOD_PLAY = 5,
    METHOD_TEARDOWN = 6,
    METHOD_PAUSE = 7,
    METHOD_ANNOUNCE = 8,
    METHOD_GET_PARAMETER = 9,
    METHOD_SET_PARAMETER = 10,
    METHOD_REDIRECT = 11,
    METHOD_RECORD = 12,
    METHOD_INVALID = 13
} RTSPMethod;

/* One received chunk; `data` holds RTSP_READ_SIZE bytes plus a NUL.
 * Free `data`, then the record, with free(). */
typedef struct RTSPBuffer {
    int32_t len;
    char* data;
} RTSPBuffer;

typedef struct RTSPHeader {
    char* name;
    char* value;
} RTSPHeader;

struct RequestMsg {
    int32_t cseq; /* 0 when there is no CSeq header */
    int32_t headerCount;
    char* uri;
    char* version;
    int32_t method; /* RTSPMethod */
    RTSPHeader headers[RTSP_MAX_HEADERS];
};

struct ResponseMsg {
    int32_t statusCode;
    int32_t headerCount;
    const char* reasonPhrase; /* points into StatusReasonPhrase */
    RTSPHeader headers[RTSP_MAX_HEADERS];
};

typedef struct RTSPStatusPhrase {
    int32_t code;
    const char* phrase;
} RTSPStatusPhrase;

#define RTSP_STATUS_PHRASE_COUNT 44
extern RTSP_API const RTSPStatusPhrase StatusReasonPhrase[RTSP_STATUS_PHRASE_COUNT];

RTSP_API RTSPBuffer* RTSPServerReadMessage(int sock);
RTSP_API RequestMsg* RTSPServerParseMessage(RTSPBuffer* buffer);
RTSP_API int32_t ConvertMethodString(const char* text);
RTSP_API int32_t CommonMsgValidation(RTSPClient* client);
/* 0: client->response is ready to send; else the status to answer with
 * (-1: a handler failed, answer 400). */
RTSP_API int32_t RTSPServerProcessMessage(RTSPClient* client);
RTSP_API int32_t RTSPGenerateMethodResponse(RTSPClient* client, int32_t statusCode);
RTSP_API int32_t AddResponseHeader(ResponseMsg* response, const char* name, const char* value);
RTSP_API int32_t CopyResponseHeader(ResponseMsg* response, const RequestMsg* request,
                                    const char* name);
RTSP_API char* GetRequestMsgHeader(const RequestMsg* request, const char* name);
RTSP_API int32_t RTSPServerSendResponse(RTSPClient* client);
RTSP_API void FreeRequestMsg(RequestMsg* request);
RTSP_API void FreeResponseMsg(ResponseMsg* response);
/* The text between the n-th (n >= 1) occurrence of `pattern` and the next
 * one (or the end), newly allocated; null when there is no n-th one. */
RTSP_API char* ParseURI(const char* text, int32_t n, const char* pattern);

/* ==== connections and method handlers ==== */

/* Each connection reads a byte stream and takes out whole requests and '$'
 * interleaved frames in arrival order: requests split over several reads
 * are put together, pipelined ones are answered in order, and RTCP frames
 * between them go to the stream's RTCP session. Limits: a request header
 * of at most 8 KiB with a body of at most 64 KiB (a larger one is answered
 * 400 and skipped), so a connection buffers at most 72 KiB; at most 1024
 * connections per server (further ones are closed as they are accepted).
 * Time limits and TCP keep-alive: see the connection limits below. */

RTSP_API void* RTSPServerThreadFunc(void* server);
RTSP_API void* RTSPSessionThread(void* client);
RTSP_API int32_t RTSPConnectionDestroy(RTSPClient* client);

RTSP_API int32_t RTSPOptionHandle(RTSPClient* client);
RTSP_API int32_t RTSPDescribeHandle(RTSPClient* client);
RTSP_API int32_t RTSPSetupHandle(RTSPClient* client);
RTSP_API int32_t RTSPPlayHandle(RTSPClient* client);
RTSP_API int32_t RTSPPauseHandle(RTSPClient* client);
RTSP_API int32_t RTSPTeardownHandle(RTSPClient* client);

/* ==== connection limits ==== */

/* Limits on connections and viewers, set for the whole process with
 * RTSPSetConnectionLimits (each field 0: the library default; a negative
 * field refuses the call, changing nothing). They apply to connections
 * accepted, and waits begun, after the call. Until it is called, every
 * default holds.
 *
 * requestTimeoutMs: a new RTSP connection must have sent a complete first
 *   request within this time of being accepted, and every request or '$'
 *   frame must be complete within this time of its first byte; otherwise
 *   the connection is closed as if the peer had gone (leaving callbacks,
 *   counts, RTCP BYE). Time between complete requests is not limited.
 *   Default 10000. The tunnel's accept thread, which serves one new
 *   connection at a time, waits at most 3000 ms or this, the shorter.
 * tunnelGetTimeoutMs: a tunnel GET no POST has paired with within this
 *   time is dropped as a leaving client. A GET whose connection ends
 *   before any POST is dropped at once. Default 30000.
 * keepAliveIdleS, keepAliveIntervalS, keepAliveCount: TCP keep-alive set
 *   on every accepted RTSP and tunnel connection: the first probe after
 *   this many idle seconds, then one every interval; after count
 *   unanswered probes the connection fails and its client leaves as on a
 *   disconnect. Defaults 30, 10, 3.
 * outQueueBytes: bound of each TCP-interleaved or tunnelled viewer's
 *   outgoing queue, in bytes. Default 1 MiB. The send functions never wait
 *   for such a viewer: what its socket does not take at once waits in its
 *   queue. A frame that does not fit is dropped for that viewer alone,
 *   which then resumes at the next random-access frame (H.264 IDR or
 *   SPS/PPS, every JPEG frame, a transport-stream packet with
 *   random_access_indicator or a PAT, an MPEG-4 I-VOP or VOL/VOS header;
 *   audio at the next frame). Takes effect from the next frame.
 * stallTimeoutMs: a TCP-interleaved or tunnelled viewer whose socket
 *   accepts nothing for this long while bytes wait is disconnected as a
 *   leaving client. Default 10000. */
typedef struct RTSPConnectionLimits {
    int32_t requestTimeoutMs;
    int32_t tunnelGetTimeoutMs;
    int32_t keepAliveIdleS;
    int32_t keepAliveIntervalS;
    int32_t keepAliveCount;
    int32_t outQueueBytes;
    int32_t stallTimeoutMs;
} RTSPConnectionLimits;

/* 0, or -1 for a null pointer, a negative field, or keep-alive values
 * beyond the kernel's bounds (idle and interval 32767 s, count 127). */
RTSP_API int32_t RTSPSetConnectionLimits(const RTSPConnectionLimits* limits);

/* Connections the limits above have closed since the process started;
 * each closing is also printed at debug level 3. */
typedef struct RTSPConnectionStats {
    uint64_t requestTimeouts;  /* no complete request in time */
    uint64_t unpairedGetDrops; /* tunnel GET never paired with a POST */
} RTSPConnectionStats;
RTSP_API void RTSPGetConnectionStats(RTSPConnectionStats* stats);

/* ==== SDP ==== */

/* Generates the session description for a DESCRIBE of `client`, stores it
 * as the session's `sdp` and adds Content-Length to client->response. */
RTSP_API int32_t RtspGenerateSDP(RTSPClient* client);
/* Base64 (RFC 4648) of the SPS and PPS found in an Annex B byte stream. */
RTSP_API int32_t ParseNALHeader(const uint8_t* inputBuff, int32_t inputLen, char* spsBuff,
                                int32_t* spsLen, char* ppsBuff, int32_t* ppsLen);
/* Base64 with padding, NUL-terminated; returns the characters written
 * including the NUL. */
RTSP_API int32_t ConvertToNALString(char* dest, const uint8_t* source, int32_t dataLen);
/* MPEG-4 visual VOL header (from 00 00 01 20 to the next start prefix) as hex. */
RTSP_API int32_t ParseVOLHeader(const uint8_t* inputBuff, int32_t inputLen, char* volBuff);
/* AudioSpecificConfig of an ADTS header as four hex digits. */
RTSP_API int32_t ParseAACData(const uint8_t* inputBuff, int32_t inputLen, char* aacBuff);
/* Two lower-case hex digits per byte, then a NUL. */
RTSP_API void ConvertToHex(char* dest, const uint8_t* data, int32_t len);

/* ==== HTTP tunnel ==== */

/* The tunnel pairs a client's HTTP GET connection (responses and media go
 * out on it) with its HTTP POST connection (Base64 requests come in on it)
 * by their x-sessioncookie header; "HTTP/1.0" and "HTTP/1.1" are both
 * accepted, and the GET is answered "HTTP/1.0 200 OK" with Server,
 * Cache-Control, Connection and Content-Type headers. A connection that sends no complete first
 * request within a few seconds is closed (see the connection limits). A later POST with the same
 * cookie replaces the earlier one, which is closed; the client keeps its state (a playing client
 * keeps playing). */
RTSP_API int32_t RTSPOverHTTPServerStart(RTSPServer* server);
RTSP_API void* HTTPServerThreadFunc(void* server);
RTSP_API int32_t ReceivedGETMethod(RTSPClient* client);
RTSP_API int32_t ReceivedPOSTMethod(RTSPClient* postClient);
RTSP_API int32_t HTTPGetHandle(RTSPClient* client);
RTSP_API void* HTTPSessionThread(void* client);
/* RFC 4648 Base64 of `text` into at most maxLen bytes; characters outside
 * the alphabet are skipped, "=" ends a quantum. Returns the bytes written. */
RTSP_API int32_t Base64DecodeBinaryToBuffer(uint8_t* out, int32_t maxLen, const char* text);

/* ==== third-party clients ==== */

/* Adds a receiver that never speaks RTSP: it plays the session's first
 * stream of `streamCodec` to clientIp:clientPort (dotted IPv4, a UDP port)
 * from a UDP socket bound at gblRtpPort. Returns the client handle, or -1
 * with the code (-99, -98, -97, -86, -85) stored when errorCode is not
 * null. */
RTSP_API intptr_t AddThirdPartyClient(intptr_t sessionHandle, const char* clientIp,
                                      int32_t clientPort, int32_t streamCodec, int32_t* errorCode);
/* Removes a client added by AddThirdPartyClient: 0, -99 for a handle of 0
 * or below, -1 for any other handle that is not such a client. A session
 * destroy also removes the ones still present. */
RTSP_API int32_t DelThirdPartyClient(intptr_t clientHandle);

/* ==== RTP core and packetizers ==== */

/* Result codes of the RTP functions (besides RTSP_ERR_INVALID_ARGUMENT). */
enum {
    RTP_ERR_FAILED = -1,
    RTP_ERR_NO_STREAM = -88,
    RTP_ERR_SEND_FAILED = -90,
    RTP_ERR_NAL_TOO_SHORT = -91,
    RTP_ERR_NO_CLIENT = -92
};

/* RTP fixed header (RFC 3550 section 5.1): byte 0 is 0x80, or 0x90 with
 * ExtensionBit; byte 1 the marker (bit 0 of FrameEnd) and Format; bytes 4-7
 * the lower 32 bits of TimeStamp. Bytes 2-3 and 8-11 are left zero: the
 * sequence number and SSRC are written per viewer at delivery. */
RTSP_API void GenerateRTPCommonPacketHeader(uint8_t* PBuffer, uint64_t TimeStamp, uint8_t FrameEnd,
                                            uint8_t Format, uint8_t ExtensionBit);

/* Delivers one packet (SendBuf: the leading part, in the TCP pass with 4
 * bytes of prefix room in front of the RTP header; then the payload) to every
 * playing viewer of the session on Transport (0 UDP, 1 TCP interleaved), or
 * to ClientHandle alone. With ZeroCopyFd > 0 the payload is sent from that
 * file at offset PayloadData - ZeroCopyBase. 0, or -1 when the client list
 * cannot be locked or is empty. */
RTSP_API int32_t RTPSendData(uint8_t* SendBuf, int32_t SendSize, const char* EncodingName,
                             RTSPSession* Session, int32_t ZeroCopyFd, const uint8_t* PayloadData,
                             int32_t PayloadSize, const uint8_t* ZeroCopyBase, int32_t Transport,
                             RTSPClient* ClientHandle);

/* Exported send functions, one per codec. Each sends one frame (for H.264
 * one NAL unit behind a 4-byte start code) to the session's playing
 * viewers, UDP first, then TCP interleaved. The optional header extension
 * rides in the first packet of the frame. TimeStamp: H.264, JPEG, MP2T the
 * RTP time stamp; MPEG-4 an NTP-format time or 0 for now; audio a 90 kHz
 * time. ClientHandle (0 for all) restricts delivery to one client. Return 0
 * or a result code. */
#define RTP_SEND_COMMON_PARAMS                                                                     \
    intptr_t SessionHandle, const uint8_t *BufferData, int32_t BufferLength,                       \
        const uint8_t *HeaderExtension, int32_t HeaderExtensionSize, uint16_t HeaderExtensionType, \
        uint64_t TimeStamp, int32_t ZeroCopy, int32_t ZeroCopyFd, const uint8_t *ZeroCopyBase

RTSP_API int32_t RTPSendH264Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd);
RTSP_API int32_t RTPSendMPEG4VData(RTP_SEND_COMMON_PARAMS);
RTSP_API int32_t RTPSendMJPEGData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendMP2TData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendAACData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendG711AData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendG711UData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendG726Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
RTSP_API int32_t RTPSendPCMData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/* H.265 (RFC 7798), with RTPSendH264Data's arguments and rules: one NAL
 * unit (its 2-byte NAL header first) behind a 4-byte start code per call,
 * sent as one packet when it fits the MTU and as fragmentation units when
 * not (never in aggregation packets); FrameEnd marks the access unit's last
 * NAL unit and sets the marker on its last packet; TimeStamp is the RTP time
 * stamp. A unicast viewer's first packet starts an IRAP picture or is a
 * parameter set before one. Stream "H265" (CODEC_H265); besides the common
 * results, -91 for a NAL unit without its whole header and -99 for types
 * 48 to 50. */
RTSP_API int32_t RTPSendH265Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd);

/* Per-pass packetizers behind the send functions: 0, -1, -90 (or -91 for
 * H.264, -99 for a frame they refuse). */
#define RTP_PACKETIZER_PARAMS                                                                      \
    RTSPSession *Session, const uint8_t *BufferData, int32_t BufferLength,                         \
        const uint8_t *HeaderExtension, int32_t HeaderExtensionSize, uint16_t HeaderExtensionType, \
        RTSPStream *Stream, int64_t TimeStamp, int32_t ZeroCopyFd, const uint8_t *ZeroCopyBase,    \
        const char *EncodingName, int32_t Transport, RTSPClient *ClientHandle

RTSP_API int32_t SendH264DataToClient(RTP_PACKETIZER_PARAMS, uint8_t FrameEnd);
RTSP_API int32_t SendMJPEGDataToClient(RTP_PACKETIZER_PARAMS);
RTSP_API int32_t SendMP2TDataToClient(RTP_PACKETIZER_PARAMS);
RTSP_API int32_t SendAACDataToClient(RTP_PACKETIZER_PARAMS);
RTSP_API int32_t SendG711DataToClient(RTP_PACKETIZER_PARAMS);

/* ==== RTCP ==== */

/* Result codes added by RTCP (besides -99 and -98). */
enum {
    RTCP_ERR_TIMER = -82,
    RTCP_ERR_SEND_PACKET = -81,
    RTCP_ERR_NO_PACKET = -80,
    RTCP_ERR_NO_REPORT_BLOCK = -79,
    RTCP_ERR_SMALL_BUFFER = -76,
    RTCP_ERR_SEND = -90,
    RTCP_ERR_RECEIVE = -89
};

/* One report block in host byte order (RFC 3550 section 6.4.1). */
typedef struct RTCPReportBlock {
    uint32_t ssrc;
    uint32_t fractionLost : 8;
    uint32_t cumulativeLost : 24;
    uint32_t highestSeqNo; /* extended highest sequence number received */
    uint32_t jitter;
    uint32_t lsr;  /* last SR timestamp */
    uint32_t dlsr; /* delay since last SR */
} RTCPReportBlock;

typedef struct RTCPSenderStats {
    uint32_t packetCount;
    uint32_t octetCount;
} RTCPSenderStats;

struct RTCPSession {
    RTSPClientStream* clientStream;
    int32_t queuedCount;
    RTCPReportBlock lastReportBlock;
    RTCPSenderStats* senderStats; /* separate allocation */
    RTCPQueuedPacket* queueHead;
    int32_t rxSock; /* -1 when none */
    int32_t txSock; /* -1 when none */
    RtpRtspTimer* timer;
    pthread_mutex_t lock; /* guards the queue */
    pthread_t rxThread;   /* zero when none */
};

/* First word of every parsed packet handed to the application, host
 * layout: byte 0 holds version (bits 0-1), padding (bit 2) and the report
 * or source count (bits 3-7); byte 1 the packet type; bytes 2-3 the length
 * field (32-bit words minus one) in host order. */
typedef struct RTCPHeaderWord {
    uint8_t version : 2;
    uint8_t padding : 1;
    uint8_t count : 5;
    uint8_t packetType;
    uint16_t length;
} RTCPHeaderWord;

/* Bodies of queued packets, by packet type. */
typedef struct RTCPSenderReportBody { /* 200 */
    RTCPHeaderWord header;
    uint32_t ssrc;
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
    uint8_t* paddingData; /* bytes after the report blocks, or null */
    int32_t paddingLength;
} RTCPSenderReportBody;

typedef struct RTCPReceiverReportBody { /* 201 */
    RTCPHeaderWord header;
    uint32_t ssrc;
    uint8_t* paddingData;
    int32_t paddingLength;
} RTCPReceiverReportBody;

typedef struct RTCPByeBody { /* 203 */
    RTCPHeaderWord header;
    uint32_t ssrc;
    char* reason; /* NUL-terminated, or null */
} RTCPByeBody;

typedef struct RTCPRawBody { /* 100 */
    RTCPHeaderWord header;
    uint8_t* data; /* the bytes after the 4-byte header */
    int32_t dataLength;
} RTCPRawBody;

/* What RTCPPacketRecv writes for a BYE: the reason text follows the
 * record, and `reason` points at it. */
typedef struct RTCPByePacket {
    RTCPHeaderWord header;
    uint32_t ssrc;
    char* reason;
} RTCPByePacket;

typedef struct RTCPReportBlockNode {
    RTCPReportBlock* block;
    struct RTCPReportBlockNode* next;
} RTCPReportBlockNode;

struct RTCPQueuedPacket {
    uint8_t packetType;
    int32_t packetSize;                /* size handed to AddNewPacket */
    uint8_t readFlag;                  /* set once the application read it */
    void* body;                        /* one of the bodies above */
    RTCPReportBlockNode* reportBlocks; /* consumed from the front */
    RTCPQueuedPacket* next;
};

RTSP_API RTCPSession* RTCPStart(RTSPClient* client, RTSPClientStream* clientStream);
RTSP_API int32_t RTCPStop(RTCPSession* rtcpStreamHandle);
/* period in milliseconds, 0 stops the timer; a nonzero `random` randomises. */
RTSP_API int32_t RTCPSendSenderReportPeriodic(RTCPSession* streamHandle, uint32_t period,
                                              uint8_t random);
RTSP_API int32_t RTCPSendSenderReport(RTCPSession* streamHandle, uint8_t rbCount,
                                      const RTCPReportBlock* reportBlock);
RTSP_API int32_t RTCPSendByePacket(RTCPSession* streamHandle, const char* leavingReason);
/* packetSize: buffer size in, packet size out. */
RTSP_API int32_t RTCPPacketRecv(RTCPSession* streamHandle, void* rtcpPacket, int32_t* packetSize,
                                uint8_t* packetType);
RTSP_API int32_t RTCPGetNextReportBlock(RTCPSession* streamHandle, RTCPReportBlock* reportBlock);
/* Called by the RTP core after each packet sent to the client stream. */
RTSP_API void UpdateRTCPSenderStatistics(RTCPSession* rtcpStreamHandle, int32_t payloadsize);
/* Queues one received RTCP packet (UDP receive thread, interleaved input). */
RTSP_API int32_t AddNewPacket(RTCPSession* rtcpStreamHandle, const uint8_t* packetData,
                              int32_t packetSize);
RTSP_API int32_t ValidateRTCPStreamHandle(RTCPSession* rtcpSessionHandle);

RTSP_API int32_t SRPeriodicSend(void* handle);
RTSP_API int32_t SendPacket(RTCPSession* handle, const uint8_t* packet, int32_t size);
RTSP_API void* RTCPPacketRecvThread(void* handle);
RTSP_API int32_t RecvPacket(RTCPSession* handle, uint8_t* buffer, int32_t* sizeOut);
RTSP_API int32_t FindReportBlockInRTSPServer(uint8_t* packet);
RTSP_API int32_t RTCPGetReportBlocksFromBuffer(const uint8_t* packet, int32_t rbCount,
                                               RTCPReportBlock* blocks, int32_t rbStart);
RTSP_API int32_t RTCPCopyReportBlocksInBuffer(uint8_t* packet, int32_t rbCount,
                                              const RTCPReportBlock* blocks, int32_t rbStart);
RTSP_API void GetNtpTs(uint32_t* ntpSec, uint32_t* ntpFrac, uint32_t sec, uint32_t usec);

#ifdef __cplusplus
}
#endif

#endif /* RTSPSERVER_H */
