/* rtspserver: publish live audio and video over RTSP/RTP/RTCP.
 *
 * The whole public interface of the library, usable from C (C99 and later)
 * and C++. It has two parts:
 *
 *   1. THE APPLICATION INTERFACE: what an encoding application calls and
 *      implements. Every function, callback, code and value it needs is
 *      documented there: parameters and units, ownership of pointers,
 *      results, the threads that call back and the rules for callbacks.
 *
 *   2. EXPORTED INTERNALS, NOT FOR APPLICATIONS: record layouts, thread
 *      entry points, method handlers, helpers. The library exports them
 *      under their own names and keeps them, with their layouts, for
 *      compatibility with programs built against earlier versions; they are
 *      not part of the contract for new code, take no care of concurrent
 *      callers, and may lose their documentation and tests first.
 *
 * The library's own calls bind inside it: a program that defines a
 * function of the same name as one of the exported internals (SendPacket,
 * MutexLock, ParseURI...) gets its own function, and the library keeps
 * calling its own.
 *
 * The reference manual (Doxygen, installed with the librtspserver-doc
 * package) is generated from this file; the SONAME and version policy is
 * in rtsp/abi/README.md of the source tree. */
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

/** @cond RTSP_INTERNALS */
#define RTSP_API __attribute__((visibility("default")))

#if defined(__GNUC__)
#define RTSP_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define RTSP_PRINTF(fmtIndex, argIndex)
#endif
/** @endcond */

/** @file rtspserver.h
 * @brief The C interface of rtspserver: the application interface first,
 * then the exported internals (not in this manual). */

/* ======================================================================
 * PART 1: THE APPLICATION INTERFACE
 * ====================================================================== */

/** @defgroup rtsp_rules Calling order, threads and callbacks
 * @brief The rules every call and every callback follows.
 *
 * <b>Calling order.</b> Start a server (RTSPServerStart), create a session
 * on it (RTSPSessionCreate), add the session's streams in track order
 * (RTSPAddStreamToSession), then hand every encoded frame to the send
 * function of its codec (RTPSendH264Data, RTPSendAACData, ...) while
 * viewers come and go. Stop sending, destroy the session
 * (RTSPSessionDestroy, or let the shutdown do it) and shut the server down
 * (RTSPServerShutdown). Viewers open <tt>rtsp://ADDRESS:PORT/SESSIONNAME</tt>
 * (or the same path on the HTTP tunnel port). The example
 * <tt>examples/live_h264_aac.c</tt> (the manual's front page) does all of
 * this for one H.264 and one AAC stream.
 *
 * <b>Handles.</b> Servers, sessions, clients and RTCP sessions are handed
 * out as the addresses of the library's records, as pointer-sized signed
 * integers (intptr_t) or as record pointers; -1 (or null) means failure.
 * Every function checks a handle against the library's lists before it uses
 * it, so a handle that was never valid or whose object is gone is refused
 * with RTSP_ERR_INVALID_ARGUMENT. That check walks the lists without a lock:
 * it protects against stale handles between calls, not against an object
 * being destroyed by another thread during the call (see the rules below).
 *
 * <b>Threads of the library.</b> Per server: one accept thread, and one for
 * the HTTP tunnel port when there is one (and one for each TLS listener,
 * @ref rtsp_tls). One thread per RTSP connection, and one per tunnelled
 * client (from its HTTP GET); a TLS tunnel connection has a short-lived
 * one of its own for its handshake and first request. One receive thread per
 * RTCP session over UDP and one worker thread per periodic timer (sender
 * reports). While any viewer receives media over its TCP connection, one
 * writer thread drains the viewers' outgoing queues. The send functions run
 * on the application's threads and never wait for a viewer's socket.
 *
 * <b>Who calls back, on which thread, holding which library lock.</b>
 * - The server slots (RTSP_EVENT_SESSION_REQUEST): the connection thread
 *   of the viewer that named the session (tunnel: the thread of its GET);
 *   no lock held.
 * - clientConnectionCallback with open 1 (admission), and
 *   RTSP_EVENT_CLIENT_JOINED, RTSP_EVENT_PLAY, RTSP_EVENT_PAUSE and
 *   RTSP_EVENT_TEARDOWN: the connection thread of that viewer; no lock
 *   held.
 * - RTSP_EVENT_CLIENT_LEAVING: the thread that ends the viewer: its
 *   connection thread, or the application's thread inside
 *   DelThirdPartyClient, RTSPSessionDestroy or RTSPServerShutdown. None of
 *   the session's locks is held; during a session destroy the server's
 *   session list lock is (by the destroying thread).
 * - clientConnectionCallback with open 0 (a viewer left): the same thread,
 *   with the session's client list lock held (and, during a session
 *   destroy, the server's session list lock).
 * - RTSP_EVENT_SESSION_EMPTY: the connection thread of the last viewer,
 *   with the session's client list lock held.
 * - The access callbacks (RTSPAuthCredentialsFn, RTSPAuthAuthoriseFn):
 *   the connection thread of the viewer whose request is checked (tunnel:
 *   the thread of its GET, or the tunnel port's accept thread for the GET
 *   itself); no lock held.
 *
 * Callbacks for different clients run concurrently; a slow callback delays
 * only its own client's requests.
 *
 * <b>What a callback may call.</b>
 * - Never RTSPServerStart or RTSPServerShutdown, and never
 *   RTSPSessionDestroy of the callback's own session: those wait for the
 *   calling thread itself.
 * - While the session's client list lock is held (clientConnectionCallback
 *   with open 0, RTSP_EVENT_SESSION_EMPTY): nothing that sends or changes the
 *   session's clients: no RTPSend*Data, no RTCPSendSenderReport,
 *   RTCPSendByePacket or RTCPSendSenderReportPeriodic, no AddThirdPartyClient
 *   or DelThirdPartyClient, no RTSPSessionCreate, RTSPSessionDestroy or
 *   RTSPAddStreamToSession. The library's mutexes are not recursive: any of
 *   these deadlocks the connection. Count, note, or wake a thread of your
 *   own instead. RTSPGetConnectionStats, RTSPSetConnectionLimits,
 *   RTCPPacketRecv and RTCPGetNextReportBlock are safe there.
 * - Callbacks that run while a session is being destroyed
 *   (RTSP_EVENT_CLIENT_LEAVING, clientConnectionCallback with open 0) must
 *   not create or destroy sessions or add streams on the same server: the
 *   destroy holds that server's session list lock while it waits for them.
 * - Every other callback may call any function of this interface, the
 *   send functions included (for instance to send the parameter sets and a
 *   key frame to the one client that just started to play, with its
 *   ClientHandle). The server slot (RTSP_EVENT_SESSION_REQUEST) exists to
 *   create the named session and its streams on demand.
 *
 * <b>Thread-safety of the calls.</b>
 * - RTSPServerStart and RTSPServerShutdown change the process-wide server
 *   list without a lock: call them only while no other application thread
 *   is inside any function of this library, and never from a callback.
 * - RTSPSessionCreate, RTSPSessionDestroy and RTSPAddStreamToSession: from
 *   one application thread at a time (or from the server slot's callback).
 *   Destroy a session only after every thread that sends into it has
 *   stopped doing so: a destroy frees the session under a concurrent send.
 * - The send functions, AddThirdPartyClient, DelThirdPartyClient and the
 *   RTCP functions may be called from any application thread, concurrently;
 *   calls into one session are serialised packet by packet.
 * - RTSPSetConnectionLimits and RTSPGetConnectionStats: any thread, any time.
 * - RTSPServerSetAuth: any thread, but not from the access callbacks;
 *   RTSPGetAuthStats and the users-file calls: any thread, any time.
 *
 * <b>Buffers.</b> The library reads the caller's buffers only during the
 * call: everything it keeps (names, addresses, format data, frames waiting
 * for a slow TCP viewer) it copies. Nothing it returns needs freeing.
 *
 * <b>Signals.</b> RTSPServerStart sets SIGPIPE to ignored for the whole
 * process, so that a write to a viewer that went away fails instead of
 * ending the program.
 *
 * <b>Limits of a connection.</b> Each connection reads a byte stream and
 * takes out whole requests and '$' interleaved frames in arrival order:
 * requests split over several reads are put together, pipelined ones are
 * answered in order, and RTCP frames between them go to the stream's RTCP
 * session. Limits: a request header of at most 8 KiB with a body of at most
 * 64 KiB (a larger one is answered 400 and skipped), so a connection
 * buffers at most 72 KiB; at most 1024 RTSP connections per server by
 * default (further ones are closed as they are accepted; see
 * RTSPConnectionLimits.maxConnections). Time limits and TCP keep-alive: see
 * @ref rtsp_limits.
 * @{ */

/** A server: one listening address and RTSP port (RTSPServerStart). The
 * record's layout is among the exported internals. */
typedef struct RTSPServer RTSPServer;
/** A session: a named presentation of one or more streams
 * (RTSPSessionCreate). Its first member is the session name, so a session
 * pointer can be printed as a NUL-terminated string. */
typedef struct RTSPSession RTSPSession;
/** One viewer: an RTSP connection, a tunnelled client, or a receiver added
 * with AddThirdPartyClient. Its first member is the viewer's address as
 * text (dotted IPv4, or IPv6 shortened when long: see @ref rtsp_addresses),
 * so a client pointer can be printed as a NUL-terminated string. */
typedef struct RTSPClient RTSPClient;
/** One RTCP session: the reports of one client stream (see
 * @ref rtsp_rtcp). */
typedef struct RTCPSession RTCPSession;

/** @} */

