// The card requests: video standard, line lock, bypass routing and the input
// status read.
#include <cstdio>

#include "card_state.h"
#include "driver.h"

using namespace vidtools;

namespace {

// Fits "/dev/video" (10 characters), an int of up to 11 and the terminating zero: 22 in all.
constexpr int kPathSize = 32;

bool checkCard(const char* function, int32_t card) {
    if (validCard(card)) return true;
    std::printf("%s Error: Card number %d not supported\n", function, card);
    return false;
}

// Returns a negative value on failure, already reported; an open descriptor belongs to the caller
// until sendAndClose closes it.
int openControlNode(const char* function, int32_t card) {
    char path[kPathSize];
    int fd = openNode(VIDTOOLS_CONTROL_NODE(card), path, sizeof path);
    if (fd < 0) std::printf("%s Error: Cannot open %s for card %d\n", function, path, card);
    return fd;
}

// Sends the request on the open control node and closes it. Only a negative
// result is the driver's error; callers decide what a positive one means.
int sendAndClose(const char* function, int fd, VidToolsIoctlArg& arg) {
    // The request code travels in the record too. The driver gets the record's address, so its
    // answer comes back in the caller's arg.
    int result = privateRequest(fd, static_cast<unsigned long>(arg.command), &arg);
    if (result < 0) {
        char message[96];
        std::snprintf(message, sizeof message, "%s Error: ioctl failed!", function);
        std::puts(message);
    }
    closeNode(fd);
    return result;
}

}  // namespace

// Any nonzero isPal selects PAL. A positive driver result counts as failure here, unlike in
// VidTools_GetVideoStatus.
int32_t VidTools_SetVideoStandard(int32_t card, int32_t isPal) {
    static const char kFunction[] = "VidTools_SetVideoStandard";
    if (!checkCard(kFunction, card)) return 1;
    VidToolsIoctlArg arg{};
    arg.standardName = isPal ? "PAL" : "NTSC";
    arg.command = VT_IOC_SET_STANDARD;
    int fd = openControlNode(kFunction, card);
    if (fd < 0) return 1;
    return sendAndClose(kFunction, fd, arg) == 0 ? 0 : 1;
}

int32_t VidTools_SetLinelockCamera(int32_t card, int32_t enable, uint32_t channel) {
    static const char kFunction[] = "VidTools_SetLinelockCamera";
    if (!checkCard(kFunction, card)) return 1;
    // The channel matters only when enabling. A negative number from a caller wraps to a large
    // unsigned one and is refused: -1 becomes 4294967295, and the cast prints it as -1.
    if (enable && channel > 7) {
        std::printf("%s Error: Invalid channel number %d\n", kFunction, static_cast<int>(channel));
        return 1;
    }
    VidToolsIoctlArg arg{};
    arg.channel = enable ? static_cast<int32_t>(channel) : 0;
    arg.enable = enable;
    arg.command = VT_IOC_SET_LINELOCK;
    int fd = openControlNode(kFunction, card);
    if (fd < 0) return 1;
    return sendAndClose(kFunction, fd, arg) == 0 ? 0 : 1;
}

int32_t VidTools_ConfigBypassChannel(int32_t card, int32_t isD1, uint32_t channel) {
    static const char kFunction[] = "VidTools_ConfigBypassChannel";
    if (!checkCard(kFunction, card)) return 1;
    int fd = openControlNode(kFunction, card);
    if (fd < 0) return 1;
    // A bad channel falls back to 0 instead of being refused: in D1 mode 9 is sent as 0.
    if (isD1 && channel > 7) {
        std::printf("%s Warning: Invalid channel number %d, set channel to 0\n", kFunction,
                    static_cast<int>(channel));
        channel = 0;
    }
    VidToolsIoctlArg arg{};
    arg.bypassMode = isD1;
    arg.channel = isD1 ? static_cast<int32_t>(channel) : 0;  // 8-CIF takes no channel
    arg.command = VT_IOC_SET_BYPASS;
    return sendAndClose(kFunction, fd, arg) == 0 ? 0 : 1;
}

// Fills fmt through the control node and sync through the port nodes. A failure in one part does
// not stop the other, so the result can be 1 with the arrays partly filled. Entries that cannot be
// read keep the caller's values, so set them beforehand.
int32_t VidTools_GetVideoStatus(int32_t card, int32_t sync[8], int32_t fmt[8]) {
    static const char kFunction[] = "VidTools_GetVideoStatus";
    if (!checkCard(kFunction, card)) return 1;
    bool failed = false;

    int fd = openControlNode(kFunction, card);
    if (fd < 0) {
        failed = true;
    } else {
        VidToolsIoctlArg arg{};
        arg.channel = 0;
        arg.command = VT_IOC_GET_INPUT_STANDARDS;
        if (sendAndClose(kFunction, fd, arg) < 0) {
            failed = true;
        } else {
            // 0 = NTSC, 1 = any other standard (PAL).
            for (int i = 0; i < VIDTOOLS_INPUTS_PER_CARD; ++i)
                fmt[i] = (arg.inputStandard[i] & VIDTOOLS_STD_NTSC_M) ? 0 : 1;
        }
    }

    VidToolsState& state = hvtools[card];
    // Held just while opening, so that a start cannot open the same port at the same time. Ports
    // opened here stay open, and a running detection thread picks them up.
    pthread_mutex_lock(&state.lock);
    if (openMissingPorts(state) > 0) failed = true;
    pthread_mutex_unlock(&state.lock);

    for (int p = 0; p < VIDTOOLS_PORTS_PER_CARD; ++p) {
        int portFd = state.portFd[p].load();
        if (portFd < 0) continue;  // already reported by openMissingPorts
        for (uint32_t j = 0; j < 2; ++j) {
            InputSignal signal = readInputSignal(portFd, j);
            if (signal == InputSignal::failed) {
                std::printf("%s Error: ioctl failed for fd %d\n", kFunction, portFd);
                failed = true;
                continue;
            }
            // Two inputs per port: the second input of port 3 is entry 2 * 3 + 1 = 7.
            sync[2 * p + j] = signal == InputSignal::present ? 1 : 0;
        }
    }
    return failed ? 1 : 0;
}
