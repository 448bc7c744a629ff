// Where the state lives between requests: the file named by BOARDSIM_STATE
// (shared by every process, under an exclusive file lock, re-read on every
// request), or this process's memory when the variable is unset.
#pragma once

#include <functional>
#include <string>

#include "log.h"
#include "state.h"

namespace boardsim {

// A fresh state: the defaults, with the board named by BOARDSIM_BOARD.
State initialState();

// Runs `change` on the current state with the lock held and stores the state
// again when it returns true. False with a message when the state file cannot
// be opened, read, parsed or written.
bool withState(const std::function<bool(State&)>& change, std::string& error);

// Same, on an explicit state file path (the control tool's entry).
bool withStateFile(const std::string& path, const std::function<bool(State&)>& change,
                   std::string& error);

// Replaces the state file's content with `state`, whatever it held before.
bool replaceStateFile(const std::string& path, const State& state, std::string& error);

}  // namespace boardsim
