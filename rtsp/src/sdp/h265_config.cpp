// H.265 parameter sets and profile_tier_level for the SDP fmtp line.
#include "sdp/h265_config.h"

#include "rtspserver.h"

namespace sdp {

namespace {

constexpr int kVpsType = 32;
constexpr int kSpsType = 33;
constexpr int kPpsType = 34;
constexpr size_t kNalHeaderSize = 2;

// Bytes of the SPS payload (after emulation prevention is removed) up to
// general_level_idc: the 2-byte NAL header, one byte of sps_video_parameter_
// set_id / sps_max_sub_layers_minus1 / sps_temporal_id_nesting_flag, and
// the 12 bytes of the general part of profile_tier_level.
constexpr size_t kSpsPrefixSize = 15;

// Reads bits most significant first and refuses to read past the end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // False, and nothing read, when fewer than `count` bits are left.
    bool read(int count, uint32_t& value) {
        if (count < 0 || count > 32 || size_t(count) > 8 * size_ - bit_) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            value = (value << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
        }
        return true;
    }
    bool skip(int count) {
        uint32_t ignored;
        while (count > 32) {
            if (!read(32, ignored)) return false;
            count -= 32;
        }
        return read(count, ignored);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

// Copies at most `max` payload bytes of a NAL unit into `out`, leaving out
// every emulation prevention byte (the 03 of 00 00 03). Returns the count.
size_t RemoveEmulationPrevention(const uint8_t* nal, size_t size, uint8_t* out, size_t max) {
    size_t written = 0;
    int zeros = 0;
    for (size_t i = 0; i < size && written < max; ++i) {
        if (zeros >= 2 && nal[i] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out[written++] = nal[i];
    }
    return written;
}

std::string Base64(const uint8_t* data, size_t size) {
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int32_t written = ConvertToNALString(text.data(), data, int32_t(size));
    text.resize(size_t(written - 1));
    return text;
}

// The next NAL unit at or after `pos`: its bytes between a 00 00 01 prefix
// and the next one (or the end), without the zero bytes in front of that
// next prefix. False when no start code is left.
bool NextNalUnit(const uint8_t* data, size_t size, size_t& pos, const uint8_t*& nal,
                 size_t& nalSize) {
    size_t start = pos;
    while (start + 3 <= size && !(data[start] == 0 && data[start + 1] == 0 && data[start + 2] == 1))
        ++start;
    if (start + 3 > size) return false;
    start += 3;
    size_t end = start;
    while (end + 3 <= size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] == 1)) ++end;
    if (end + 3 > size) end = size;
    pos = end;
    while (end > start && data[end - 1] == 0) --end;
    nal = data + start;
    nalSize = end - start;
    return true;
}

}  // namespace

bool ReadH265ProfileTierLevel(const uint8_t* sps, size_t size, H265ProfileTierLevel& out) {
    if (sps == nullptr || size < kNalHeaderSize || ((sps[0] >> 1) & 0x3F) != kSpsType) {
        return false;
    }
    uint8_t rbsp[kSpsPrefixSize];
    const size_t have = RemoveEmulationPrevention(sps, size, rbsp, sizeof rbsp);
    BitReader bits(rbsp, have);
    uint32_t tier = 0;
    uint32_t profile = 0;
    uint32_t level = 0;
    // NAL header (16), sps_video_parameter_set_id (4), sps_max_sub_layers_
    // minus1 (3), sps_temporal_id_nesting_flag (1), general_profile_space (2).
    if (!bits.skip(16 + 4 + 3 + 1 + 2) || !bits.read(1, tier) || !bits.read(5, profile) ||
        // general_profile_compatibility_flag[32], then the four source and
        // constraint flags and the 43 + 1 reserved or constraint bits.
        !bits.skip(32 + 4 + 43 + 1) || !bits.read(8, level)) {
        return false;
    }
    out.profileId = int(profile);
    out.tierFlag = int(tier);
    out.levelId = int(level);
    return true;
}

H265Config ReadH265Config(const uint8_t* data, size_t size) {
    H265Config config;
    if (data == nullptr) return config;
    size_t pos = 0;
    const uint8_t* nal = nullptr;
    size_t nalSize = 0;
    while (NextNalUnit(data, size, pos, nal, nalSize)) {
        if (nalSize < kNalHeaderSize) continue;
        const int type = (nal[0] >> 1) & 0x3F;
        if (type == kVpsType && config.vps.empty()) {
            config.vps = Base64(nal, nalSize);
        } else if (type == kSpsType && config.sps.empty()) {
            config.sps = Base64(nal, nalSize);
            config.hasLevel = ReadH265ProfileTierLevel(nal, nalSize, config.level);
        } else if (type == kPpsType && config.pps.empty()) {
            config.pps = Base64(nal, nalSize);
        }
        if (!config.vps.empty() && !config.sps.empty() && !config.pps.empty()) break;
    }
    return config;
}

std::string H265FmtpParameters(const uint8_t* data, size_t size) {
    const H265Config config = ReadH265Config(data, size);
    std::string text;
    auto add = [&text](const char* name, const std::string& value) {
        if (value.empty()) return;
        if (!text.empty()) text += ';';
        text += name;
        text += '=';
        text += value;
    };
    if (config.hasLevel) {
        add("profile-id", std::to_string(config.level.profileId));
        add("tier-flag", std::to_string(config.level.tierFlag));
        add("level-id", std::to_string(config.level.levelId));
    }
    add("sprop-vps", config.vps);
    add("sprop-sps", config.sps);
    add("sprop-pps", config.pps);
    return text;
}

}  // namespace sdp
