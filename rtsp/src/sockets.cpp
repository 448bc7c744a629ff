// The socket and signal calls shared by the whole library.
#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "rtspserver.h"

extern "C" {

// MSG_TRUNC makes the result the datagram's full length even when only
// `size` bytes were stored, so callers can see that a packet was cut.
RTSP_API int RtpRtspUDPSockRecv(int sock, void* buf, int size, struct sockaddr* fromAddr,
                                socklen_t* fromLen) {
    for (;;) {
        ssize_t result = recvfrom(sock, buf, size > 0 ? static_cast<size_t>(size) : 0, MSG_TRUNC,
                                  fromAddr, fromLen);
        if (result >= 0) return static_cast<int>(result);
        int err = errno;
        if (err != EINTR && err != ESPIPE) return static_cast<int>(result);
        RtpRtspInfoPrint("UDP recv function error in linux: Err :%d Retval: %d \n", err,
                         static_cast<int>(result));
        perror("");
    }
}

// shutdown first: it wakes a thread blocked in accept or recv on the
// socket, which close alone does not do.
RTSP_API void CloseServerSock(int sock) {
    if (sock == -1) return;
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

RTSP_API void HandleSignal(void) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // extern "C"