/* clang-format off */
/** @defgroup rtsp_results Result codes
 * @brief What the functions return, and which function returns which code.
 *
 * 0 is success for every function that returns a code; the creating
 * functions return a handle, or -1 with the code stored through their
 * errorCode argument. The codes are negative and come in three sets, one
 * per layer; each function's documentation lists the codes it returns.
 *
 * Two names share one value: -90 is RTP_ERR_SEND_FAILED from the send
 * functions, and RTCP_ERR_SEND from the library's internal RTCP send
 * (SendPacket); the RTCP functions of this interface report a failed send
 * as RTCP_ERR_SEND_PACKET. Read a code together with the function that
 * returned it:
 * | Value | From the control functions | From the send functions (RTPSend*Data) | From the RTCP functions |
 * |---|---|---|---|
 * | -1 | RTSPAddStreamToSession: unsupported G.726 rate; DelThirdPartyClient: not such a client; RTSPSessionDestroy: a connection thread left its client behind; RTSPSetConnectionLimits: refused; RTSPServerSetAuth: no key from the random source; RTSPAuthMakeUsersLine: hashing failed | RTP_ERR_FAILED: frame refused in single mode | RTCPSendSenderReport: no wall clock; RTCPSendSenderReportPeriodic: the timer could not be stopped |
 * | -76 | | | RTCP_ERR_SMALL_BUFFER |
 * | -78 | RTSP_ERR_TLS | | |
 * | -79 | | | RTCP_ERR_NO_REPORT_BLOCK |
 * | -80 | | | RTCP_ERR_NO_PACKET |
 * | -81 | | | RTCP_ERR_SEND_PACKET |
 * | -82 | | | RTCP_ERR_TIMER |
 * | -83 to -87 | RTSP_ERR_HTTP_START, RTSP_ERR_LOCK_DESTROY, RTSP_ERR_UNLOCK, RTSP_ERR_LOCK, RTSP_ERR_LOCK_INIT | | |
 * | -88 | | RTP_ERR_NO_STREAM | |
 * | -89 | | | RTCP_ERR_RECEIVE (inside the library's receive thread only) |
 * | -90 | | RTP_ERR_SEND_FAILED | RTCP_ERR_SEND (inside the library's send path only) |
 * | -91 | | RTP_ERR_NAL_TOO_SHORT | |
 * | -92 | | RTP_ERR_NO_CLIENT | |
 * | -93 to -97 | RTSP_ERR_THREAD_JOIN, RTSP_ERR_THREAD_CREATE, RTSP_ERR_LISTEN, RTSP_ERR_BIND, RTSP_ERR_SOCKET | | |
 * | -98 | RTSP_ERR_NO_MEMORY | | RTSP_ERR_NO_MEMORY |
 * | -99 | RTSP_ERR_INVALID_ARGUMENT | RTSP_ERR_INVALID_ARGUMENT | RTSP_ERR_INVALID_ARGUMENT |
 * @{ */

/* clang-format on */

/** Result codes of the control functions (servers, sessions, streams,
 * third-party clients). */
enum {
    RTSP_ERR_INVALID_ARGUMENT = -99, /**< a bad argument, or an unknown or stale handle */
    RTSP_ERR_NO_MEMORY = -98,        /**< an allocation failed */
    RTSP_ERR_SOCKET = -97,           /**< a socket could not be created */
    RTSP_ERR_BIND = -96,             /**< the listening socket could not be bound */
    RTSP_ERR_LISTEN = -95,           /**< listen() failed */
    RTSP_ERR_THREAD_CREATE = -94,    /**< a thread could not be started */
    RTSP_ERR_THREAD_JOIN = -93,      /**< waiting for a thread failed */
    RTSP_ERR_LOCK_INIT = -87,        /**< a mutex could not be initialised */
    RTSP_ERR_LOCK = -86,             /**< a mutex could not be locked */
    /** A mutex could not be unlocked; also, kept for compatibility,
     * AddThirdPartyClient on a session without a stream of the codec. */
    RTSP_ERR_UNLOCK = -85,
    RTSP_ERR_LOCK_DESTROY = -84, /**< a mutex could not be destroyed */
    RTSP_ERR_HTTP_START = -83,   /**< the RTSP-over-HTTP listener could not be started */
    /** A TLS certificate or key could not be read, or they are no pair
     * (RTSPServerStartTls, RTSPServerReloadTls). */
    RTSP_ERR_TLS = -78
};

/** Result codes of the send functions (RTPSend*Data), besides
 * RTSP_ERR_INVALID_ARGUMENT for a bad argument, an unknown session or a
 * codec the session has no stream for. */
enum {
    /** The frame was refused: larger than one packet in a single-mode session. */
    RTP_ERR_FAILED = -1,
    RTP_ERR_NO_STREAM = -88,     /**< the session has no stream at all */
    RTP_ERR_SEND_FAILED = -90,   /**< the frame could not be handed to the viewers */
    RTP_ERR_NAL_TOO_SHORT = -91, /**< H.264: a buffer of 4 bytes or less (no NAL unit) */
    RTP_ERR_NO_CLIENT = -92      /**< the session has no viewer; nothing was sent (normal) */
};

/** Result codes of the RTCP functions, besides RTSP_ERR_INVALID_ARGUMENT
 * (a null argument or an RTCP session that has ended) and
 * RTSP_ERR_NO_MEMORY. */
enum {
    RTCP_ERR_TIMER = -82,           /**< the report timer could not be started, or none runs */
    RTCP_ERR_SEND_PACKET = -81,     /**< a sender report or BYE could not be sent */
    RTCP_ERR_NO_PACKET = -80,       /**< no received packet is waiting */
    RTCP_ERR_NO_REPORT_BLOCK = -79, /**< the packet read last has no (further) report block */
    RTCP_ERR_SMALL_BUFFER = -76,    /**< the caller's buffer is smaller than the packet */
    RTCP_ERR_SEND = -90,            /**< a UDP send failed (the library's own send path) */
    RTCP_ERR_RECEIVE = -89          /**< a UDP receive failed (the library's receive thread) */
};

/** @} */

/** @defgroup rtsp_callbacks Callbacks and events
 * @brief What the library tells the application, and what it asks.
 *
 * Which thread runs each callback, with which locks held, and what a
 * callback may call: see @ref rtsp_rules.
 * @{ */

/** Events of RTSPEventCallback (single bits; one event per call). */
enum {
    /** A viewer joined the session with its first request. arg: the path
     * element after the session name in the request URL
     * (<tt>rtsp://host/name/clip/x</tt> gives "clip"), or null; the text is
     * freed after the call. A non-null result points at an int32_t start
     * position in seconds that becomes the viewer's start for a later PLAY
     * of stored media. */
    RTSP_EVENT_CLIENT_JOINED = 1,
    /** A viewer is being removed (it disconnected, sent TEARDOWN, timed out,
     * stalled, or its session is being destroyed). arg: null; the result is
     * not used. The client pointer is valid during the call only. */
    RTSP_EVENT_CLIENT_LEAVING = 2,
    /** A PLAY was accepted. arg: null, or, when the request carries a
     * Range with a start, an int32_t* holding that start in seconds; then a
     * null result refuses the PLAY (the viewer gets 501) and any other
     * result accepts it. Players send a Range with their first PLAY, live
     * or not (ffmpeg: npt=0.000-): return arg for those. */
    RTSP_EVENT_PLAY = 4,
    RTSP_EVENT_PAUSE = 8,     /**< A PAUSE was accepted. arg: null; result not used. */
    RTSP_EVENT_TEARDOWN = 16, /**< A TEARDOWN was accepted. arg: null; result not used. */
    /** Server slots only (client and session null): a viewer named a
     * session that does not exist. arg: the session name (NUL-terminated,
     * valid during the call). Create it (RTSPSessionCreate and
     * RTSPAddStreamToSession) and return any non-null value to have the
     * library look again; return null to pass the question to the next
     * slot. A name still unknown is answered 454 Session Not Found. */
    RTSP_EVENT_SESSION_REQUEST = 32,
    /** A connection thread ended and the session has no viewer left (client
     * null). arg: null; result not used. Runs with the session's client
     * list lock held. */
    RTSP_EVENT_SESSION_EMPTY = 64
};

/** Admission and departure of viewers, one per session (RTSPSessionCreate).
 *
 * @param open    1: a viewer is joining the session with its first request;
 *                runs on its connection thread, no lock held. 0: a viewer
 *                has been removed; runs with the session's client list
 *                lock held, so it must not call a send, RTCP-send,
 *                third-party or session function (see @ref rtsp_rules).
 * @param session The session.
 * @return With open 1: 0 refuses the viewer (it is answered 453 Not Enough
 *         Bandwidth and disconnected), anything else admits it. With open
 *         0 the result is ignored. */
typedef int (*RTSPClientConnectionCallback)(int open, RTSPSession* session);
/** Presentation events of a session (RTSPSessionCreate), and the session
 * requests of a server (RTSPServerStart).
 *
 * @param client  The viewer concerned, or null (RTSP_EVENT_SESSION_REQUEST,
 *                RTSP_EVENT_SESSION_EMPTY). Valid during the call; usable
 *                as the ClientHandle of the send functions from this or
 *                any thread until RTSP_EVENT_CLIENT_LEAVING for it.
 * @param session The session, or null for RTSP_EVENT_SESSION_REQUEST.
 * @param event   One of the RTSP_EVENT_ values.
 * @param arg     Per event (see the events); null for most.
 * @return Per event; null where the event does not use it. */
typedef void* (*RTSPEventCallback)(RTSPClient* client, RTSPSession* session, int event, void* arg);

/** @} */

/** @defgroup rtsp_server Servers
 * @brief Listening for viewers on an address and port.
 * @{ */

/** Starts an RTSP server: a listening socket on serverIp:serverPort with its
 * accept thread, and, when httpPort is not 0, the RTSP-over-HTTP tunnel
 * listener on serverIp:httpPort with its own accept thread.
 *
 * A second call with the same address text and RTSP port starts nothing: it
 * returns the running server (httpPort is then ignored and errorCode left
 * alone) and stores callback in the server's second slot when it is free
 * and the callback is not there already. Either caller's
 * RTSPServerShutdown ends the server for both.
 *
 * Also sets SIGPIPE to ignored for the whole process.
 *
 * Not thread-safe: call only while no other application thread is inside
 * the library, and never from a callback (see @ref rtsp_rules).
 *
 * @param serverIp   Address to listen on, copied (see @ref rtsp_addresses):
 *                   an IPv4 address of at most 15 characters for IPv4
 *                   alone ("0.0.0.0": every local IPv4 address); an IPv6
 *                   literal for IPv6 alone ("::": every local IPv6 address,
 *                   "::1": loopback; since 1.1); "" for every local
 *                   address of both families (since 1.1). Not null.
 * @param serverPort RTSP TCP port, greater than 0.
 * @param httpPort   TCP port of the RTSP-over-HTTP tunnel, or 0 for none.
 * @param callback   Asked with RTSP_EVENT_SESSION_REQUEST when a viewer names
 *                   a session that does not exist, so that the application
 *                   can create it (see RTSPEventCallback); only that event
 *                   reaches it. May be null. Runs on the viewer's
 *                   connection thread without any library lock held.
 * @param errorCode  Receives the result code on failure; may be null.
 * @return The server handle, or -1 with *errorCode set to
 *         RTSP_ERR_INVALID_ARGUMENT (port not above 0, address null, or
 *         longer than 15 characters and not an IPv6 literal, negative
 *         httpPort), RTSP_ERR_NO_MEMORY,
 *         RTSP_ERR_SOCKET, RTSP_ERR_BIND (address not local, or port in use),
 *         RTSP_ERR_LISTEN, RTSP_ERR_LOCK_INIT, RTSP_ERR_THREAD_CREATE or
 *         RTSP_ERR_HTTP_START (the tunnel port could not be opened). A
 *         failed start leaves nothing open. */
