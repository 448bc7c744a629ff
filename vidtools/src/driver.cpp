/*
 * Wraps the system calls for capture nodes and keeps no state: openNode yields the descriptor that
 * the others take, and its caller must hand it to closeNode.
 */
#include "driver.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "vidtools-ioctl.h"

namespace vidtools {

int openNode(int node, char* path, std::size_t pathSize) {
    std::snprintf(path, pathSize, VIDTOOLS_NODE_FORMAT, node);
    return ::open(path, O_RDWR);
}

int privateRequest(int fd, unsigned long request, void* record) {
    return ::ioctl(fd, request, record);
}

InputSignal readInputSignal(int fd, std::uint32_t index) {
    v4l2_input input{};
    input.index = index;
    if (::ioctl(fd, VIDIOC_ENUMINPUT, &input) < 0) return InputSignal::failed;
    // Only the no-signal bit is tested; an input with other status bits set still reads as
    // present.
    return (input.status & V4L2_IN_ST_NO_SIGNAL) ? InputSignal::absent : InputSignal::present;
}

void closeNode(int fd) {
    ::close(fd);
}

}  // namespace vidtools
