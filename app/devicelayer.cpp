/*
 * Thin wrappers that pass on what open and ioctl return, leaving errno for the caller to inspect.
 */
#include "devicelayer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace devicelayer {

int openNode(const char* path) {
    // A null path counts as a failed open.
    if (!path) return -1;
    return ::open(path, O_RDWR);
}

int request(int fd, unsigned long number, void* argument) {
    return ::ioctl(fd, number, argument);
}

int requestValue(int fd, unsigned long number, long value) {
    return ::ioctl(fd, number, value);
}

void closeNode(int fd) {
    ::close(fd);
}

}  // namespace devicelayer