RTSP_API intptr_t RTSPServerStart(const char* serverIp, int32_t serverPort, int32_t httpPort,
                                  RTSPEventCallback callback, int32_t* errorCode);
/** Shuts a server down: closes its listeners and waits for their accept
 * threads, then destroys its sessions first to last as RTSPSessionDestroy
 * does (every viewer is disconnected and its thread waited for; the
 * leaving callbacks run). The handle, and every session, client and RTCP
 * handle below it, is invalid afterwards.
 *
 * A session that cannot be destroyed ends the shutdown with its error
 * code; the server then stays listed (without listeners) so the call can be
 * repeated.
 *
 * Not thread-safe: call only while no other application thread is inside
 * the library (the threads that send into its sessions have stopped), and
 * never from a callback.
 *
 * @param serverHandle A handle from RTSPServerStart.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for an unknown handle;
 *         RTSP_ERR_THREAD_JOIN when an accept thread could not be waited
 *         for; a code of RTSPSessionDestroy; RTSP_ERR_LOCK_DESTROY. */
RTSP_API int32_t RTSPServerShutdown(intptr_t serverHandle);

/** @} */

/** @defgroup rtsp_tls RTSP over TLS
 * @brief <tt>rtsps://</tt>: a server's listeners for TLS connections.
 *
 * RTSPServerStartTls opens, beside a running server's plain listeners, a
 * TLS listener on its own port (viewers open
 * <tt>rtsps://ADDRESS:TLSPORT/SESSIONNAME</tt>) and, optionally, the
 * RTSP-over-HTTP tunnel on a TLS port (GET and POST both TLS). The
 * sessions are the server's: a viewer reaches the same session over
 * either listener. Nothing changes for the plain listeners.
 *
 * <b>Connections.</b> TLS 1.2 or 1.3 (nothing older), the server's cipher
 * preference, no renegotiation, no session resumption. Each connection's
 * own thread does the handshake, which must be done within the request
 * time limit (RTSPConnectionLimits.requestTimeoutMs; otherwise the
 * connection is closed and counted in RTSPTlsStats), so a flood of slow
 * or garbage connections delays no other viewer; then the connection is
 * served as a plain one.
 *
 * <b>Media.</b> A viewer on a TLS connection gets its media interleaved on
 * that connection (RTP/AVP/TCP), through the same outgoing queue, limits
 * and stall time as a plain TCP viewer; a frame's packets are written as
 * TLS records of up to 16 KiB each rather than one record per packet. A
 * SETUP that asks only for UDP is answered 461 Unsupported Transport, so
 * that players set up over TCP instead, unless the listener was started
 * with RTSP_TLS_ALLOW_CLEAR_UDP (the media then travels unencrypted). Where
 * the kernel offers TLS offload (Linux's kTLS, module <tt>tls</tt>), the
 * kernel encrypts once the handshake is done; elsewhere OpenSSL does, with
 * no difference on the wire.
 *
 * <b>Certificates.</b> PEM files: the certificate (followed by any
 * intermediate certificates) and its private key, unencrypted (a key with
 * a pass phrase is refused). RTSPServerReloadTls replaces them while the
 * server runs: connections accepted afterwards get the new certificate,
 * those already running keep theirs. File names appear in the library's
 * messages; key material never does.
 * @{ */

/** Bits of RTSPTlsConfig.flags. */
enum {
    /** Let viewers on TLS connections take their media over plain UDP
     * (unencrypted), as a SETUP asks; without it such a SETUP is answered
     * 461 and only interleaved media is served. */
    RTSP_TLS_ALLOW_CLEAR_UDP = 1,
    /** Never hand encryption to the kernel (kTLS), even where it offers
     * it: OpenSSL encrypts in the process. For comparisons. */
    RTSP_TLS_NO_KERNEL_TLS = 2
};

/** What a server's TLS listeners use (RTSPServerStartTls). */
typedef struct RTSPTlsConfig {
    /** PEM file of the server's certificate, optionally followed by its
     * intermediate certificates. Read during the call. */
    const char* certificateFile;
    /** PEM file of the certificate's private key (unencrypted). Read
     * during the call; never printed. */
    const char* privateKeyFile;
    /** RTSP_TLS_ bits, 0 for none; an unknown bit refuses the call. */
    uint32_t flags;
} RTSPTlsConfig;

/** TLS handshakes and kernel offload since the process started. */
typedef struct RTSPTlsStats {
    uint64_t handshakes;        /**< handshakes completed */
    uint64_t handshakeFailures; /**< refused: not TLS, no common version or cipher, peer left */
    uint64_t handshakeTimeouts; /**< not done within the request time limit */
    uint64_t kernelSend;        /**< connections the kernel encrypts for (kTLS) */
    uint64_t kernelReceive;     /**< connections the kernel decrypts for (kTLS) */
} RTSPTlsStats;

/** Starts a running server's TLS listeners: RTSP over TLS on tlsPort and,
 * when tlsHttpPort is not 0, the RTSP-over-HTTP tunnel over TLS on
 * tlsHttpPort, both on the server's address, each with its accept thread.
 * Once per server; RTSPServerShutdown stops them with the server.
 *
 * Not thread-safe, like RTSPServerStart: call only while no other
 * application thread is inside the library, never from a callback.
 *
 * @param serverHandle A handle from RTSPServerStart.
 * @param tlsPort      TCP port of RTSP over TLS, 1 to 65535 (322 is the
 *                     registered one).
 * @param tlsHttpPort  TCP port of the tunnel over TLS, or 0 for none.
 * @param config       Certificate, key and flags; read during the call.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (unknown handle, a port out of range,
 *         a null config or file name, an unknown flag, TLS already started
 *         on this server); RTSP_ERR_TLS (the certificate or the key could
 *         not be read, or they do not belong together: the message says
 *         which file and why); RTSP_ERR_SOCKET, RTSP_ERR_BIND,
 *         RTSP_ERR_LISTEN or RTSP_ERR_THREAD_CREATE for the TLS listener;
 *         RTSP_ERR_HTTP_START when the tunnel's could not be started. A
 *         failed start leaves nothing open. */
RTSP_API int32_t RTSPServerStartTls(intptr_t serverHandle, int32_t tlsPort, int32_t tlsHttpPort,
                                    const RTSPTlsConfig* config);
/** Replaces the certificate and key of a server's TLS listeners without
 * stopping them: connections accepted afterwards use the new ones, those
 * already running keep theirs. On any failure the ones in force stay.
 *
 * Thread-safe; any time between RTSPServerStartTls and RTSPServerShutdown
 * of that server, from any thread (callbacks included).
 *
 * @param serverHandle    A server with TLS started.
 * @param certificateFile PEM certificate (and intermediates); read now.
 * @param privateKeyFile  PEM private key (unencrypted); read now.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (unknown handle, null names, no TLS
 *         on this server); RTSP_ERR_TLS (unreadable, or not a pair). */
RTSP_API int32_t RTSPServerReloadTls(intptr_t serverHandle, const char* certificateFile,
                                     const char* privateKeyFile);
/** Reads the TLS counts of the process.
 *
 * Thread-safe; any time, from any thread (callbacks included).
 *
 * @param stats Receives the counts; a null pointer is ignored. */
RTSP_API void RTSPGetTlsStats(RTSPTlsStats* stats);

/** @} */

/** @defgroup rtsp_session Sessions and streams
 * @brief Named presentations and the media they offer.
 * @{ */

/** Kind of a stream (RTSPAddStreamToSession's codecType). */
typedef enum RTSPCodecType {
    CODEC_TYPE_AUDIO = 0, /**< audio: CODEC_PCMA to CODEC_L16 */
    CODEC_TYPE_VIDEO = 1, /**< video: CODEC_H264, CODEC_MP4V, CODEC_JPEG, CODEC_H265 */
    CODEC_TYPE_MP2T = 2   /**< MPEG-2 transport stream: CODEC_MP2T */
} RTSPCodecType;

/** Codec of a stream (RTSPAddStreamToSession's streamCodec), with the RTP
 * encoding name and payload type the library gives it and the send
 * function that feeds it. */
typedef enum RTSPStreamCodec {
    CODEC_H264 = 100, /**< H.264, "H264", payload type 96; RTPSendH264Data */
    CODEC_MP4V = 101, /**< MPEG-4 part 2 video, "MP4V-ES", 96; RTPSendMPEG4VData */
    CODEC_JPEG = 102, /**< Motion JPEG, "JPEG", 26; RTPSendMJPEGData */
    CODEC_H265 = 103, /**< H.265, "H265", 96; RTPSendH265Data (since 1.1) */
    CODEC_PCMA = 200, /**< G.711 A-law, "PCMA", 8; RTPSendG711AData */
    CODEC_PCMU = 201, /**< G.711 mu-law, "PCMU", 0; RTPSendG711UData */
    CODEC_AAC = 202,  /**< AAC, "mpeg4-generic" (AAC-hbr), 96; RTPSendAACData */
    CODEC_G726 = 203, /**< G.726, "G726-16/24/32/40" by bit rate, 100; RTPSendG726Data */
    CODEC_L16 = 204,  /**< 16-bit linear PCM, "L16", 11 mono, 10 stereo, else 0; RTPSendPCMData */
    CODEC_MP2T = 300  /**< MPEG-2 transport stream, "MP2T", 33; RTPSendMP2TData */
} RTSPStreamCodec;

