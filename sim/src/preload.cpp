/*
 * Stands in for libc's open, fopen, close, ioctl, exec and spawn calls in a process that preloads
 * the library. Opening a board path goes through openBoardPath, which takes the outcome from the
 * simulated state and returns a real descriptor; those for device nodes are recorded in fdtable.
 * Later, close and ioctl ask liveNode whether their descriptor still stands for a node, and ioctl
 * passes the request to handleRequest under withState. The exec and spawn wrappers just swap the
 * player's path.
 */
#undef _FORTIFY_SOURCE  // this file defines the functions that fortify wraps
// The LD_PRELOAD entry points. Each one looks at the path or descriptor,
// hands the board's to the simulator and everything else to the next
// definition (libc, or a sanitizer runtime in front of it).
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fdtable.h"
#include "node.h"
#include "requests.h"
#include "store.h"

extern char** environ;

namespace {

using namespace boardsim;

// RTLD_NEXT searches the libraries after this one. An ordinary lookup could find the wrapper
// itself, which would then call itself without end.
template <typename F>
F nextSymbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// NEXT(open) declares a static next_open with the type of ::open, so the lookup runs once, at the
// first call that gets that far.
#define NEXT(fn) static const auto next_##fn = nextSymbol<decltype(&::fn)>(#fn)

constexpr const char* kPlayerProgram = "/usr/bin/mplayer";
// Filled in by prepareExec and only read after that.
char gDefaultPlayer[PATH_MAX];

using ExecveFn = int (*)(const char*, char* const[], char* const[]);
using ExecvFn = int (*)(const char*, char* const[]);
using SpawnFn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                        const posix_spawnattr_t*, char* const[], char* const[]);

// The exec calls run in fork and vfork children, where dlsym (loader lock,
// heap) is best avoided: they are looked up at load time.
ExecveFn gNextExecve, gNextExecvpe;
ExecvFn gNextExecv, gNextExecvp;
SpawnFn gNextSpawn, gNextSpawnp;

template <typename F>
F resolved(F& slot, const char* name) {
    // The slot is normally filled by prepareExec; the lookup here serves an exec made before that
    // constructor has run, such as one from another library's constructor.
    if (!slot) slot = nextSymbol<F>(name);
    return slot;
}

// The stand-in player lives next to this library (found at load time for the
// same reason, and made absolute in case the library was named relatively).
__attribute__((constructor)) void prepareExec() {
    resolved(gNextExecve, "execve");
    resolved(gNextExecvpe, "execvpe");
    resolved(gNextExecv, "execv");
    resolved(gNextExecvp, "execvp");
    resolved(gNextSpawn, "posix_spawn");
    resolved(gNextSpawnp, "posix_spawnp");

    // dladdr on an address inside this library yields the file name it was loaded under.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&prepareExec), &info) == 0 || !info.dli_fname) return;
    char library[PATH_MAX];
    if (!realpath(info.dli_fname, library)) return;
    const char* slash = std::strrchr(library, '/');
    // The precision cuts the path before its last slash: /a/lib.so gives /a/boardsim-player.
    std::snprintf(gDefaultPlayer, sizeof gDefaultPlayer, "%.*s/boardsim-player",
                  static_cast<int>(slash ? slash - library : 0), library);
}

// The program that runs instead of the player, or null when `path` is not the player.
const char* playerRedirect(const char* path) {
    // The whole path must match, so a bare program name given to execvp for a PATH search is
    // passed on unchanged.
    if (!path || std::strcmp(path, kPlayerProgram) != 0) return nullptr;
    const char* chosen = std::getenv("BOARDSIM_PLAYER");
    const char* target = chosen && *chosen ? chosen : gDefaultPlayer;
    // The stack buffer and the const char* overload of appendLog keep the heap out of this
    // function, which may run in a vfork child that shares its parent's memory.
    char line[PATH_MAX + 64];
    std::snprintf(line, sizeof line, "exec %s -> %s", kPlayerProgram, target);
    appendLog(line);
    return target;
}

// The device a node descriptor really is (/dev/null), recorded at its first open.
std::atomic<dev_t> gNullDevice{0};

