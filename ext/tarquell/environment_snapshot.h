// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_ENVIRONMENT_SNAPSHOT_H
#define TARQUELL_ENVIRONMENT_SNAPSHOT_H

#include <string>
#include <vector>

namespace tarquell {

// A private copy of an environment ("NAME=value" entries), taken once: what
// changes in the process's environment afterwards does not reach it.
class EnvironmentSnapshot {
public:
    // Copies a null-terminated list such as environ; null copies nothing.
    explicit EnvironmentSnapshot(const char* const* env);
    explicit EnvironmentSnapshot(std::vector<std::string> entries);
    EnvironmentSnapshot(const EnvironmentSnapshot&) = delete;
    EnvironmentSnapshot& operator=(const EnvironmentSnapshot&) = delete;

    // The copy as a null-terminated list, valid while this object lives.
    const char* const* entries() const { return pointers_.data(); }

private:
    void index();

    std::vector<std::string> entries_;
    std::vector<const char*> pointers_;
};

// The value of name in env (a null-terminated list, or null for none), or
// null when it is not set.
const char* environment_value(const char* const* env, const char* name);

}  // namespace tarquell

#endif
