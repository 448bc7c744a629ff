/*
 * Works out what an open, close or ioctl on a board node returns and how it is logged, without
 * touching descriptors or errno. handleRequest finds the request in the table for the node's kind,
 * looks for a matching fault, runs the handler on a Call and builds the log line from the fields
 * the handler collected. Each field starts with its own space, so the pieces join without
 * separators.
 */
#include "requests.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "request_call.h"

namespace boardsim {

void Call::field(const char* name, int64_t value) {
    fields += ' ';
    fields += name;
    fields += '=';
    fields += std::to_string(value);
}

void Call::hexField(const char* name, uint64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "=0x%" PRIx64, value);
    fields += ' ';
    fields += name;
    fields += buf;
}

void Call::textField(const char* name, const char* text) {
    fields += ' ';
    fields += name;
    fields += '=';
    // A null pointer is logged without quotes, which sets it apart from the text "null".
    if (text == nullptr) {
        fields += "null";
        return;
    }
    fields += '"';
    fields += text;
    fields += '"';
}

// Values 1, 2 and 3 give " name=1,2,3"; a count of 0 leaves " name=".
void Call::listField(const char* name, const int32_t* values, int count) {
    fields += ' ';
    fields += name;
    fields += '=';
    for (int i = 0; i < count; ++i) {
        if (i) fields += ',';
        fields += std::to_string(values[i]);
    }
}

void Call::hexListField(const char* name, const uint64_t* values, int count) {
    fields += ' ';
    fields += name;
    fields += '=';
    // A comma, 0x, sixteen digits and the terminator need 20 bytes at most.
    char buf[24];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%s0x%" PRIx64, i ? "," : "", values[i]);
        fields += buf;
    }
}

const char* errnoName(int err) {
    switch (err) {
        case ENOENT:
            return "ENOENT";
        case EIO:
            return "EIO";
        case EINVAL:
            return "EINVAL";
        case EFAULT:
            return "EFAULT";
        case ENOTTY:
            return "ENOTTY";
        case EBADF:
            return "EBADF";
        case EMFILE:
            return "EMFILE";
        default:
            return "EOTHER";
    }
}

namespace {

// An errno name follows only -1: " -> -1 EIO", but " -> 0".
std::string resultText(int result, int err) {
    std::string out = " -> " + std::to_string(result);
    if (result == -1) {
        out += ' ';
        out += errnoName(err);
    }
    return out;
}

const RequestEntry* tableFor(NodeKind kind) {
    switch (kind) {
        case NodeKind::Vq3310:
            return kVq3310Requests;
        case NodeKind::Vq3350:
            return kVq3350Requests;
        case NodeKind::Quelbar:
            return kQuelbarRequests;
        case NodeKind::Video:
            return kVideoRequests;
        case NodeKind::AsoundCards:
            return nullptr;
    }
    return nullptr;
}

const RequestEntry* findRequest(NodeKind kind, uint32_t number) {
    const RequestEntry* table = tableFor(kind);
    // A null table, as for the sound card list, ends the loop at once and makes every request
    // unknown.
    for (const RequestEntry* e = table; e && e->name; ++e)
        if (e->number == number) return e;
    return nullptr;
}

}  // namespace

// A fault for one node wins over one for all nodes, whatever their order: "open@/dev/video3" is
// tried before "open". The result points into state.faults, so it must not outlive a change to
// that list.
const Fault* findFault(const State& state, const std::string& name, const std::string& path) {
    const std::string onNode = name + "@" + path;
    for (const Fault& f : state.faults)
        if (f.target == onNode) return &f;
    for (const Fault& f : state.faults)
        if (f.target == name) return &f;
    return nullptr;
}

Outcome openOutcome(const State& state, const Node& node) {
    const std::string path = nodePath(node);
    Outcome out;
    const Fault* fault = findFault(state, "open", path);
    if (!nodeExists(state, node) || (fault && fault->kind == "fail")) {
        out.result = -1;
        out.err = ENOENT;
    }
    out.log = path + " open" + resultText(out.result, out.err);
    return out;
}

Outcome closeOutcome(const Node& node) {
    Outcome out;
    out.log = nodePath(node) + " close -> 0";
    return out;
}

Outcome handleRequest(State& state, const Node& node, unsigned long request, void* arg) {
    // Request numbers have 32 bits. The cast drops the sign extension added when a caller held the
    // number in an int: 0xffffffffc0045601 becomes 0xc0045601.
    const auto number = static_cast<uint32_t>(request);
    const std::string path = nodePath(node);
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, " 0x%08" PRIx32, number);

    Outcome out;
    const RequestEntry* entry = findRequest(node.kind, number);
    if (entry == nullptr) {
        out.result = -1;
        out.err = ENOTTY;
        out.log = path + " UNKNOWN" + numberText + resultText(out.result, out.err);
        return out;
    }

    const Fault* fault = findFault(state, entry->name, path);
    // The fault's kind is copied, so the call does not depend on state.faults while the handler
    // changes the state.
    Call call{state, node, number, arg, fault ? fault->kind : std::string(), {}};
    // "fail" skips the handler, so the state stays untouched and no fields are logged; "one" runs
    // it and turns any result but -1 into 1.
    if (call.faultKind == "fail") {
        out.result = -1;
        out.err = EIO;
    } else {
        out.result = entry->handler(call);
        out.err = call.err;
        if (out.result != -1 && call.faultKind == "one") out.result = 1;
        out.changed = call.changed;
    }
    out.log = path + " " + entry->name + numberText + call.fields + resultText(out.result, out.err);
    return out;
}

}  // namespace boardsim
