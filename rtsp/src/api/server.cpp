// Starting and shutting down RTSP servers.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "api/tls.h"
#include "guard/settings.h"
#include "registry/addresses.h"
#include "rtspserver.h"
#include "runtime/address.h"
#include "runtime/net.h"

namespace {

void StoreCode(int32_t* errorCode, int32_t code) {
    if (errorCode != nullptr) *errorCode = code;
}

// A second start on the same address and port hands back the running
// server and remembers one more session-request callback, if a slot is free.
void AddSessionRequestCallback(RTSPServer* server, RTSPEventCallback callback) {
    if (callback == nullptr) return;
    for (RTSPEventCallback slot : server->sessionRequestCallback) {
        if (slot == callback) return;
    }
    for (RTSPEventCallback& slot : server->sessionRequestCallback) {
        if (slot == nullptr) {
            slot = callback;
            return;
        }
    }
}

RTSPServer* FindServer(const char* ip, int32_t port) {
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        if (server->rtspPort == port && registry::ServerAddressText(server) == ip) return server;
    }
    return nullptr;
}

// Any text of up to 15 characters is taken as before (one that names no
// address fails to bind); a longer one only as an IPv6 literal.
bool AcceptableAddress(const char* ip) {
    return ip != nullptr && (strlen(ip) <= 15 || runtime::Address::Parse(ip).has_value());
}

void FreeServer(RTSPServer* server) {
    registry::ForgetServerAddress(server);
    free(server);
}

// Listening TCP socket on the server's address and RTSP port, or a code.
int32_t OpenRtspListener(RTSPServer* server) {
    runtime::ListenFailure failure{};
    const int sock = runtime::ListenTcp(registry::ServerAddressText(server).c_str(),
                                        server->rtspPort, "RTSP", "RTSPServerStart", &failure);
    if (sock < 0) return runtime::ListenFailureCode(failure);
    server->rtspSock = sock;
    return 0;
}

// Wakes the accept thread by shutting the listener down, waits for the
// thread, and only then closes the descriptor, so the thread can never
// touch a descriptor number that has been reused meanwhile.
int32_t StopListener(int32_t* sock, pthread_t thread) {
    if (*sock == -1) return 0;
    shutdown(*sock, SHUT_RDWR);
    int joined = WaitForThreadCompletion(thread);
    close(*sock);
    *sock = -1;
    return joined == 0 ? 0 : RTSP_ERR_THREAD_JOIN;
}

void StopHttpListener(RTSPServer* server) {
    StopListener(&server->httpSock, server->httpThread);
}

void Append(RTSPServer* server) {
    RTSPServer** link = &gblRtspServer;
    RTSPServer* last = nullptr;
    while (*link != nullptr) {
        last = *link;
        link = &(*link)->next;
    }
    server->prev = last;
    server->next = nullptr;
    *link = server;
}

void Unlink(RTSPServer* server) {
    if (server->prev != nullptr) {
        server->prev->next = server->next;
    } else {
        gblRtspServer = server->next;
    }
    if (server->next != nullptr) server->next->prev = server->prev;
    server->next = server->prev = nullptr;
}

}  // namespace

extern "C" {

RTSP_API intptr_t RTSPServerStart(const char* serverIp, int32_t serverPort, int32_t httpPort,
                                  RTSPEventCallback callback, int32_t* errorCode) {
    RtpRtspDebugPrint(1, "\nENTER : \n\tserverPort = %d\n\thttpPort = %d\n", serverPort, httpPort);
    if (serverPort <= 0 || !AcceptableAddress(serverIp) || httpPort < 0) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        StoreCode(errorCode, RTSP_ERR_INVALID_ARGUMENT);
        return -1;
    }
    HandleSignal();

    if (RTSPServer* running = FindServer(serverIp, serverPort)) {
        AddSessionRequestCallback(running, callback);
        return reinterpret_cast<intptr_t>(running);
    }

    auto* server = static_cast<RTSPServer*>(calloc(1, sizeof(RTSPServer)));
    if (server == nullptr) {
        RtpRtspErrorPrint("Cannot Allocate memory to rtspServer\n");
        StoreCode(errorCode, RTSP_ERR_NO_MEMORY);
        return -1;
    }
    server->rtspPort = serverPort;
    server->httpPort = httpPort;
    server->rtspSock = -1;
    server->httpSock = -1;
    registry::SetServerAddress(server, serverIp);

    int32_t code = 0;
    if (httpPort != 0 && RTSPOverHTTPServerStart(server) != 0) {
        RtpRtspErrorPrint("Cannot start RTSP over HTTP server \n");
        FreeServer(server);
        StoreCode(errorCode, RTSP_ERR_HTTP_START);
        return -1;
    }
    code = OpenRtspListener(server);
    if (code == 0 && MutexInit(&server->sessionListLock) != 0) {
        RtpRtspErrorPrint("Cannot Initialize RTSPSession List Lock of Server\n");
        code = RTSP_ERR_LOCK_INIT;
    } else if (code == 0 && ThreadCreate(&server->rtspThread, RTSPServerThreadFunc, server) != 0) {
        RtpRtspErrorPrint("Can not start the RTSP server accept thread\n");
        MutexDestroy(&server->sessionListLock);
        code = RTSP_ERR_THREAD_CREATE;
    }
    if (code != 0) {
        if (server->rtspSock != -1) close(server->rtspSock);
        StopHttpListener(server);
        FreeServer(server);
        StoreCode(errorCode, code);
        return -1;
    }

    server->sessionRequestCallback[0] = callback;
    Append(server);
    RtpRtspDebugPrint(1, "\nEXIT : \n\tReturning Successfully\n");
    return reinterpret_cast<intptr_t>(server);
}

// Sessions are destroyed first to last. If one cannot be destroyed the
// shutdown stops there and reports the failure, with the listeners already
// closed and the server still listed, instead of retrying the same session
// without end; a later shutdown call can try again.
RTSP_API int32_t RTSPServerShutdown(intptr_t serverHandle) {
    RtpRtspDebugPrint(1, "\nENTER : \n\tserverHandle = %ld\n", static_cast<long>(serverHandle));
    if (serverHandle <= 0 || ValidateServerHandle(serverHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP server handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    auto* server = reinterpret_cast<RTSPServer*>(serverHandle);

    api::StopTls(server);
    if (StopListener(&server->rtspSock, server->rtspThread) != 0) {
        RtpRtspErrorPrint("Wait For Thread Completion Failed \n");
        return RTSP_ERR_THREAD_JOIN;
    }
    if (StopListener(&server->httpSock, server->httpThread) != 0) {
        RtpRtspErrorPrint("Wait For HTTP Thread Completion Failed \n");
        return RTSP_ERR_THREAD_JOIN;
    }
    while (server->sessionList != nullptr) {
        int32_t result = RTSPSessionDestroy(reinterpret_cast<intptr_t>(server->sessionList));
        if (result != 0) {
            RtpRtspErrorPrint("Can not destroy RTSP session\n");
            return result;
        }
    }
    if (MutexDestroy(&server->sessionListLock) != 0) {
        RtpRtspErrorPrint("Destroying of RTSP Session List Lock Failed\n");
        return RTSP_ERR_LOCK_DESTROY;
    }
    // Its connections have ended: nothing reads its access settings now.
    guard::Forget(server);
    Unlink(server);
    FreeServer(server);
    RtpRtspDebugPrint(1, "\nEXIT : \n\tReturning Successfully\n");
    return 0;
}

}  // extern "C"
