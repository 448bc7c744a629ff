// H.265 codec configuration for the SDP fmtp line (RFC 7798 section 7.1):
// the parameter sets of the stream's format data as Base64 and the
// profile, tier and level of its SPS. Pure: bytes in, text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdp {

struct H265ProfileTierLevel {
    int profileId = 0;  // general_profile_idc
    int tierFlag = 0;   // general_tier_flag
    int levelId = 0;    // general_level_idc
};

// Reads the general profile, tier and level of one SPS NAL unit (2-byte NAL
// header first, emulation prevention bytes still in). False when the unit
// is not an SPS or ends before the level.
bool ReadH265ProfileTierLevel(const uint8_t* sps, size_t size, H265ProfileTierLevel& out);

// The first VPS, SPS and PPS of an Annex B byte stream (3- or 4-byte start
// codes), each as Base64 of the NAL unit without its start code; empty for
// a kind that does not occur. hasLevel tells whether the SPS gave `level`.
struct H265Config {
    std::string vps;
    std::string sps;
    std::string pps;
    bool hasLevel = false;
    H265ProfileTierLevel level;
};
H265Config ReadH265Config(const uint8_t* data, size_t size);

// The fmtp parameters of that configuration, in this order and each only
// when known: "profile-id=1;tier-flag=0;level-id=93;sprop-vps=..;
// sprop-sps=..;sprop-pps=.." (no separator at the end; empty when nothing
// is known).
std::string H265FmtpParameters(const uint8_t* data, size_t size);

}  // namespace sdp
