// The receiving side of the H.265 payload format, written independently of
// the packetizer so that tests and the fuzzer can check what it sends: it
// takes RTP packets (wire bytes) and gives back the NAL units, or says which
// rule a packet broke.
#ifndef RTP_H265_DEPACKETIZE_H
#define RTP_H265_DEPACKETIZE_H

#include <cstdint>
#include <string>
#include <vector>

namespace rtptest {

struct H265Received {
    std::vector<std::vector<uint8_t>> nals;  // each with its 2-byte NAL header
    std::vector<int> packetTypes;            // payload header type of each packet
    std::string error;                       // empty when every packet was well formed
};

// Checks, per packet: version 2, no padding or CSRC, a header extension
// only in the first packet, a payload header, and then
//  - single NAL unit packet: a whole NAL unit;
//  - aggregation packet (48): two units or more, each with a nonzero size
//    inside the packet, F the OR of theirs, LayerId and TID their lowest;
//  - fragmentation unit (49): S and E never both, S only outside a
//    fragmented unit and E only inside one, a nonempty fragment, the same
//    F/LayerId/TID and FuType through one unit;
//  - no PACI packet (50);
// and that no fragmented unit is left open at the end.
H265Received DepacketizeH265(const std::vector<std::vector<uint8_t>>& packets);

}  // namespace rtptest

#endif