/** Creates a session on a server: the presentation that viewers open as
 * <tt>rtsp://ADDRESS:PORT/sessionName</tt>. Add its streams next.
 *
 * From one application thread at a time, or from the server slot's
 * RTSP_EVENT_SESSION_REQUEST callback (see @ref rtsp_rules).
 *
 * @param serverHandle A handle from RTSPServerStart.
 * @param sessionName  Name of the session, unique on the server, at most
 *                     127 characters; the first path element of the URL.
 *                     Copied.
 * @param multicastIp  Null for a unicast session. Otherwise the multicast
 *                     group (copied) that every packet is sent to once,
 *                     with a TTL (IPv6: hop limit) of 1, from each stream's
 *                     multicastPort; every viewer receives the group. A
 *                     dotted IPv4 group of at most 15 characters, or (since
 *                     1.1) an IPv6 group literal such as "ff15::efc0:1"
 *                     (see @ref rtsp_addresses). Multicast sessions have no
 *                     RTCP.
 * @param singleMode   0: frames larger than one packet are fragmented.
 *                     Nonzero: one RTP packet per H.264 NAL unit, AAC
 *                     access unit or MPEG-4 frame, never fragmented: a NAL
 *                     unit that does not fit is skipped (the send returns
 *                     0), an AAC or MPEG-4 frame that does not fit is
 *                     refused with RTP_ERR_FAILED. Other codecs ignore it.
 *                     Not negative.
 * @param udpMtu       Largest RTP packet sent over UDP, in bytes, its 12-byte
 *                     header included; 0 for 1450, at most 65535. Also
 *                     bounds the send functions' header extensions.
 * @param tcpMtu       Largest RTP packet sent interleaved on a TCP or tunnel
 *                     connection, in bytes; 0 for 8192, at most 65535.
 * @param rtcpEnable   1: in a unicast session each client stream gets an
 *                     RTCP session at the viewer's first PLAY (sender
 *                     reports every srInterval, BYE when the viewer leaves,
 *                     received reports queued for RTCPPacketRecv). Any
 *                     other value: no RTCP.
 * @param srInterval   Period of the sender reports in milliseconds; must be
 *                     greater than 0 when rtcpEnable is 1, else unused.
 * @param errorCode    Receives the result code on failure. Must not be null
 *                     (a null errorCode refuses the call).
 * @param clientConnectionCallback Admission and departure of viewers, or
 *                     null to admit everyone.
 * @param eventCallback Presentation events, or null. Without it a PLAY's
 *                     Range is ignored (every viewer plays the live media).
 * @param fileEndTime  0 for live media. For stored media, its length in
 *                     seconds: the SDP announces the range 0 to fileEndTime;
 *                     with an eventCallback, a PLAY whose Range goes beyond
 *                     it is refused (457) and the requested start is offered
 *                     to the callback (RTSP_EVENT_PLAY). Not negative.
 * @return The session handle, or -1 with *errorCode set to
 *         RTSP_ERR_INVALID_ARGUMENT (unknown server, a bad argument above,
 *         a group longer than 15 characters that is no IPv6 literal, a
 *         name already used on the server), RTSP_ERR_NO_MEMORY,
 *         RTSP_ERR_LOCK_INIT, RTSP_ERR_LOCK or RTSP_ERR_UNLOCK. */
RTSP_API intptr_t RTSPSessionCreate(intptr_t serverHandle, const char* sessionName,
                                    const char* multicastIp, int32_t singleMode, int32_t udpMtu,
                                    int32_t tcpMtu, int32_t rtcpEnable, int32_t srInterval,
                                    int32_t* errorCode,
                                    RTSPClientConnectionCallback clientConnectionCallback,
                                    RTSPEventCallback eventCallback, int32_t fileEndTime);
/** Destroys a session. Ends every client of the session: a client with a
 * connection thread is woken by shutting its sockets down and its thread is
 * waited for (the leaving callbacks run on that thread); a client without
 * one (a third-party client, or a tunnel GET no POST has joined yet) is
 * destroyed directly on the calling thread. Then the streams and the SDP
 * are freed. The handle, its clients' handles and their RTCP handles are
 * invalid afterwards.
 *
 * From one application thread at a time, after every thread that sends
 * into the session has stopped doing so; never from a callback of this
 * session (see @ref rtsp_rules).
 *
 * @param sessionHandle A handle from RTSPSessionCreate.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (null or unknown handle);
 *         RTSP_ERR_LOCK or RTSP_ERR_UNLOCK; RTSP_ERR_THREAD_JOIN (a
 *         connection thread could not be waited for); -1 when a connection
 *         thread ended without removing its client; RTSP_ERR_LOCK_DESTROY.
 *         On a failure the session may have lost some clients but stays
 *         usable and can be destroyed again. */
RTSP_API int32_t RTSPSessionDestroy(intptr_t sessionHandle);
/** Adds one stream (a track) to a session. Tracks are numbered in the order
 * they are added, from 0; viewers see them in that order in the SDP.
 * Streams cannot be removed, only destroyed with their session. Add every
 * stream before viewers describe the session: a viewer sees the streams
 * that existed when it sent DESCRIBE.
 *
 * From one application thread at a time, or from the server slot's
 * RTSP_EVENT_SESSION_REQUEST callback.
 *
 * @param sessionHandle     A handle from RTSPSessionCreate.
 * @param streamCodec       An RTSPStreamCodec value; at most one stream of
 *                          each codec is fed (the send functions use the
 *                          first).
 * @param codecType         The RTSPCodecType that goes with streamCodec.
 * @param clockRate         The RTP clock rate in Hz: 90000 for video and
 *                          MPEG-2 TS; the sample rate for PCMA, PCMU, AAC
 *                          and L16 (8000 for G.711). For G.726: the bit rate,
 *                          16000, 24000, 32000 or 40000 (its clock is 8000).
 *                          At least 1.
 * @param numberOfChannels  Audio: the channel count, at least 1 (AAC: as
 *                          in its ADTS header; L16: 1 or 2 for a static
 *                          payload type). Video: 0. MPEG-2 TS: unused.
 * @param formatDataSize    Size of formatDataPointer's bytes, or 0.
 * @param formatDataPointer The codec configuration the SDP is made from,
 *                          or null; copied, so the caller keeps its buffer.
 *                          - CODEC_H264: the sequence and picture parameter
 *                            sets as an Annex B byte stream, each NAL unit
 *                            behind a 4-byte start code 00 00 00 01 (more
 *                            than 4 bytes); they become
 *                            sprop-parameter-sets.
 *                          - CODEC_MP4V: bytes holding the video object
 *                            layer header, from its start code 00 00 01 20
 *                            up to the next 00 00 01 prefix (which must
 *                            follow); it becomes config.
 *                          - CODEC_AAC: one ADTS header beginning FF F1
 *                            (MPEG-4, no CRC), at least 4 bytes; the
 *                            AudioSpecificConfig is derived from it.
 *                          - other codecs: none (null and 0).
 * @param multicastPort     Multicast sessions: the even UDP port of this
 *                          stream's RTP in the group (RTCP would be the
 *                          next port), not 0. Unicast sessions: unused.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (unknown session, codec and type
 *         that do not go together, clock rate or channel count out of
 *         range, format data size without data or data without size,
 *         multicast port 0 in a multicast session); RTSP_ERR_NO_MEMORY;
 *         -1 for a G.726 bit rate other than the four above;
 *         RTSP_ERR_LOCK or RTSP_ERR_UNLOCK. */
RTSP_API int32_t RTSPAddStreamToSession(intptr_t sessionHandle, int32_t streamCodec,
                                        int32_t codecType, int32_t clockRate,
                                        int32_t numberOfChannels, int32_t formatDataSize,
                                        const uint8_t* formatDataPointer, uint16_t multicastPort);

/** @} */

/** @defgroup rtsp_send Sending media
 * @brief One call per encoded frame (per NAL unit for H.264).
 *
 * Each call packetizes the frame once and hands the packets to every
 * playing viewer of the session's stream of that codec (or to one viewer),
 * UDP viewers first, then TCP-interleaved and tunnelled ones, and returns.
 * It never waits for a viewer: a UDP socket whose buffer is full drops the
 * message at hand; what a TCP viewer's socket does not take at once waits
 * in that viewer's bounded queue, and a frame that does not fit is dropped
 * for that viewer alone, which resumes at the next random-access frame
 * (see @ref rtsp_limits). Call from any application thread; calls into one
 * session are serialised packet by packet. Not from the callbacks that run
 * with the session's client list lock held (see @ref rtsp_rules).
 *
 * Parameters common to all send functions:
 * - SessionHandle: a handle from RTSPSessionCreate.
 * - BufferData, BufferLength: the encoded frame, BufferLength bytes (more
 *   than 0). Read during the call only (see each function for what it
 *   holds).
 * - HeaderExtension, HeaderExtensionSize, HeaderExtensionType: an optional
 *   RTP header extension (RFC 3550 section 5.3.1) carried by the first
 *   packet of the frame: HeaderExtensionSize bytes (padded with zeros to
 *   whole 32-bit words; less than the session's udpMtu - 12) under the
 *   profile-defined HeaderExtensionType (not 0). Null, 0, 0 for none.
 * - TimeStamp: the frame's time; its unit differs per codec (see each
 *   function). Give every frame its capture or presentation time, not the
 *   time of the call.
 * - ZeroCopy: read by RTPSendMPEG4VData only (nonzero: its payload may be
 *   read from ZeroCopyFd); pass 0 elsewhere.
 * - ZeroCopyFd, ZeroCopyBase: when ZeroCopyFd is greater than 0, the
 *   frame's payload bytes are read from that file (with pread) instead of
 *   from memory, at offset BufferData - ZeroCopyBase: BufferData points
 *   into a memory map of the file that begins at ZeroCopyBase. Pass 0 and
 *   null otherwise. The file is read during the call only.
 * - ClientHandle: 0 for every playing viewer, or one viewer's handle (from
 *   a callback's client, or AddThirdPartyClient) to send to that viewer
 *   alone. An unknown handle reaches nobody and the call still returns 0.
 *
 * Results: 0 when the frame was handed to every eligible viewer (even if a
 * viewer's copy was dropped); RTP_ERR_NO_CLIENT when the session has no
 * viewer (nothing to do; a normal result); RTSP_ERR_INVALID_ARGUMENT for an
 * unknown session, a bad argument or a codec the session has no stream for;
 * RTP_ERR_NO_STREAM when it has no stream at all; RTP_ERR_SEND_FAILED when
 * packets could not be handed on; per codec RTP_ERR_FAILED and
 * RTP_ERR_NAL_TOO_SHORT as noted.
 *
 * Audio time stamps: TimeStamp is a time in 90 kHz units, which the
 * library turns into the stream's RTP clock as TimeStamp * (clockRate /
 * 1000) / 90 with the clock rate cut to whole kilohertz. At 8000, 16000,
 * 32000 or 48000 Hz that is exact; at 44100 Hz (or 22050, 11025) the RTP
 * clock advances 44000 (22000, 11000) ticks per second of TimeStamp, so
 * players drift: prefer a whole-kilohertz sample rate.
 * @{ */

/** The parameters that every send function begins with (see the group
 * description). */
