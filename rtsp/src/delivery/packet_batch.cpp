#include "delivery/packet_batch.h"

namespace delivery {

namespace {
int Align8(int n) {
    return (n + 7) & ~7;
}
}  // namespace

uint8_t* PacketBatch::reserve(int headRoom) {
    const int need = Align8(rtp::kInterleavePrefixSize + headRoom);
    if (block_ < blocks_.size() && used_ + need > blocks_[block_].size) {
        ++block_;
        used_ = 0;
    }
    // A leading part larger than a block (a long header extension) gets a
    // block of its own size.
    while (block_ < blocks_.size() && blocks_[block_].size < need) ++block_;
    if (block_ == blocks_.size()) {
        const int size = need > kBlockSize ? need : kBlockSize;
        blocks_.push_back({std::make_unique<uint8_t[]>(size_t(size)), size});
        used_ = 0;
    }
    return blocks_[block_].bytes.get() + used_ + rtp::kInterleavePrefixSize;
}

void PacketBatch::commit(uint8_t* head, const rtp::Packet& p) {
    packets_.push_back({head, p.headLen, p.payload, p.payloadLen});
    used_ += Align8(rtp::kInterleavePrefixSize + p.headLen);
}

void PacketBatch::clear() {
    packets_.clear();
    block_ = 0;
    used_ = 0;
}

}  // namespace delivery
