#include "log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace boardsim {

void appendLog(const char* line) {
    const char* path = std::getenv("BOARDSIM_LOG");
    if (!path || !*path) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Line and newline in one writev: an O_APPEND write of a regular file is
    // not interleaved with other writers.
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(line), std::strlen(line)}, {&newline, 1}};
    ssize_t rc;
    do rc = ::writev(fd, parts, 2);
    while (rc < 0 && errno == EINTR);
    ::close(fd);
}

}  // namespace boardsim