#define RTP_SEND_COMMON_PARAMS                                                                     \
    intptr_t SessionHandle, const uint8_t *BufferData, int32_t BufferLength,                       \
        const uint8_t *HeaderExtension, int32_t HeaderExtensionSize, uint16_t HeaderExtensionType, \
        uint64_t TimeStamp, int32_t ZeroCopy, int32_t ZeroCopyFd, const uint8_t *ZeroCopyBase

/** Sends one H.264 NAL unit (RFC 6184: a single NAL unit packet when it
 * fits the MTU, else FU-A fragments).
 *
 * Hand over every NAL unit of an access unit (parameter sets, SEI, slices)
 * in decoding order, each in its own call, all with the access unit's time
 * stamp, and set FrameEnd on the last one. A viewer that starts or resumes
 * does so at an IDR picture or at parameter sets.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData   One NAL unit behind a 4-byte start code: the first
 *                     four bytes are skipped unread (00 00 00 01 as in an
 *                     Annex B stream).
 * @param BufferLength Bytes in BufferData, start code included.
 * @param TimeStamp    The access unit's RTP time stamp in the stream's clock
 *                     (90 kHz): presentation time in seconds * 90000; the
 *                     lower 32 bits are sent as they are.
 * @param FrameEnd     1 for the last NAL unit of the access unit (sets the
 *                     RTP marker bit), else 0.
 * In a single-mode session a NAL unit of udpMtu - 11 bytes or more
 * (tcpMtu - 11 for the TCP viewers) is skipped for those viewers and the
 * call still returns 0.
 *
 * @return 0 or a code of the group description; RTP_ERR_NAL_TOO_SHORT for
 *         a buffer of 4 bytes or less; RTP_ERR_FAILED when, in a
 *         single-mode session, the header extension leaves no room for
 *         the NAL unit in one packet. */
RTSP_API int32_t RTPSendH264Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd);
/** Sends one H.265 NAL unit (RFC 7798: a single NAL unit packet when it
 * fits the MTU, else fragmentation units; never aggregation packets).
 *
 * Arguments and rules as RTPSendH264Data: hand over every NAL unit of an
 * access unit (VPS, SPS, PPS, SEI, slice segments) in decoding order, each
 * in its own call, all with the access unit's time stamp, and set FrameEnd
 * on the last one. A unicast viewer's first packet starts an IRAP picture
 * (NAL types 16 to 21) or is a parameter set before one; a viewer that
 * resumes after dropped frames does so at the same points.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData   One NAL unit (its 2-byte NAL unit header first) behind
 *                     a 4-byte start code, which is skipped unread.
 * @param BufferLength Bytes in BufferData, start code included.
 * @param TimeStamp    The access unit's RTP time stamp in the stream's clock
 *                     (90 kHz); the lower 32 bits are sent.
 * @param FrameEnd     1 for the last NAL unit of the access unit (sets the
 *                     RTP marker bit on its last packet), else 0.
 * @return 0 or a code of the group description; RTP_ERR_NAL_TOO_SHORT for
 *         a NAL unit without its whole header; RTSP_ERR_INVALID_ARGUMENT
 *         for NAL unit types 48 to 50 (the payload format's own); as
 *         RTPSendH264Data in a single-mode session.
 * @since 1.1 */
RTSP_API int32_t RTPSendH265Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle, uint8_t FrameEnd);
/** Sends one MPEG-4 part 2 video frame (a VOP, with any configuration
 * headers in front of it), cut into packets of at most udpMtu bytes (tcpMtu
 * for the TCP viewers).
 *
 * Unlike the other send functions it takes no ClientHandle: the frame goes
 * to every playing viewer.
 *
 * @param SessionHandle, BufferData, BufferLength, HeaderExtension,
 *        HeaderExtensionSize, HeaderExtensionType, ZeroCopyFd, ZeroCopyBase
 *        See the group description.
 * @param TimeStamp An NTP-format time (seconds in the upper 32 bits, the
 *                  fraction in units of 2^-32 s in the lower 32 bits),
 *                  converted to the stream's clock through milliseconds;
 *                  or 0 for the time of the call.
 * @param ZeroCopy  Nonzero: the payload is read from ZeroCopyFd when that
 *                  is greater than 0; 0: always from memory.
 * @return 0 or a code of the group description; RTP_ERR_FAILED when the
 *         frame is larger than one packet in a single-mode session. */
RTSP_API int32_t RTPSendMPEG4VData(RTP_SEND_COMMON_PARAMS);
/** Sends one Motion JPEG image (RFC 2435, quantisation tables in-band,
 * restart markers kept).
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength A whole baseline JPEG image from its SOI
 *        marker, 4:2:0 or 4:2:2, at most 2040 x 2040 pixels.
 * @param TimeStamp The image's RTP time stamp (90 kHz), sent as it is.
 * @return 0 or a code of the group description;
 *         RTSP_ERR_INVALID_ARGUMENT also for an image without a start of
 *         scan. */
RTSP_API int32_t RTPSendMJPEGData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends MPEG-2 transport stream packets (RFC 2250), as many whole 188-byte
 * packets per RTP packet as the MTU takes.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength A run of whole 188-byte transport packets
 *        (BufferLength a multiple of 188).
 * @param TimeStamp The RTP time stamp (90 kHz) of the run, sent as it is.
 * @return 0 or a code of the group description. */
RTSP_API int32_t RTPSendMP2TData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends one AAC access unit (RFC 3640, mode AAC-hbr: one AU header per
 * packet; a unit larger than one packet is split).
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength One raw access unit without its ADTS
 *        header (at most 8191 bytes).
 * @param TimeStamp The unit's time in 90 kHz units (1024 samples at
 *        48000 Hz are 1920 units); see the group description for the
 *        conversion to the stream's clock.
 * @return 0 or a code of the group description; RTP_ERR_FAILED when the
 *         unit does not fit one packet in a single-mode session. */
RTSP_API int32_t RTPSendAACData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends G.711 A-law audio (RFC 3551 PCMA), split into packets as needed.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength A-law bytes, one per sample (typically
 *        20 ms: 160 bytes at 8000 Hz).
 * @param TimeStamp Time of the first sample in 90 kHz units.
 * @return 0 or a code of the group description. */
RTSP_API int32_t RTPSendG711AData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends G.711 mu-law audio (RFC 3551 PCMU), split into packets as needed.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength mu-law bytes, one per sample.
 * @param TimeStamp Time of the first sample in 90 kHz units.
 * @return 0 or a code of the group description. */
RTSP_API int32_t RTPSendG711UData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends G.726 audio (RFC 3551) to the session's first G.726 stream,
 * split into packets as needed.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength Code words packed as they go on the wire.
 * @param TimeStamp Time of the first sample in 90 kHz units (converted to
 *        the 8 kHz clock as TimeStamp * 8 / 90).
 * @return 0 or a code of the group description. */
RTSP_API int32_t RTPSendG726Data(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);
/** Sends 16-bit linear PCM audio (RFC 3551 L16), split into packets as
 * needed.
 *
 * @param SessionHandle, HeaderExtension, HeaderExtensionSize,
 *        HeaderExtensionType, ZeroCopy, ZeroCopyFd, ZeroCopyBase, ClientHandle
 *        See the group description.
 * @param BufferData, BufferLength Interleaved samples, already in network
 *        (big-endian) byte order; a whole number of sample frames that fits
 *        one packet keeps frames from being split.
 * @param TimeStamp Time of the first sample in 90 kHz units.
 * @return 0 or a code of the group description. */
RTSP_API int32_t RTPSendPCMData(RTP_SEND_COMMON_PARAMS, intptr_t ClientHandle);

/** @} */

/** @defgroup rtsp_receivers Receivers without RTSP
 * @brief Pushing a stream to an address and port the application names.
 * @{ */

/** Adds a receiver that never speaks RTSP: it plays the session's first
 * stream of `streamCodec` to clientIp:clientPort (an IPv4 or IPv6 address,
 * a UDP port) from a UDP socket of the address's family bound at
 * gblRtpPort. Returns the client handle, or -1 with the code (-99, -98,
 * -97, -86, -85) stored when errorCode is not null.
 *
 * The receiver plays at once (every send to the session reaches it) and
 * counts as a viewer of the session; it gets no RTCP. The library's leaving
 * callbacks run for it when it is removed. From any application thread;
 * not from the callbacks that run with the session's client list lock
 * held.
 *
 * @param sessionHandle A handle from RTSPSessionCreate.
 * @param clientIp      The receiver's address: dotted IPv4, or (since 1.1)
 *                      an IPv6 literal without brackets ("::1",
 *                      "2001:db8::5", "fe80::1%eth0"); an IPv4-mapped one
 *                      ("::ffff:192.0.2.7") is its IPv4 address. Copied; the
 *                      client's field shows it as @ref rtsp_addresses says.
 * @param clientPort    The receiver's RTP port, 1 to 65535.
 * @param streamCodec   An RTSPStreamCodec value; the session must have a
 *                      stream of it.
 * @param errorCode     Receives the result code on failure; may be null.
 * @return The client handle (use it as ClientHandle of the send functions
 *         and for DelThirdPartyClient), or -1 with *errorCode set to
 *         RTSP_ERR_INVALID_ARGUMENT (bad address, port or codec, unknown
 *         session), RTSP_ERR_NO_MEMORY, RTSP_ERR_SOCKET, RTSP_ERR_LOCK, or
 *         RTSP_ERR_UNLOCK (also when the session has no stream of the
 *         codec). */
RTSP_API intptr_t AddThirdPartyClient(intptr_t sessionHandle, const char* clientIp,
                                      int32_t clientPort, int32_t streamCodec, int32_t* errorCode);
/** Removes a client added by AddThirdPartyClient: 0, -99 for a handle of 0
 * or below, -1 for any other handle that is not such a client. A session
 * destroy also removes the ones still present.
 *
 * The session's RTSP_EVENT_CLIENT_LEAVING and clientConnectionCallback(0)
 * run on the calling thread (the latter with the client list lock held).
 * From any application thread; not from those callbacks.
 *
 * @param clientHandle A handle from AddThirdPartyClient.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for a handle of 0 or below; -1 for
 *         a handle that is not a listed third-party client (removed
 *         already, or an RTSP viewer). */
RTSP_API int32_t DelThirdPartyClient(intptr_t clientHandle);

/** @} */

