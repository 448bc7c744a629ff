// The SDP codec helpers over arbitrary format data, with output buffers of
// the size the SDP generator gives them (twice the input). The H.265 fmtp
// text must hold only parameter characters and name profile, tier and level
// only beside the SPS they come from.
#include "rtspserver.h"
#include "sdp/h265_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasStartPrefix(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return true;
    }
    return false;
}

void CheckH265(const uint8_t* data, size_t size) {
    const std::string fmtp = sdp::H265FmtpParameters(data, size);
    for (char c : fmtp) {
        if (std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=;-", c) ==
            nullptr) {
            abort();
        }
    }
    const bool level = fmtp.find("profile-id=") != std::string::npos;
    if (level && fmtp.find("sprop-sps=") == std::string::npos) abort();
    // The input read as one bare SPS: behind a start code it must give the
    // same profile, tier and level (when it holds no start code of its own
    // and no zero byte at its end, which would end or shorten the unit).
    sdp::H265ProfileTierLevel ptl;
    if (sdp::ReadH265ProfileTierLevel(data, size, ptl) && !HasStartPrefix(data, size) &&
        data[size - 1] != 0) {
        std::vector<uint8_t> stream = {0, 0, 1};
        stream.insert(stream.end(), data, data + size);
        const std::string expected = "profile-id=" + std::to_string(ptl.profileId) +
                                     ";tier-flag=" + std::to_string(ptl.tierFlag) +
                                     ";level-id=" + std::to_string(ptl.levelId) + ";";
        if (sdp::H265FmtpParameters(stream.data(), stream.size()).rfind(expected, 0) != 0) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    const std::vector<uint8_t> input(data + 1, data + size);
    const int32_t len = int32_t(input.size());
    std::vector<char> a(input.empty() ? 1 : 2 * input.size());
    std::vector<char> b(a.size());
    int32_t spsLen = 0;
    int32_t ppsLen = 0;
    switch (data[0] % 4) {
        case 0:
            ParseNALHeader(input.data(), len, a.data(), &spsLen, b.data(), &ppsLen);
            break;
        case 1:
            ParseVOLHeader(input.data(), len, a.data());
            break;
        case 2:
            ParseAACData(input.data(), len, a.data());
            break;
        default:
            CheckH265(input.data(), input.size());
            break;
    }
    return 0;
}
