// A scripted stand-in for the plug-in's driver calls (src/driver.h), for the
// unit tests: nodes that open or not, request results, input signals and
// standards, and a record of every call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vidtools-ioctl.h"

namespace fake {

struct Request {
    int node;
    unsigned long number;
    VidToolsIoctlArg record;   // as the plug-in sent it
    std::string standardName;  // copied out of the record
};

struct Driver {
    std::mutex lock;
    std::condition_variable changed;

    // Script.
    std::set<int> missingNodes;           // open fails
    std::map<unsigned long, int> result;  // request number -> result (default 0)
    std::set<int> failingEnumNodes;       // VIDIOC_ENUMINPUT fails on these nodes
    uint64_t standard[VIDTOOLS_MAX_CARDS][8] = {};

    // Record.
    std::vector<std::string> events;  // "open 8", "close 8", "request 8 800"
    std::vector<Request> requests;
    std::map<int, int> openFds;  // fd -> node
    int enumCalls = 0;
    int nextFd = 100;

    // Input i of card c has a signal.
    bool inputSignal[VIDTOOLS_MAX_CARDS][8] = {};

    void reset();
    void setSignal(int card, int input, bool present);
    // Waits (bounded) until enumCalls reaches count; false on time-out.
    bool waitForEnumCalls(int count);
    std::vector<std::string> takeEvents();
    int enumCount();
};

Driver& driver();

}  // namespace fake
