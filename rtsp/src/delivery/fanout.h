// Delivery of assembled RTP packets to the viewers of a session.
//
// A frame is packetized once into batches; each batch goes to each eligible
// viewer with one sendmmsg (UDP) or gathered sendmsg calls (TCP), with the
// viewer's own sequence numbers and SSRC written into the headers just
// before its send. What reaches each viewer is packet for packet what one
// send per packet would produce, with the same bounded retries per packet.
#pragma once

#include <cstdint>

#include "rtp/packet.h"
#include "rtspserver.h"

namespace delivery {

// Delivery is built on the pure packet layer and uses its names as its own.
using namespace rtp;

struct BatchPacket {
    uint8_t* rtp;  // RTP header; 4 writable bytes of prefix room precede it
    int headLen;
    const uint8_t* payload;
    int payloadLen;
};

class PacketBatch {
public:
    static constexpr int kMaxPackets = 48;
    static constexpr int kArenaSize = 24 * 1024;

    // Room for a leading part of up to headRoom bytes, or null when the batch
    // must be flushed first.
    uint8_t* reserve(int headRoom);
    void commit(uint8_t* head, const Packet& p);
    void clear() { count_ = used_ = 0; }
    int count() const { return count_; }
    BatchPacket* packets() { return packets_; }

private:
    BatchPacket packets_[kMaxPackets];
    int count_ = 0;
    int used_ = 0;
    alignas(8) uint8_t arena_[kArenaSize];
};

struct Delivery {
    RTSPSession* session;
    const char* encodingName;
    int transport;           // 0 UDP, 1 TCP interleaved, anything else: nobody
    RTSPClient* onlyClient;  // null: every client
    int zeroCopyFd;          // > 0: payloads come from this file
    const uint8_t* zeroCopyBase;
};

// Sends every packet of the batch, in order, to each eligible viewer.
// 0 when the client list was walked (whatever individual sends did), -1
// when it could not be locked or is empty.
int DeliverPackets(const Delivery& d, BatchPacket* packets, int count);

inline int DeliverBatch(const Delivery& d, PacketBatch& batch) {
    return DeliverPackets(d, batch.packets(), batch.count());
}

}  // namespace delivery
