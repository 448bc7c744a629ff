/* An application's own functions that happen to carry the names of
 * functions the library exports as internals. The library binds its calls
 * to its own functions, so it never reaches these. Each one counts the
 * call and fails, so a library call that did reach one would show twice:
 * in the count and in the library's behaviour. */
#include <stdarg.h>

#include "hijack_impostors.h"
#include "rtspserver.h"

static int calls;
static const char* first;

/* Keeps the pointer, not a copy, so the name must outlive the call; the string literals passed
   below do. */
static void Note(const char* name) {
    /* The add returns the count before it, so of several simultaneous calls only the one that saw
       0 stores its name. Later calls raise the total and leave the name alone. */
    if (__atomic_fetch_add(&calls, 1, __ATOMIC_SEQ_CST) == 0) {
        __atomic_store_n(&first, name, __ATOMIC_SEQ_CST);
    }
}

int ImpostorCalls(void) {
    return __atomic_load_n(&calls, __ATOMIC_SEQ_CST);
}

const char* FirstImpostorCalled(void) {
    /* The count goes up before the name is stored, so a reader in between can find a count of 1
       and still get "(none)". */
    const char* name = __atomic_load_n(&first, __ATOMIC_SEQ_CST);
    return name != 0 ? name : "(none)";
}

void ResetImpostors(void) {
    /* The name is cleared before the count. The other way round, a call landing between the two
       stores would record its name and then lose it, leaving a count of 1 with no name. */
    __atomic_store_n(&first, (const char*)0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&calls, 0, __ATOMIC_SEQ_CST);
}

/* Runtime services. */
int RtpRtspInfoPrint(const char* fmt, ...) {
    /* The format and its arguments are not read and nothing is printed. */
    Note("RtpRtspInfoPrint");
    return -1;
}
int RtpRtspErrorPrint(const char* fmt, ...) {
    Note("RtpRtspErrorPrint");
    return -1;
}
int RtpRtspDebugPrint(int level, const char* fmt, ...) {
    Note("RtpRtspDebugPrint");
    return -1;
}
int MutexInit(pthread_mutex_t* mutex) {
    Note("MutexInit");
    return kImpostorResult;
}
int MutexLock(pthread_mutex_t* mutex) {
    Note("MutexLock");
    return kImpostorResult;
}
int MutexUnlock(pthread_mutex_t* mutex) {
    Note("MutexUnlock");
    return kImpostorResult;
}
int MutexDestroy(pthread_mutex_t* mutex) {
    Note("MutexDestroy");
    return kImpostorResult;
}
int ThreadCreate(pthread_t* threadOut, RtpRtspThreadFunc start, void* arg) {
    Note("ThreadCreate");
    /* No thread is started and threadOut is not written. */
    return kImpostorResult;
}
int WaitForThreadCompletion(pthread_t thread) {
    Note("WaitForThreadCompletion");
    return kImpostorResult;
}
RtpRtspTimer* RtpRtspInitTimer(uint32_t period, uint8_t random, RtpRtspTimerCallback callback,
                               void* callbackArg) {
    Note("RtpRtspInitTimer");
    /* A null timer comes back and the callback is never run. */
    return 0;
}
int RtpRtspStopTimer(RtpRtspTimer* timer) {
    Note("RtpRtspStopTimer");
    return kImpostorResult;
}
int GetPresentTimeInSec(uint32_t* secOut, uint32_t* usecOut) {
    Note("GetPresentTimeInSec");
    /* Neither output is written, so a caller that ignored the result would read whatever its
       variables held before. */
    return kImpostorResult;
}
uint64_t GetTimeValue(void) {
    Note("GetTimeValue");
    return 0;
}
uint64_t GetNtpTime(void) {
    Note("GetNtpTime");
    return 0;
}
void MSecDelay(uint32_t ms) {
    /* Returns at once, without any delay. */
    Note("MSecDelay");
}
int RtpRtspUDPSockRecv(int sock, void* buf, int size, struct sockaddr* fromAddr,
                       socklen_t* fromLen) {
    Note("RtpRtspUDPSockRecv");
    /* Reports failure as recv does, with the buffer and the sender's address left unwritten. */
    return -1;
}
void CloseServerSock(int sock) {
    /* The socket stays open. */
    Note("CloseServerSock");
}
void HandleSignal(void) {
    Note("HandleSignal");
}

/* Registry lookups. */
int32_t ValidateServerHandle(intptr_t handle) {
    Note("ValidateServerHandle");
    /* -1 is also what the library's own check answers for a handle that is no longer valid, so
       every handle looks stale here, even a live one. */
    return -1;
}
int32_t ValidateSessionHandle(intptr_t handle) {
    Note("ValidateSessionHandle");
    return -1;
}
int32_t ValidateServersideClientHandle(intptr_t handle) {
    Note("ValidateServersideClientHandle");
    return -1;
}
RTSPSession* FindRTSPSession(RTSPServer* server, const char* sessionName) {
    Note("FindRTSPSession");
    return 0;
}

