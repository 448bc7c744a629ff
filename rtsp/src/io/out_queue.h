// The outgoing queue of a viewer that receives media on its TCP connection
// (interleaved or HTTP-tunnelled), so that no viewer's socket can hold up
// the send call or the other viewers.
//
// Everything the library writes on such a connection once the viewer plays
// (media, RTCP, RTSP responses) goes through its queue: written at once
// without blocking when nothing waits, else appended, and drained by one
// writer thread of the library as the socket accepts. The queue holds whole
// '$' frames and messages; a frame that does not fit is dropped whole for
// that viewer, which then resumes at the next random-access frame of that
// channel. A viewer whose socket accepts nothing for the stall time while
// bytes wait has its connection shut down, so that its own thread sees the
// end and destroys it as a client leaving.
//
// On a TLS connection the same holds with records in place of bytes: what
// one write hands over is gathered into records of up to 16 KiB (a frame's
// packets share them), and a record the socket refused waits inside the
// connection, counted as waiting bytes, until the socket takes it.
//
// Locks: the session's clientListLock (when the caller holds it) comes
// before the queue registry's lock, which comes before a queue's own lock,
// which comes before a TLS connection's. No lock is held while waiting on
// a socket.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "rtspserver.h"

namespace io {

enum class QueueResult {
    Sent,     // all written at once
    Queued,   // (partly) waiting in the queue
    Dropped,  // not taken: no room, or waiting for a random-access frame
    Gone,     // the connection has ended (stalled or broken); nothing taken
};

// A viewer's queue on `sock`, made when there is none yet. Called before a
// viewer starts to play, so that its PLAY response is already ordered with
// the media that follows it.
void AttachQueue(RTSPClient* client, int sock);

// One frame (the packets of one send call) for the viewer: `iov` holds two
// entries per packet, the framed leading part and the payload. `channel`
// is the interleave channel of the stream, `randomAccess` whether a decoder
// can start at this frame.
QueueResult QueueMedia(RTSPClient* client, int sock, const iovec* iov, int packets, int channel,
                       bool randomAccess);

// Control bytes (an RTSP response, an interleaved RTCP packet) in order
// with the media. False when the client has no queue: the caller writes as
// it did before the viewer played.
bool QueueControl(RTSPClient* client, const void* data, size_t size);

// The writer thread that drains the queues.
struct Writer;

// Forgets the client's queue. Must run before the client's socket is
// closed: afterwards nothing writes to that descriptor. When it was the
// last queue, the writer thread is told to end and handed back: the caller
// joins it with JoinWriter once it holds no lock. Null otherwise.
[[nodiscard]] Writer* DetachQueue(RTSPClient* client);
// Waits for a writer handed back by DetachQueue and frees it; null is
// nothing to wait for.
void JoinWriter(Writer* writer);

// Library-wide limits; 0 restores a default.
void SetQueueLimits(int32_t bytes, int32_t stallMs);

constexpr int32_t kDefaultQueueBytes = 1 << 20;
constexpr int32_t kDefaultStallMs = 10000;

}  // namespace io