// The node behind a descriptor, if the descriptor still is the one opened for
// it. A node closed behind our back (fclose, which calls no close we see, or
// dup2 onto it) leaves a stale entry; the number may by now belong to a
// socket or pipe, which must go to the kernel.
std::optional<Node> liveNode(int fd) {
    // The table is asked first, so a descriptor that was never a node costs one atomic load and no
    // system call.
    const auto node = fdtable::lookup(fd);
    if (!node) return node;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != gNullDevice.load()) {
        fdtable::forget(fd);
        return std::nullopt;
    }
    return node;
}

int failWith(int err) {
    errno = err;
    return -1;
}

// Opens a board path: a memory file for the sound card list, /dev/null standing
// in for a device node.
int openBoardPath(const Node& node, int flags) {
    Outcome out;
    std::string cards;
    std::string error;
    // The outcome and the card list are taken in one callback, so both describe the same State.
    const bool loaded = withState(
        [&](State& s) {
            out = openOutcome(s, node);
            if (out.result == 0 && node.kind == NodeKind::AsoundCards)
                cards = asoundCardsText(s).value_or("");
            // The callback's result says whether it changed the state, as in ioctl; an open
            // changes nothing.
            return false;
        },
        error);
    if (!loaded) {
        appendLog(nodePath(node) + " open state-error " + error);
        return failWith(EIO);
    }
    // Logging comes before failWith, because the system calls inside appendLog can change errno.
    appendLog(out.log);
    if (out.result < 0) return failWith(out.err);

    // Close-on-exec is the one caller flag that is carried over; the descriptor is readable and
    // writable whatever access was asked for.
    const bool cloexec = flags & O_CLOEXEC;
    // The list is a plain readable file and gets no fdtable entry, so reads, close and ioctl on it
    // are left to libc and the kernel.
    if (node.kind == NodeKind::AsoundCards) {
        const int fd = memfd_create("asound-cards", cloexec ? MFD_CLOEXEC : 0);
        if (fd < 0) return -1;
        // Writing leaves the offset at the end of the text; without the seek back to 0 the
        // caller's first read would return nothing.
        if (write(fd, cards.data(), cards.size()) != static_cast<ssize_t>(cards.size()) ||
            lseek(fd, 0, SEEK_SET) != 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            close(fd);
            return failWith(err ? err : EIO);
        }
        return fd;
    }
    NEXT(open);
    const int fd = next_open("/dev/null", O_RDWR | (cloexec ? O_CLOEXEC : 0));
    if (fd < 0) return -1;
    struct stat st;
    // Stored before remember, so that no other thread can find the entry while liveNode still
    // lacks a device number to compare with.
    if (fstat(fd, &st) == 0) gNullDevice.store(st.st_rdev);
    // Descriptor numbers beyond the table are refused as if the process had run out of them. The
    // descriptor just opened must be closed here, since the caller never learns of it.
    if (!fdtable::remember(fd, node)) {
        NEXT(close);
        next_close(fd);
        return failWith(EMFILE);
    }
    return fd;
}

// The caller passes a mode only when the flags can create a file; reading it at other times would
// fetch an argument that is not there. The 0 returned then is ignored by libc.
mode_t modeArg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

// "r+e" gives O_RDWR | O_CLOEXEC. Creation and truncation flags are left out, as openBoardPath
// looks at nothing but the close-on-exec bit.
int modeFlags(const char* mode) {
    int flags = std::strchr(mode, '+') ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (std::strchr(mode, 'e')) flags |= O_CLOEXEC;
    return flags;
}

}  // namespace

extern "C" {

// A null path is not a board path to parseBoardPath, so it reaches libc, which reports the error.
__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(open);
    return next_open(path, flags, mode);
}

// Programs built for 64-bit file offsets may be bound to the names ending in 64, so these need
// wrappers too, or their opens would miss the simulator.
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(open64);
    return next_open64(path, flags, mode);
}

// dirfd plays no part for a board path: the recognised paths are absolute, and openat ignores
// dirfd for those. A relative path never matches and goes on with its dirfd.
__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(openat);
    return next_openat(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(openat64);
    return next_openat64(dirfd, path, flags, mode);
}

// glibc's checked variants, used by programs built with _FORTIFY_SOURCE.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);

// The checked variants have no mode argument. libc's check that the flags do not need one still
// runs for the paths handed on.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(__open_2);
    return next___open_2(path, flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(__open64_2);
    return next___open64_2(path, flags);
}