/** @defgroup rtsp_addresses Addresses (IPv4 and IPv6)
 * @brief Which family servers listen on, what the records' address fields
 * hold, and the full address of a viewer or a group.
 *
 * <b>Listening.</b> RTSPServerStart's address chooses the family of the
 * RTSP and tunnel listeners: an IPv4 address listens on IPv4 alone, as it
 * always did ("0.0.0.0", "127.0.0.1"); an IPv6 literal listens on IPv6
 * alone ("::", "::1"); "" listens on every local address of both families
 * (one IPv6 socket that also takes IPv4 connections; IPv4 alone on a host
 * without IPv6). Viewers then open
 * <tt>rtsp://[::1]:PORT/NAME</tt> for an IPv6 address.
 *
 * <b>Viewers.</b> A viewer's RTP and RTCP sockets are of the family of its
 * control connection (a multicast session's: of the group's). A viewer
 * that came over IPv6 is described with "IN IP6" in the description's o=
 * and c= lines (c=IN IP6 ::), and the Transport reply's source= is the
 * server's IPv6 address (from a server on every address, the one the
 * viewer connected to). A viewer that came over IPv4, to any server, gets
 * exactly what it always got. Addresses in headers are bare, without
 * brackets; URLs the library echoes (a=control) are the viewer's own. An
 * IPv6 group is named in the description's o= and c= lines without a TTL,
 * and in the Transport reply's destination=.
 *
 * <b>IPv4-mapped addresses.</b> An IPv6 address of the form
 * <tt>\::ffff:a.b.c.d</tt> (a viewer that came over IPv4 to a server on both
 * families, or such a text from the application) is that IPv4 address
 * everywhere: in the records' fields, in RTSPClientPeerAddress, in the
 * family of its sockets and in what it is sent.
 *
 * <b>The records' 16-byte fields.</b> RTSPServer's ipAddress,
 * RTSPSession's multicastIp and RTSPClient's ipAddress hold the address
 * text, terminated: an IPv4 address as always; an IPv6 address of up to 15
 * characters as it is; a longer one in its shortest form when that fits,
 * else its first 12 characters followed by "..." (which reads as no
 * address, so it is never mistaken for another host's). An IPv4-mapped
 * text shows as its IPv4 address. The server's field keeps the text given
 * to RTSPServerStart when it fits (so a second start with the same text
 * finds the server), "" for both families. The library keeps every address
 * in full beside the records; the functions below give it.
 * @{ */

/** Size of the address texts below. */
enum {
    /** Room for any address text the functions below write, its NUL
     * included (the longest IPv6 text is 45 characters). */
    RTSP_ADDRESS_TEXT_SIZE = 46
};

/** Writes a viewer's address in full: the peer of its RTSP (or tunnel GET)
 * connection, or the address a receiver was added with. Dotted IPv4 (an
 * IPv4-mapped IPv6 peer included) or IPv6 in its shortest form (RFC 5952),
 * without brackets and without a zone.
 *
 * Thread-safe; any time, from any thread (callbacks included), for a
 * client that is still on its session's list or has not joined one yet
 * (the client of a callback during that callback).
 *
 * @param client A client: a callback's client, or a handle from
 *               AddThirdPartyClient cast to a pointer.
 * @param buffer Receives the NUL-terminated text.
 * @param size   Bytes at buffer; RTSP_ADDRESS_TEXT_SIZE is always enough.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for a null or unknown client, a null
 *         buffer, or a size too small for the text (then buffer holds "" if
 *         size is not 0).
 * @since 1.1 */
RTSP_API int32_t RTSPClientPeerAddress(const RTSPClient* client, char* buffer, size_t size);
/** Writes a multicast session's group in full, as RTSPSessionCreate was
 * given it (an IPv6 group in its shortest form, an IPv4-mapped one as its
 * IPv4 address); "" for a unicast session.
 *
 * Thread-safe; any time, from any thread, for a session not being
 * destroyed.
 *
 * @param sessionHandle A handle from RTSPSessionCreate.
 * @param buffer        Receives the NUL-terminated text.
 * @param size          Bytes at buffer; RTSP_ADDRESS_TEXT_SIZE is always
 *                      enough.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for an unknown session, a null
 *         buffer, or a size too small for the text (then buffer holds "" if
 *         size is not 0).
 * @since 1.1 */
RTSP_API int32_t RTSPSessionMulticastGroup(intptr_t sessionHandle, char* buffer, size_t size);

/** @} */

/** @defgroup rtsp_limits Connection limits
 * @brief Time limits, keep-alive and the bounds of slow viewers.
 * @{ */

/** Limits on connections and viewers, set for the whole process with
 * RTSPSetConnectionLimits (each field 0: the library default; a negative
 * field refuses the call, changing nothing). They apply to connections
 * accepted, and waits begun, after the call. Until it is called, every
 * default holds. */
typedef struct RTSPConnectionLimits {
    /** A new RTSP connection must have sent a complete first request
     * within this time of being accepted, and every request or '$' frame
     * must be complete within this time of its first byte; otherwise the
     * connection is closed as if the peer had gone (leaving callbacks,
     * counts, RTCP BYE). Time between complete requests is not limited.
     * Milliseconds; default 10000. The tunnel's accept thread, which serves
     * one new connection at a time, waits at most 3000 ms or this, the
     * shorter. */
    int32_t requestTimeoutMs;
    /** A tunnel GET no POST has paired with within this time is dropped as
     * a leaving client. A GET whose connection ends before any POST is
     * dropped at once. Milliseconds; default 30000. */
    int32_t tunnelGetTimeoutMs;
    /** TCP keep-alive set on every accepted RTSP and tunnel connection: the
     * first probe after this many idle seconds (at most 32767); default
     * 30. After keepAliveCount unanswered probes the connection fails and
     * its client leaves as on a disconnect. */
    int32_t keepAliveIdleS;
    int32_t keepAliveIntervalS; /**< seconds between probes, at most 32767; default 10 */
    int32_t keepAliveCount;     /**< unanswered probes that end it, at most 127; default 3 */
    /** Bound of each TCP-interleaved or tunnelled viewer's outgoing queue,
     * in bytes. Default 1 MiB. The send functions never wait for such a
     * viewer: what its socket does not take at once waits in its queue. A
     * frame that does not fit is dropped for that viewer alone, which then
     * resumes at the next random-access frame (H.264 IDR or SPS/PPS, every
     * JPEG frame, a transport-stream packet with random_access_indicator
     * or a PAT, an MPEG-4 I-VOP or VOL/VOS header; audio at the next
     * frame). Takes effect from the next frame. */
    int32_t outQueueBytes;
    /** A TCP-interleaved or tunnelled viewer whose socket accepts nothing
     * for this long while bytes wait is disconnected as a leaving client.
     * Milliseconds; default 10000. */
    int32_t stallTimeoutMs;
    /** Most RTSP connections one server holds at a time, RTSP-over-HTTP
     * tunnels included (a tunnel's GET counts, its POST does not); further
     * connections are closed as they are accepted, further tunnel GETs
     * unanswered. Default 1024. Each connection costs one thread, created
     * with a stack of RTSP_CONNECTION_THREAD_STACK_BYTES (address space;
     * only the pages it touches take memory), its socket, and for each UDP
     * stream it sets up one RTP socket (three more with RTCP); the
     * process's descriptor limit (RLIMIT_NOFILE) must allow for them.
     * Read by the size-taking call only (see RTSPSetConnectionLimits).
     * @since 1.1 */
    int32_t maxConnections;
} RTSPConnectionLimits;

/** Stack size of each connection's thread, in bytes. */
#define RTSP_CONNECTION_THREAD_STACK_BYTES (256 * 1024)

/** Sets the connection limits of the whole process.
 *
 * Thread-safe; any time, from any thread (callbacks included).
 *
 * Programs built against this header call RTSPSetConnectionLimitsEx
 * through this name (a macro passes the size of the struct they were built
 * with). A program built against release 1.0, whose struct ends at
 * stallTimeoutMs, still reaches the function of this name, which reads
 * only those seven fields; the ones after them take their defaults.
 *
 * @param limits The new limits, read during the call; 0 in a field
 *               restores its default.
 * @return 0, or -1 for a null pointer, a negative field, or keep-alive
 *         values beyond the kernel's bounds (idle and interval 32767 s,
 *         count 127); then nothing changes. */
RTSP_API int32_t RTSPSetConnectionLimits(const RTSPConnectionLimits* limits);
/** RTSPSetConnectionLimits for a struct of `size` bytes: the fields that
 * fit in it are read, the others take their defaults.
 *
 * @param limits As RTSPSetConnectionLimits.
 * @param size   sizeof the caller's RTSPConnectionLimits: at least that of
 *               release 1.0 (seven fields), at most that of this header.
 * @return As RTSPSetConnectionLimits; -1 also for a size out of range.
 * @since 1.1 */
RTSP_API int32_t RTSPSetConnectionLimitsEx(const RTSPConnectionLimits* limits, size_t size);
/** Calls of RTSPSetConnectionLimits in programs built against this header
 * pass the size of their struct. */
#define RTSPSetConnectionLimits(limits) \
    RTSPSetConnectionLimitsEx((limits), sizeof(RTSPConnectionLimits))

/** Connections the limits above have closed since the process started;
 * each closing is also printed at debug level 3. */
typedef struct RTSPConnectionStats {
    uint64_t requestTimeouts;  /**< no complete request in time */
    uint64_t unpairedGetDrops; /**< tunnel GET never paired with a POST */
} RTSPConnectionStats;
/** Reads the counts of connections closed by the limits.
 *
 * Thread-safe; any time, from any thread (callbacks included).
 *
 * @param stats Receives the counts; a null pointer is ignored. */
RTSP_API void RTSPGetConnectionStats(RTSPConnectionStats* stats);

/** @} */

