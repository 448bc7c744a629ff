#pragma once

#include "luashell-plugin.h"

// The seven Lua functions in the order they are registered.
constexpr int kVidToolsFunctionCount = 7;
extern const LuaShellFunctionRecord kVidToolsFunctions[kVidToolsFunctionCount];
