// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_HOST_H
#define TARQUELL_HOST_H

namespace tarquell {

// What the interpreter hosting the probes tells them. The defaults fit a
// plain single-threaded process, which is what the probes see outside PHP.
struct Host {
    // Where a relative scratch path is resolved: a thread-safe PHP keeps a
    // working directory per thread that the process's own does not follow.
    // Null or empty: the process's working directory.
    const char* working_dir = nullptr;
    // Held while the environment is read (the tool lookup, the spawn), so
    // that putenv() in another thread cannot change it underneath.
    void (*lock_environment)() = nullptr;
    void (*unlock_environment)() = nullptr;
    // Asked, when set, before a scratch file is made: may a file be created
    // in this directory? The path is that of the directory handle that was
    // opened (see directory_path), so what is judged is where the file
    // would really go. Only where the directory cannot be opened (and
    // nothing is created anyway) is it the scratch path as given. The host
    // may report its refusal (PHP's open_basedir warning).
    bool (*allows_path)(const char* path, void* context) = nullptr;
    void* context = nullptr;
};

// Holds the host's environment lock for one scope.
class EnvironmentLock {
public:
    explicit EnvironmentLock(const Host& host) : host_(host) {
        if (host_.lock_environment != nullptr) {
            host_.lock_environment();
        }
    }
    ~EnvironmentLock() {
        if (host_.unlock_environment != nullptr) {
            host_.unlock_environment();
        }
    }
    EnvironmentLock(const EnvironmentLock&) = delete;
    EnvironmentLock& operator=(const EnvironmentLock&) = delete;

private:
    const Host& host_;
};

}  // namespace tarquell

#endif
