// The state file is written by tests, the control tool and people: whatever it
// holds, parsing must not crash, and a state that parses must come back the
// same through its text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    boardsim::State state;
    std::string error;
    if (!boardsim::parseState(text, state, error)) return 0;
    const std::string once = boardsim::serializeState(state);
    boardsim::State again;
    if (!boardsim::parseState(once, again, error) || boardsim::serializeState(again) != once)
        std::abort();
    return 0;
}
