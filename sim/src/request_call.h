// What a request handler works with: the state, the node, the argument, and
// the log fields it collects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node.h"
#include "state.h"

namespace boardsim {

struct Call {
    State& state;
    const Node& node;
    uint32_t request;
    void* arg;
    std::string faultKind;  // kind of a matching fault, "" when none
    std::string fields;     // " name=value" pieces for the log
    bool changed = false;
    int err = 0;

    template <typename T>
    T* argAs() const {
        return static_cast<T*>(arg);
    }
    intptr_t argValue() const { return reinterpret_cast<intptr_t>(arg); }

    int fail(int e) {
        err = e;
        return -1;
    }
    void field(const char* name, int64_t value);
    void hexField(const char* name, uint64_t value);
    void textField(const char* name, const char* text);  // quoted, "null" for nullptr
    void listField(const char* name, const int32_t* values, int count);
    void hexListField(const char* name, const uint64_t* values, int count);
};

using Handler = int (*)(Call&);

struct RequestEntry {
    uint32_t number;
    const char* name;
    NodeKind kind;
    Handler handler;
};

// The tables of the request families, ended by an entry with a null name.
extern const RequestEntry kVq3310Requests[];
extern const RequestEntry kVq3350Requests[];
extern const RequestEntry kQuelbarRequests[];
extern const RequestEntry kVideoRequests[];

}  // namespace boardsim
