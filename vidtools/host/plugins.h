// Loading plug-ins, running their main entry on a thread of its own, taking
// their function registrations, and shutting them down before unloading.
#pragma once

#include <string>
#include <vector>

#include "luashell-plugin.h"

namespace vidshell {

class Plugins {
public:
    Plugins() = default;
    ~Plugins();
    Plugins(const Plugins&) = delete;
    Plugins& operator=(const Plugins&) = delete;

    // dlopen; prints the loader's error and returns false on failure.
    bool load(const std::string& path);

    // Starts every plug-in's __plugin_main on its own thread.
    void startMains();

    // Waits (up to a few seconds) for the mains to return, by which time a
    // plug-in has registered its functions.
    void waitForMains();

    // Calls each __plugin_shutdown (once) and waits for the mains.
    void shutdown();

    // Shuts down what is not yet, then unloads every plug-in whose main has
    // returned.
    void unload();

private:
    struct Plugin;
    std::vector<Plugin*> plugins_;
};

// Records registered so far and not yet taken (any thread may register).
std::vector<const LuaShellFunctionRecord*> takeRegistrations();

}  // namespace vidshell