/** @defgroup rtsp_access Access control
 * @brief Who may watch: Digest and Basic logins, and rights per session.
 *
 * Off until RTSPServerSetAuth is called for a server: without it a server
 * answers everyone, as it always has. With it, every request except
 * OPTIONS (unless protectOptions is set) must carry an Authorization
 * header that the credentials callback confirms, and, when an authorise
 * callback is set, that callback must allow the user the request.
 *
 * <b>What a viewer is told.</b>
 * - A request without credentials: <tt>401 Unauthorized</tt> with one
 *   <tt>WWW-Authenticate</tt> header per scheme offered, the strongest
 *   first and Digest MD5 last (ffmpeg and GStreamer answer the last Digest
 *   challenge and speak MD5 only):
 *   <pre>
 *   WWW-Authenticate: Digest realm="R", nonce="N", algorithm=SHA-256, qop="auth"
 *   WWW-Authenticate: Basic realm="R"            (TLS, or allowBasicOnPlainTcp)
 *   WWW-Authenticate: Digest realm="R", nonce="N", algorithm=MD5, qop="auth"
 *   </pre>
 *   The connection stays open for the answer. Both the RFC 2069 form of a
 *   Digest answer (no qop, as GStreamer sends it) and qop=auth are
 *   accepted; the nonce count is checked against replays when present.
 * - Nonces are made from a per-process key and bound to the viewer's
 *   address; one that has not been used within 60 s of its issue is stale:
 *   a right answer to it gets 401 with <tt>stale=TRUE</tt> and a new nonce.
 *   A nonce a connection has used stays valid on that connection, so a
 *   viewer that has logged in is never challenged again while it watches.
 * - A wrong credential (wrong password, unknown user, another realm, a
 *   replayed count, a nonce of another address, malformed credentials):
 *   one information line with the viewer's address and the user name it
 *   gave (never the password or the response), then, 1 to 3 s later,
 *   <tt>401</tt> (<tt>400</tt> for malformed credentials) and the
 *   connection is closed. The wait ties up only that viewer's own
 *   connection thread and holds no lock.
 * - More than lockoutFailures wrong credentials from one address within
 *   lockoutWindowSec: that address's new connections (RTSP and the HTTP
 *   tunnel's) are closed as they are accepted, for lockoutSeconds
 *   (RTSPGetAuthStats counts them).
 * - A request the authorise callback refuses: <tt>403 Forbidden</tt>, or
 *   <tt>404 Not Found</tt> with hideForbidden; the connection stays open.
 * - OPTIONS, while open, is answered without joining any session, so it
 *   tells nothing about which sessions exist.
 *
 * <b>The HTTP tunnel.</b> Its GET is challenged like a request (answered
 * <tt>HTTP/1.0 401 Unauthorized</tt>; ffmpeg and GStreamer log in on a new
 * connection), and is authorised with the method "GET". A wrong credential
 * there is closed after the same delay without holding up the tunnel
 * port's accept thread. A POST is paired with its GET only when it comes
 * from the GET's address. The requests inside the tunnel are checked like
 * any other.
 *
 * <b>Players.</b> ffmpeg and ffplay take the login from the URL,
 * <tt>rtsp://user:password\@host:port/name</tt>; GStreamer's rtspsrc from
 * its <tt>user-id</tt> and <tt>user-pw</tt> properties.
 *
 * <b>Nothing secret is printed.</b> The library never prints an
 * Authorization header, a password, a response or a stored hash, at any
 * level; request and response texts are printed with their credentials
 * replaced by "[redacted]".
 * @{ */

/** Schemes a server may offer (bits of RTSPAuthConfig.schemes). */
enum {
    RTSP_AUTH_DIGEST_SHA256 = 1 << 0, /**< Digest with SHA-256 (RFC 7616) */
    RTSP_AUTH_DIGEST_MD5 = 1 << 1,    /**< Digest with MD5 (RFC 2617, RFC 2069) */
    /** Basic (RFC 7617): the password itself goes over the connection, so
     * it is offered and accepted only on TLS connections, unless
     * allowBasicOnPlainTcp is set. */
    RTSP_AUTH_BASIC = 1 << 2
};

/** The stored hash of a user's password.
 *
 * Writes HA1 = H(user ":" realm ":" password) as hex for `algorithm`
 * ("MD5": 32 digits, "SHA-256": 64; either case) into ha1Hex, NUL
 * included. The library never sees or asks for a clear password.
 *
 * Runs on connection threads (and the tunnel port's accept thread),
 * possibly several at once, without any library lock held: it must be
 * thread-safe. It must not call RTSPServerSetAuth. The library wipes the
 * buffer after use and never prints it.
 *
 * @param userData   RTSPAuthConfig.credentialsUserData.
 * @param user       The user name the viewer gave (NUL-terminated).
 * @param realm      The server's realm.
 * @param algorithm  "MD5" or "SHA-256".
 * @param ha1Hex     Receives the hex digits and a NUL.
 * @param ha1HexSize Room in ha1Hex (65 bytes).
 * @return 0 when the user has a hash for this algorithm; anything else
 *         when the user is unknown or has none for it. */
typedef int (*RTSPAuthCredentialsFn)(void* userData, const char* user, const char* realm,
                                     const char* algorithm, char* ha1Hex, size_t ha1HexSize);

/** May a logged-in user make this request?
 *
 * Asked for every request that passed the login (and for the tunnel's
 * GET), on the same threads as RTSPAuthCredentialsFn and under the same
 * rules.
 *
 * @param userData    RTSPAuthConfig.authoriseUserData.
 * @param user        The user who logged in.
 * @param sessionName The session the request is for: the session the
 *                    connection has joined, else the first path element of
 *                    the request URL; empty when it names none (OPTIONS *).
 *                    The session need not exist.
 * @param method      The request's method as sent ("DESCRIBE", "PLAY",
 *                    "GET" for the tunnel...).
 * @param peerAddress The viewer's address as text.
 * @return 0 to allow; anything else refuses the request (403, or 404 with
 *         hideForbidden). */
typedef int (*RTSPAuthAuthoriseFn)(void* userData, const char* user, const char* sessionName,
                                   const char* method, const char* peerAddress);

/** The access settings of a server (RTSPServerSetAuth). Zero-fill it and
 * set what you need: every field left 0 takes its default. */
typedef struct RTSPAuthConfig {
    /** The realm named in the challenges and hashed into every HA1:
     * required; 1 to 256 characters, no control characters and no ':'. */
    const char* realm;
    /** Where the stored hashes come from: required. For a users file, pass
     * RTSPAuthUsersCredentials with the table of RTSPAuthUsersLoad as
     * credentialsUserData. */
    RTSPAuthCredentialsFn credentials;
    void* credentialsUserData; /**< passed to credentials */
    /** Rights per session, or null to let every logged-in user make every
     * request. */
    RTSPAuthAuthoriseFn authorise;
    void* authoriseUserData; /**< passed to authorise */
    /** RTSP_AUTH_* bits of the schemes offered; 0 offers all three. A
     * request on a connection where none of them may be used (Basic alone,
     * on plain TCP) is answered 403 Forbidden, without a challenge. */
    unsigned schemes;
    /** Nonzero: offer and accept Basic on plain TCP too. Default 0: Basic
     * only on TLS connections. */
    int allowBasicOnPlainTcp;
    /** Nonzero: a refused authorisation is answered 404 Not Found instead
     * of 403 Forbidden, so that a user cannot tell which sessions exist. */
    int hideForbidden;
    /** Nonzero: OPTIONS needs a login too. Default 0: OPTIONS is answered
     * to anyone (and joins no session). */
    int protectOptions;
    /** Wrong credentials from one address that are tolerated within
     * lockoutWindowSec; one more locks the address out. Default 10. */
    unsigned lockoutFailures;
    unsigned lockoutWindowSec;    /**< seconds; default 60 */
    unsigned lockoutSeconds;      /**< how long an address stays locked out; default 60 */
    unsigned lockoutMaxAddresses; /**< addresses tracked at once; default 1024 */
} RTSPAuthConfig;

/** Turns access control of a server on, changes it, or turns it off.
 *
 * The settings are copied (the realm too); the callbacks and their user
 * data must stay usable until the next call for the server or its
 * shutdown. Requests that arrive after the call use the new settings;
 * connections that have logged in stay open but every later request of
 * theirs is checked under the new settings. The call returns only once no
 * call of the previous callbacks is still running, so their user data may
 * be freed afterwards.
 *
 * Thread-safe; any thread, but not from the access callbacks.
 *
 * @param serverHandle A handle from RTSPServerStart.
 * @param config       The settings, read during the call; null turns
 *                     access control off.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for an unknown server, a missing or
 *         invalid realm, no credentials callback, or schemes without a
 *         known bit; RTSP_ERR_NO_MEMORY; -1 when no secret key could be
 *         drawn from the system's random source. On a failure the
 *         settings in force stay.
 * @since 1.1 */
RTSP_API int32_t RTSPServerSetAuth(intptr_t serverHandle, const RTSPAuthConfig* config);

/** What access control has done since the process started, all servers
 * together. */
typedef struct RTSPAuthStats {
    /** Connections closed as they were accepted because their address
     * was locked out. */
    uint64_t lockoutRefusals;
    uint64_t lockouts;       /**< times an address was locked out */
    uint64_t failedLogins;   /**< wrong credentials (each closed its connection) */
    uint64_t deniedRequests; /**< requests the authorise callback refused */
} RTSPAuthStats;

/** Reads the access control counts.
 *
 * Thread-safe; any time, from any thread (callbacks included).
 *
 * @param stats Receives the counts; a null pointer is ignored.
 * @since 1.1 */
RTSP_API void RTSPGetAuthStats(RTSPAuthStats* stats);

/** A users file in memory (RTSPAuthUsersLoad). */
typedef struct RTSPAuthUsers RTSPAuthUsers;

/** Reads a users file: one account per line,
 * <tt>user:realm:HA1-MD5[:HA1-SHA-256]</tt>, with HA1 = H(user ":" realm
 * ":" password) in hex; lines starting with '#' and blank lines are
 * skipped. RTSPAuthMakeUsersLine (or <tt>rtsp-file-streamer passwd</tt>)
 * makes the lines.
 *
 * A file with any bad line is refused whole, so that a half-read file
 * grants nobody. The lines hold password equivalents: a bad one is named
 * by its number and the kind of fault, never by its text.
 *
 * @param path      The file.
 * @param errorLine On failure, receives the number of the bad line (from
 *                  1), or 0 when the file could not be read; may be null.
 * @param errorText On failure, receives a short fixed description of the
 *                  fault ("bad hash", ...); may be null.
 * @return The table (free it with RTSPAuthUsersFree), or null.
 * @since 1.1 */
RTSP_API RTSPAuthUsers* RTSPAuthUsersLoad(const char* path, int32_t* errorLine,
                                          const char** errorText);
/** Frees a table of RTSPAuthUsersLoad (its hashes are wiped first). Only
 * once no server uses it: after RTSPServerSetAuth with other settings (or
 * null) has returned, or after the server's shutdown.
 *
 * @param users The table, or null (ignored).
 * @since 1.1 */