__attribute__((visibility("default"))) int __openat_2(int dirfd, const char* path, int flags) {
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(__openat_2);
    return next___openat_2(dirfd, path, flags);
}

__attribute__((visibility("default"))) int __openat64_2(int dirfd, const char* path, int flags) {
    if (auto node = parseBoardPath(path)) return openBoardPath(*node, flags);
    NEXT(__openat64_2);
    return next___openat64_2(dirfd, path, flags);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    if (auto node = parseBoardPath(path)) {
        // On success fdopen takes over the descriptor, so the stream owns it; on a failed open the
        // caller gets null, with errno as openBoardPath set it.
        const int fd = openBoardPath(*node, modeFlags(mode));
        return fd < 0 ? nullptr : fdopen(fd, mode);
    }
    NEXT(fopen);
    return next_fopen(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    if (auto node = parseBoardPath(path)) {
        const int fd = openBoardPath(*node, modeFlags(mode));
        return fd < 0 ? nullptr : fdopen(fd, mode);
    }
    NEXT(fopen64);
    return next_fopen64(path, mode);
}

__attribute__((visibility("default"))) int close(int fd) {
    if (auto node = liveNode(fd)) {
        // The entry goes before the real close. Once the kernel frees the number, another thread's
        // open may get it and record a new node, which a later forget would erase.
        fdtable::forget(fd);
        appendLog(closeOutcome(*node).log);
    }
    NEXT(close);
    return next_close(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    // Read as a pointer whatever the request is: libc gets the same value back, and handlers can
    // recover an integer with argValue.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const auto node = liveNode(fd);
    if (!node) {
        NEXT(ioctl);
        return next_ioctl(fd, request, arg);
    }
    Outcome out;
    std::string error;
    if (!withState(
            [&](State& s) {
                out = handleRequest(s, *node, request, arg);
                return out.changed;
            },
            error)) {
        appendLog(nodePath(*node) + " ioctl state-error " + error);
        return failWith(EIO);
    }
    appendLog(out.log);
    // Set after logging, which may itself change errno. Results other than -1 reach the caller as
    // they are.
    if (out.result == -1) errno = out.err;
    return out.result;
}

// A redirect changes the program file alone; argv, with its argv[0], and envp stay the caller's.
__attribute__((visibility("default"))) int execve(const char* path, char* const argv[],
                                                  char* const envp[]) {
    const char* target = playerRedirect(path);
    return resolved(gNextExecve, "execve")(target ? target : path, argv, envp);
}

__attribute__((visibility("default"))) int execv(const char* path, char* const argv[]) {
    const char* target = playerRedirect(path);
    return resolved(gNextExecv, "execv")(target ? target : path, argv);
}

// The replacement follows execvp's own rules: with a slash it is run as it stands, without one it
// is searched for in PATH.
__attribute__((visibility("default"))) int execvp(const char* file, char* const argv[]) {
    const char* target = playerRedirect(file);
    return resolved(gNextExecvp, "execvp")(target ? target : file, argv);
}

__attribute__((visibility("default"))) int execvpe(const char* file, char* const argv[],
                                                   char* const envp[]) {
    const char* target = playerRedirect(file);
    return resolved(gNextExecvpe, "execvpe")(target ? target : file, argv, envp);
}

__attribute__((visibility("default"))) int posix_spawn(pid_t* pid, const char* path,
                                                       const posix_spawn_file_actions_t* actions,
                                                       const posix_spawnattr_t* attr,
                                                       char* const argv[], char* const envp[]) {
    // The swap and its log line happen in the parent, before the child exists.
    const char* target = playerRedirect(path);
    return resolved(gNextSpawn, "posix_spawn")(pid, target ? target : path, actions, attr, argv,
                                               envp);
}

__attribute__((visibility("default"))) int posix_spawnp(pid_t* pid, const char* file,
                                                        const posix_spawn_file_actions_t* actions,
                                                        const posix_spawnattr_t* attr,
                                                        char* const argv[], char* const envp[]) {
    const char* target = playerRedirect(file);
    return resolved(gNextSpawnp, "posix_spawnp")(pid, target ? target : file, actions, attr, argv,
                                                 envp);
}

}  // extern "C"
