// The only place where the program talks to the capture driver: open a node,
// issue a request, close it again. No descriptor is kept between operations.
#pragma once

#include <cstdint>

namespace devicelayer {

// open(path, O_RDWR); the descriptor or -1.
int openNode(const char* path);

// ioctl(fd, request, argument) with a pointer argument; the driver's result.
int request(int fd, unsigned long number, void* argument);

// ioctl(fd, request, value) for requests that take a plain number (or none).
int requestValue(int fd, unsigned long number, long value = 0);

void closeNode(int fd);

// Owns one open node for the duration of an operation.
class Node {
public:
    explicit Node(const char* path) : fd_(openNode(path)) {}
    ~Node() {
        if (fd_ >= 0) closeNode(fd_);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int request(unsigned long number, void* argument) {
        return devicelayer::request(fd_, number, argument);
    }
    int requestValue(unsigned long number, long value = 0) {
        return devicelayer::requestValue(fd_, number, value);
    }

private:
    int fd_;
};

}  // namespace devicelayer