RTSP_API void RTSPAuthUsersFree(RTSPAuthUsers* users);
/** An RTSPAuthCredentialsFn over a table of RTSPAuthUsersLoad: pass the
 * table as credentialsUserData. Thread-safe.
 *
 * @param users      The table (an RTSPAuthUsers*).
 * @param user       The user name.
 * @param realm      The realm.
 * @param algorithm  "MD5" or "SHA-256".
 * @param ha1Hex     Receives the stored hash as lower-case hex and a NUL.
 * @param ha1HexSize Room in ha1Hex (33 for MD5, 65 for SHA-256).
 * @return 0 when the table has a hash of `algorithm` for user and realm,
 *         1 otherwise (and for null arguments).
 * @since 1.1 */
RTSP_API int RTSPAuthUsersCredentials(void* users, const char* user, const char* realm,
                                      const char* algorithm, char* ha1Hex, size_t ha1HexSize);
/** Makes one users-file line (without a newline) for a user and password:
 * <tt>user:realm:HA1-MD5:HA1-SHA-256</tt>.
 *
 * @param user     The user name: not empty, without ':' or control
 *                 characters.
 * @param realm    The server's realm (as RTSPAuthConfig.realm).
 * @param password The password; read during the call only, never kept.
 * @param line     Receives the line and a NUL.
 * @param lineSize Room in line: the user's and realm's lengths plus 100
 *                 is always enough.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT for a null argument, a bad user
 *         name or realm, or too little room (line then holds an empty
 *         text); -1 when hashing failed.
 * @since 1.1 */
RTSP_API int32_t RTSPAuthMakeUsersLine(const char* user, const char* realm, const char* password,
                                       char* line, size_t lineSize);

/** @} */

/** @defgroup rtsp_rtcp RTCP reports
 * @brief Sender reports and BYE to a viewer, and the reports it sends back.
 *
 * In a unicast session created with rtcpEnable 1, each client stream of a
 * viewer gets an RTCP session at the viewer's first PLAY: sender reports go
 * out every srInterval milliseconds, a BYE when the viewer leaves, and the
 * viewer's receiver reports, sender reports, BYE and application packets
 * are queued (at most 33 per RTCP session, the oldest dropped first) for
 * RTCPPacketRecv. The RTCP session ends when its viewer leaves.
 *
 * Finding a handle: an RTCP session is the `rtcpStreamHandle` of one of a
 * viewer's `streams` (RTSPClient and RTSPClientStream are records among
 * the exported internals). It starts after RTSP_EVENT_PLAY has been
 * delivered for the viewer's first PLAY. To collect handles, walk the
 * session's client list with its clientListLock held (MutexLock,
 * MutexUnlock), copy the handles, release the lock, and only then call
 * these functions. A handle whose RTCP session has ended is refused with
 * RTSP_ERR_INVALID_ARGUMENT; it is compared with the live sessions and
 * never dereferenced.
 *
 * All functions here may be called from any application thread. The ones
 * that send (RTCPSendSenderReport, RTCPSendByePacket) or change the timer
 * (RTCPSendSenderReportPeriodic) take the session's client list lock: not
 * from the callbacks that run with it held.
 * @{ */

/** One report block in host byte order (RFC 3550 section 6.4.1). */
typedef struct RTCPReportBlock {
    uint32_t ssrc;                /**< SSRC of the source reported on */
    uint32_t fractionLost : 8;    /**< fraction lost since the last report, in 1/256 */
    uint32_t cumulativeLost : 24; /**< cumulative number of packets lost */
    uint32_t highestSeqNo;        /**< extended highest sequence number received */
    uint32_t jitter;              /**< interarrival jitter, in RTP clock units */
    uint32_t lsr;                 /**< last SR timestamp */
    uint32_t dlsr;                /**< delay since last SR, in 1/65536 s */
} RTCPReportBlock;

/** First word of every parsed packet handed to the application, host
 * layout: byte 0 holds version (bits 0-1), padding (bit 2) and the report
 * or source count (bits 3-7); byte 1 the packet type; bytes 2-3 the length
 * field (32-bit words minus one) in host order. */
typedef struct RTCPHeaderWord {
    uint8_t version : 2; /**< 2 */
    uint8_t padding : 1; /**< the padding flag */
    uint8_t count : 5;   /**< report count (SR, RR) or source count (BYE) */
    uint8_t packetType;  /**< 200 SR, 201 RR, 203 BYE, 100 other */
    uint16_t length;     /**< length field: 32-bit words minus one */
} RTCPHeaderWord;

/** What RTCPPacketRecv writes for a BYE: the reason text follows the
 * record, and `reason` points at it. */
typedef struct RTCPByePacket {
    RTCPHeaderWord header; /**< the packet's first word */
    uint32_t ssrc;         /**< the first SSRC of the packet */
    char* reason; /**< NUL-terminated reason, empty when none; inside the caller's buffer */
} RTCPByePacket;

/** Sets the period of the automatic sender reports of an RTCP session, or
 * stops them. (The library starts them at the session's srInterval.)
 *
 * @param streamHandle An RTCP session.
 * @param period       Milliseconds between reports; 0 stops them.
 * @param random       Nonzero: each period is drawn at random between half
 *                     and one and a half periods.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (null or ended handle);
 *         RTCP_ERR_TIMER (the timer could not be started; with period 0:
 *         no timer runs); -1 (the timer could not be stopped). */
RTSP_API int32_t RTCPSendSenderReportPeriodic(RTCPSession* streamHandle, uint32_t period,
                                              uint8_t random);
/** Sends one sender report now. It carries the report blocks of the latest
 * receiver report of every RTCP session of the library (at most 31), then
 * the caller's blocks.
 *
 * @param streamHandle An RTCP session.
 * @param rbCount      Number of blocks in reportBlock, 0 to 31.
 * @param reportBlock  rbCount report blocks to add, read during the call;
 *                     may be null when rbCount is 0.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (ended handle, rbCount above 31, or
 *         blocks missing); RTSP_ERR_NO_MEMORY; RTCP_ERR_SEND_PACKET; -1 when
 *         the wall clock cannot be read. */
RTSP_API int32_t RTCPSendSenderReport(RTCPSession* streamHandle, uint8_t rbCount,
                                      const RTCPReportBlock* reportBlock);
/** Sends a BYE for the client stream (the library sends one itself, with
 * the reason "Closing the connection", when the viewer leaves).
 *
 * @param streamHandle  An RTCP session.
 * @param leavingReason NUL-terminated reason text (at most 255 bytes are
 *                      sent), or null for none.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (null or ended handle);
 *         RTSP_ERR_NO_MEMORY; RTCP_ERR_SEND_PACKET. */
RTSP_API int32_t RTCPSendByePacket(RTCPSession* streamHandle, const char* leavingReason);
/** Reads the oldest packet received from the viewer that has not been read
 * yet, and frees the one read before it. Only the first RTCP packet of a
 * compound datagram is kept.
 *
 * What is written to rtcpPacket, by *packetType (all in host byte order):
 * - 200 (sender report): 28 bytes: an RTCPHeaderWord, then the SSRC, NTP
 *   seconds, NTP fraction, RTP timestamp, packet count and octet count as
 *   uint32_t.
 * - 201 (receiver report): 8 bytes: an RTCPHeaderWord and the SSRC.
 * - 203 (BYE): an RTCPByePacket, followed by the reason text it points at.
 * - 100 (any other type the library queues): the packet's bytes after its
 *   4-byte header, as received.
 * The report blocks of a sender or receiver report are read afterwards
 * with RTCPGetNextReportBlock.
 *
 * @param streamHandle An RTCP session.
 * @param rtcpPacket   The caller's buffer, suitably aligned for the records
 *                     above.
 * @param packetSize   In: the buffer's size in bytes. Out: the packet's
 *                     size as received; with RTCP_ERR_SMALL_BUFFER, the
 *                     size the buffer needs.
 * @param packetType   Out: the packet type (200, 201, 203 or 100).
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (a null argument, an ended handle);
 *         RTCP_ERR_NO_PACKET (nothing waiting); RTCP_ERR_SMALL_BUFFER. */
RTSP_API int32_t RTCPPacketRecv(RTCPSession* streamHandle, void* rtcpPacket, int32_t* packetSize,
                                uint8_t* packetType);
/** Reads the next report block of the packet read last with RTCPPacketRecv.
 * When it has no block left, its last block is returned again.
 *
 * @param streamHandle An RTCP session.
 * @param reportBlock  Receives the block.
 * @return 0; RTSP_ERR_INVALID_ARGUMENT (a null argument, an ended handle);
 *         RTCP_ERR_NO_PACKET (nothing queued); RTCP_ERR_NO_REPORT_BLOCK (the
 *         packet has no report blocks, or has not been read yet). */
RTSP_API int32_t RTCPGetNextReportBlock(RTCPSession* streamHandle, RTCPReportBlock* reportBlock);

/** @} */

/* ======================================================================
 * PART 2: EXPORTED INTERNALS, NOT FOR APPLICATIONS
 *
 * Kept, with their names, values and layouts, for programs built against
 * earlier versions of the library. New code uses Part 1 only: these take
 * no care of concurrent callers, may change behaviour between versions
 * within the rules of rtsp/abi/README.md, and are left out of the
 * reference manual.
 * ====================================================================== */

/** @cond RTSP_INTERNALS */

/* Records, in the order of the ownership tree. */
typedef struct RTSPStream RTSPStream;
typedef struct RTSPClientStream RTSPClientStream;
typedef struct RequestMsg RequestMsg;
typedef struct ResponseMsg ResponseMsg;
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

/* ==== server, session and stream records ==== */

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

RTSP_API void* RTSPServerThreadFunc(void* server);
RTSP_API void* RTSPSessionThread(void* client);
RTSP_API int32_t RTSPConnectionDestroy(RTSPClient* client);

RTSP_API int32_t RTSPOptionHandle(RTSPClient* client);
RTSP_API int32_t RTSPDescribeHandle(RTSPClient* client);
RTSP_API int32_t RTSPSetupHandle(RTSPClient* client);
RTSP_API int32_t RTSPPlayHandle(RTSPClient* client);
RTSP_API int32_t RTSPPauseHandle(RTSPClient* client);
RTSP_API int32_t RTSPTeardownHandle(RTSPClient* client);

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

/* ==== RTP core and packetizers ==== */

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

/* Bodies of queued packets, by packet type. RTCPPacketRecv hands the
 * application the first words of the sender and receiver report bodies. */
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

/* Started by the PLAY handler for each client stream, stopped when the
 * client is destroyed. */
RTSP_API RTCPSession* RTCPStart(RTSPClient* client, RTSPClientStream* clientStream);
RTSP_API int32_t RTCPStop(RTCPSession* rtcpStreamHandle);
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

/** @endcond */

#ifdef __cplusplus
}
#endif

#endif /* RTSPSERVER_H */
