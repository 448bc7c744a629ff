// The packets of one frame, assembled once and handed to the fan-out whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtp/packet.h"

namespace delivery {

struct BatchPacket {
    uint8_t* rtp;  // RTP header; 4 writable bytes of prefix room precede it
    int headLen;
    const uint8_t* payload;
    int payloadLen;
};

// Leading parts (prefix room, RTP header, extension, payload header) live in
// blocks that never move, so the packets can point into them while the
// batch grows. A batch is reused from frame to frame: after the first large
// frame it allocates nothing.
class PacketBatch {
public:
    static constexpr int kBlockSize = 32 * 1024;

    // Room for a leading part of up to headRoom bytes.
    uint8_t* reserve(int headRoom);
    void commit(uint8_t* head, const rtp::Packet& p);
    void clear();
    int count() const { return int(packets_.size()); }
    BatchPacket* packets() { return packets_.data(); }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        int size;
    };
    std::vector<BatchPacket> packets_;
    std::vector<Block> blocks_;
    size_t block_ = 0;  // block being filled
    int used_ = 0;      // bytes of it taken
};

}  // namespace delivery
