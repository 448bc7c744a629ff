/*
 * Takes plug-ins from dlopen to dlclose and passes the functions they register to the Lua side.
 * Registration may come from any thread, so records wait in a locked list until the Lua thread
 * collects them with takeRegistrations. The calls go load, startMains, waitForMains, shutdown,
 * unload. A joinable mainThread marks a main not yet joined, and the later steps decide by it.
 */
#include "plugins.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::mutex gRegistrationLock;
std::vector<const LuaShellFunctionRecord*> gRegistrations;

}  // namespace

// The host's side of the plug-in interface, exported from the executable.
extern "C" {

int lua_ready = 0;

int LuaShellRegisterGlobalFunction(const LuaShellFunctionRecord* record) {
    if (!record || !record->name || !record->handler) return -1;
    std::lock_guard<std::mutex> guard(gRegistrationLock);
    // Only the pointer is queued, so the record must outlive this call.
    gRegistrations.push_back(record);
    return 0;
}

}  // extern "C"

namespace vidshell {

std::vector<const LuaShellFunctionRecord*> takeRegistrations() {
    std::lock_guard<std::mutex> guard(gRegistrationLock);
    std::vector<const LuaShellFunctionRecord*> taken;
    // The swap empties the shared list, so each queued entry is handed out once.
    taken.swap(gRegistrations);
    return taken;
}

// Held by pointer: the main's thread keeps this address, and a mutex cannot be moved. lock guards
// mainReturned.
struct Plugins::Plugin {
    std::string path;
    void* handle = nullptr;
    LuaShellPluginMain main = nullptr;
    LuaShellPluginShutdown shutdown = nullptr;
    std::thread mainThread;
    std::mutex lock;
    std::condition_variable done;
    bool mainReturned = false;
    bool shutDown = false;
};

Plugins::~Plugins() {
    unload();
}

bool Plugins::load(const std::string& path) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call. RTLD_LOCAL lets
    // several plug-ins export the same entry names.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vidshell: cannot load plug-in %s: %s\n", path.c_str(), ::dlerror());
        return false;
    }
    auto* plugin = new Plugin;
    plugin->path = path;
    plugin->handle = handle;
    plugin->main = reinterpret_cast<LuaShellPluginMain>(::dlsym(handle, "__plugin_main"));
    plugin->shutdown =
        reinterpret_cast<LuaShellPluginShutdown>(::dlsym(handle, "__plugin_shutdown"));
    // Not a failure: the plug-in stays loaded, and startMains skips it.
    if (!plugin->main) std::fprintf(stderr, "vidshell: %s has no __plugin_main\n", path.c_str());
    plugins_.push_back(plugin);
    return true;
}

void Plugins::startMains() {
    for (Plugin* plugin : plugins_) {
        if (!plugin->main || plugin->mainThread.joinable()) continue;
        plugin->mainThread = std::thread([plugin] {
            plugin->main();
            std::lock_guard<std::mutex> guard(plugin->lock);
            plugin->mainReturned = true;
            plugin->done.notify_all();
        });
    }
}

void Plugins::waitForMains() {
    // One deadline for all: three slow plug-ins together take about 5 seconds, not 15.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (Plugin* plugin : plugins_) {
        if (!plugin->mainThread.joinable()) continue;
        std::unique_lock<std::mutex> guard(plugin->lock);
        if (!plugin->done.wait_until(guard, deadline, [plugin] { return plugin->mainReturned; }))
            std::fprintf(stderr, "vidshell: %s is still starting\n", plugin->path.c_str());
    }
}

void Plugins::shutdown() {
    // Last loaded, first shut down.
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
        Plugin* plugin = *it;
        // unload calls shutdown again, so the flag keeps the entry point from running twice.
        if (plugin->shutdown && !plugin->shutDown) plugin->shutdown();
        plugin->shutDown = true;
        if (plugin->mainThread.joinable()) {
            std::unique_lock<std::mutex> guard(plugin->lock);
            // The limit is per plug-in. On timeout the thread stays joinable, which tells unload
            // to leave the library mapped.
            if (plugin->done.wait_for(guard, std::chrono::seconds(5),
                                      [plugin] { return plugin->mainReturned; })) {
                guard.unlock();
                plugin->mainThread.join();
            }
        }
    }
}

void Plugins::unload() {
    shutdown();
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
        Plugin* plugin = *it;
        if (plugin->mainThread.joinable()) {
            // Its main still runs: the code and this record must stay.
            std::fprintf(stderr, "vidshell: %s did not finish, left loaded\n",
                         plugin->path.c_str());
            plugin->mainThread.detach();
            continue;
        }
        ::dlclose(plugin->handle);
        delete plugin;
    }
    // Makes a second unload, such as the destructor's, do nothing.
    plugins_.clear();
}

}  // namespace vidshell
