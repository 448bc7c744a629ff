/* rtspserver: publish live audio and video over RTSP/RTP/RTCP.
 *
 * The whole public interface of the library, usable from C and C++.
 * Every function named here is exported under its own name. */
#ifndef RTSPSERVER_H
#define RTSPSERVER_H

#include <stddef.h>
#include <stdint.h>
#include <pthread.h>
#include <netinet/in.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTSP_API __attribute__((visibility("default")))

/* ---- runtime services: printers, mutexes, threads, timer, time ---- */

/* ---- server, session and stream registry ---- */

/* ---- RTSP messages ---- */

/* ---- connections and method handlers ---- */

/* ---- SDP ---- */

/* ---- HTTP tunnel ---- */

/* ---- third-party clients ---- */

/* ---- RTP core and packetizers ---- */

/* ---- RTCP ---- */

#ifdef __cplusplus
}
#endif

#endif /* RTSPSERVER_H */