/* Messages, handlers, SDP. */
RequestMsg* RTSPServerParseMessage(RTSPBuffer* buffer) {
    Note("RTSPServerParseMessage");
    return 0;
}
int32_t RTSPServerProcessMessage(RTSPClient* client) {
    Note("RTSPServerProcessMessage");
    return -1;
}
int32_t RTSPGenerateMethodResponse(RTSPClient* client, int32_t statusCode) {
    Note("RTSPGenerateMethodResponse");
    return -1;
}
int32_t AddResponseHeader(ResponseMsg* response, const char* name, const char* value) {
    Note("AddResponseHeader");
    return -1;
}
int32_t CopyResponseHeader(ResponseMsg* response, const RequestMsg* request, const char* name) {
    Note("CopyResponseHeader");
    return -1;
}
char* GetRequestMsgHeader(const RequestMsg* request, const char* name) {
    Note("GetRequestMsgHeader");
    return 0;
}
int32_t RTSPServerSendResponse(RTSPClient* client) {
    Note("RTSPServerSendResponse");
    return -1;
}
void FreeRequestMsg(RequestMsg* request) {
    /* Nothing is released; the request stays allocated. */
    Note("FreeRequestMsg");
}
void FreeResponseMsg(ResponseMsg* response) {
    Note("FreeResponseMsg");
}
char* ParseURI(const char* text, int32_t n, const char* pattern) {
    Note("ParseURI");
    /* hijack_test.cpp calls this one directly and expects the null, which shows that the
       application's own calls land here. */
    return 0;
}
int32_t RTSPConnectionDestroy(RTSPClient* client) {
    Note("RTSPConnectionDestroy");
    return -1;
}
int32_t RTSPDescribeHandle(RTSPClient* client) {
    Note("RTSPDescribeHandle");
    return -1;
}
int32_t RTSPSetupHandle(RTSPClient* client) {
    Note("RTSPSetupHandle");
    return -1;
}
int32_t RTSPPlayHandle(RTSPClient* client) {
    Note("RTSPPlayHandle");
    return -1;
}
int32_t RtspGenerateSDP(RTSPClient* client) {
    Note("RtspGenerateSDP");
    return -1;
}
int32_t ConvertToNALString(char* dest, const uint8_t* source, int32_t dataLen) {
    Note("ConvertToNALString");
    /* 0 with dest left unwritten, so dest is not even terminated. */
    return 0;
}

/* RTP and RTCP. */
void GenerateRTPCommonPacketHeader(uint8_t* PBuffer, uint64_t TimeStamp, uint8_t FrameEnd,
                                   uint8_t Format, uint8_t ExtensionBit) {
    /* The header bytes in PBuffer stay as they were. */
    Note("GenerateRTPCommonPacketHeader");
}
int32_t SendH264DataToClient(RTP_PACKETIZER_PARAMS, uint8_t FrameEnd) {
    Note("SendH264DataToClient");
    /* No packet leaves, whereas the viewer session in hijack_test.cpp waits for a real RTP packet. */
    return -1;
}
RTCPSession* RTCPStart(RTSPClient* client, RTSPClientStream* clientStream) {
    Note("RTCPStart");
    return 0;
}
int32_t RTCPStop(RTCPSession* rtcpStreamHandle) {
    Note("RTCPStop");
    return -1;
}
int32_t RTCPSendSenderReportPeriodic(RTCPSession* streamHandle, uint32_t period, uint8_t random) {
    Note("RTCPSendSenderReportPeriodic");
    /* No report is scheduled. The same session test waits for an RTCP packet of type 200, so it
       would notice the silence as well as the count. */
    return -1;
}
int32_t RTCPSendByePacket(RTCPSession* streamHandle, const char* leavingReason) {
    Note("RTCPSendByePacket");
    /* Likewise no BYE goes out, which that test awaits as type 203 after TEARDOWN. */
    return -1;
}
void UpdateRTCPSenderStatistics(RTCPSession* rtcpStreamHandle, int32_t payloadsize) {
    Note("UpdateRTCPSenderStatistics");
}
int32_t SRPeriodicSend(void* handle) {
    Note("SRPeriodicSend");
    return -1;
}
int32_t SendPacket(RTCPSession* handle, const uint8_t* packet, int32_t size) {
    Note("SendPacket");
    return -1;
}
int32_t FindReportBlockInRTSPServer(uint8_t* packet) {
    Note("FindReportBlockInRTSPServer");
    return -1;
}
void GetNtpTs(uint32_t* ntpSec, uint32_t* ntpFrac, uint32_t sec, uint32_t usec) {
    /* ntpSec and ntpFrac are not set. */
    Note("GetNtpTs");
}
