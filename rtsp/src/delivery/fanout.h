// Delivery of assembled RTP packets to the viewers of a session.
//
// A frame is packetized once into one batch; the batch goes to each eligible
// viewer with sendmmsg (UDP, segmented where the kernel allows: see
// udp_send.h) or through its outgoing queue (TCP, out_queue.h), with the
// viewer's own sequence numbers and SSRC written into the headers just
// before its send. What reaches each UDP viewer is packet for packet what
// one send per packet would produce, less datagrams its full socket buffer
// refused; TCP viewers get the same bytes, less the whole frames their
// queue had no room for.
#pragma once

#include <cstdint>

#include "delivery/packet_batch.h"
#include "rtp/packet.h"
#include "rtspserver.h"

namespace delivery {

// Delivery is built on the pure packet layer and uses its names as its own.
using namespace rtp;

struct Delivery {
    RTSPSession* session;
    const char* encodingName;
    int transport;           // 0 UDP, 1 TCP interleaved, anything else: nobody
    RTSPClient* onlyClient;  // null: every client
    int zeroCopyFd;          // > 0: payloads come from this file
    const uint8_t* zeroCopyBase;
    // A decoder can start at this frame: where a TCP viewer that lost
    // frames resumes (audio: every frame).
    bool randomAccess = true;
    // A unicast viewer that has been sent nothing on this stream yet gets
    // only frames from a random-access one on, so that its decoder starts
    // clean (for codecs whose decoders show errors otherwise).
    bool joinAtRandomAccess = false;
};

// Sends every packet of the batch, in order, to each eligible viewer.
// 0 when the client list was walked (whatever individual sends did), -1
// when it could not be locked or is empty.
int DeliverPackets(const Delivery& d, BatchPacket* packets, int count);

inline int DeliverBatch(const Delivery& d, PacketBatch& batch) {
    return DeliverPackets(d, batch.packets(), batch.count());
}

}  // namespace delivery
