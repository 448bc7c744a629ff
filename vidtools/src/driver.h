// The plug-in's only contact with the operating system's driver calls: every
// open, ioctl and close of a capture node goes through these functions (and
// the unit tests replace them with a scripted driver).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidtools {

// Opens "/dev/video<node>" read-write; writes the path into path (for
// messages) and returns the descriptor, or -1.
int openNode(int node, char* path, std::size_t pathSize);

// One private request with its record; returns the driver's result.
int privateRequest(int fd, unsigned long request, void* record);

enum class InputSignal { present, absent, failed };

// VIDIOC_ENUMINPUT on V4L2 input index (0 or 1) of a port node.
InputSignal readInputSignal(int fd, std::uint32_t index);

void closeNode(int fd);

}  // namespace vidtools
