// The SDP codec helpers over arbitrary format data, with output buffers of
// the size the SDP generator gives them (twice the input).
#include "rtspserver.h"

#include <cstdio>
#include <vector>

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
    switch (data[0] % 3) {
        case 0:
            ParseNALHeader(input.data(), len, a.data(), &spsLen, b.data(), &ppsLen);
            break;
        case 1:
            ParseVOLHeader(input.data(), len, a.data());
            break;
        default:
            ParseAACData(input.data(), len, a.data());
            break;
    }
    return 0;
}
