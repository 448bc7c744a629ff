/*
 * Implements the four driver calls (open, request, signal read, close) over a single shared Driver
 * object, which a test fills with a script beforehand and reads back afterwards. Descriptors are
 * plain numbers that openFds maps to nodes, so requests and signal reads need a descriptor from
 * openNode that is still open; otherwise the map's at() throws. Every call holds the object's
 * mutex, so a polling thread and the test can use it together.
 */
#include "fake_driver.h"

#include <chrono>
#include <cstdio>

#include "driver.h"

namespace fake {

Driver& driver() {
    static Driver instance;
    return instance;
}

// nextFd keeps counting across resets, so a descriptor from an earlier test cannot equal a new
// one. openFds is emptied, so nodes should be closed before this runs.
void Driver::reset() {
    std::lock_guard<std::mutex> guard(lock);
    missingNodes.clear();
    result.clear();
    failingEnumNodes.clear();
    events.clear();
    requests.clear();
    openFds.clear();
    enumCalls = 0;
    for (int c = 0; c < VIDTOOLS_MAX_CARDS; ++c) {
        for (int i = 0; i < 8; ++i) {
            inputSignal[c][i] = true;
            standard[c][i] = VIDTOOLS_STD_NTSC_M;
        }
    }
}

void Driver::setSignal(int card, int input, bool present) {
    std::lock_guard<std::mutex> guard(lock);
    inputSignal[card][input] = present;
}

bool Driver::waitForEnumCalls(int count) {
    std::unique_lock<std::mutex> guard(lock);
    // The wait releases the mutex while it sleeps, which lets readInputSignal raise the count.
    return changed.wait_for(guard, std::chrono::seconds(15), [&] { return enumCalls >= count; });
}

int Driver::enumCount() {
    std::lock_guard<std::mutex> guard(lock);
    return enumCalls;
}

std::vector<std::string> Driver::takeEvents() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
}

}  // namespace fake

namespace vidtools {

using fake::driver;

int openNode(int node, char* path, std::size_t pathSize) {
    std::snprintf(path, pathSize, VIDTOOLS_NODE_FORMAT, node);
    auto& d = driver();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.missingNodes.count(node)) {
        d.events.push_back("open " + std::to_string(node) + " failed");
        return -1;
    }
    int fd = d.nextFd++;
    d.openFds[fd] = node;
    d.events.push_back("open " + std::to_string(node));
    return fd;
}

int privateRequest(int fd, unsigned long request, void* record) {
    auto& d = driver();
    std::lock_guard<std::mutex> guard(d.lock);
    auto& arg = *static_cast<VidToolsIoctlArg*>(record);
    int node = d.openFds.at(fd);
    d.events.push_back("request " + std::to_string(node) + " " + std::to_string(request));
    // The name is copied as text, with null stored as empty, so that tests need not follow the
    // caller's pointer later.
    d.requests.push_back({node, request, arg, arg.standardName ? arg.standardName : ""});
    int result = d.result.count(request) ? d.result[request] : 0;
    // A negative result leaves the caller's standards untouched.
    if (request == VT_IOC_GET_INPUT_STANDARDS && result >= 0) {
        int card = node / 8;
        for (int i = 0; i < 8; ++i) arg.inputStandard[i] = d.standard[card][i];
    }
    return result;
}

InputSignal readInputSignal(int fd, std::uint32_t index) {
    auto& d = driver();
    std::lock_guard<std::mutex> guard(d.lock);
    // Counted before the failure check, so failing reads wake waiters too.
    ++d.enumCalls;
    d.changed.notify_all();
    int node = d.openFds.at(fd);
    if (d.failingEnumNodes.count(node)) return InputSignal::failed;
    int card = node / 8;
    // Port nodes start at the card's fourth node and carry two inputs each: node 12 with index 1
    // is card 1, 2 * (12 - 8 - 3) + 1 = input 3.
    int input = 2 * (node - 8 * card - 3) + static_cast<int>(index);
    return d.inputSignal[card][input] ? InputSignal::present : InputSignal::absent;
}

void closeNode(int fd) {
    auto& d = driver();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.openFds.find(fd);
    // An unknown descriptor is recorded as "close -1", so a double close shows up in the events.
    d.events.push_back("close " + std::to_string(it == d.openFds.end() ? -1 : it->second));
    if (it != d.openFds.end()) d.openFds.erase(it);
}

}  // namespace vidtools
