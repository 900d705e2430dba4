// SPDX-License-Identifier: BSD-3-Clause
#include "environment_snapshot.h"

#include <cstring>

namespace tarquell {

// Both constructors fill entries_ before index() collects pointers into those strings, so entries_
// must not change afterwards; the lookup scans a null-terminated list of the same form and returns
// a pointer into it, not a copy.
EnvironmentSnapshot::EnvironmentSnapshot(const char* const* env) {
    for (; env != nullptr && *env != nullptr; ++env) {
        entries_.emplace_back(*env);
    }
    index();
}

EnvironmentSnapshot::EnvironmentSnapshot(std::vector<std::string> entries) : entries_(std::move(entries)) {
    index();
}

void EnvironmentSnapshot::index() {
    pointers_.reserve(entries_.size() + 1);
    for (const std::string& entry : entries_) {
        pointers_.push_back(entry.c_str());
    }
    pointers_.push_back(nullptr);
}

const char* environment_value(const char* const* env, const char* name) {
    const std::size_t len = std::strlen(name);
    for (; env != nullptr && *env != nullptr; ++env) {
        // A matching prefix keeps index len inside the string; requiring '=' there stops PATH from
        // matching PATHEXT=x.
        if (std::strncmp(*env, name, len) == 0 && (*env)[len] == '=') {
            return *env + len + 1;
        }
    }
    return nullptr;
}

}  // namespace tarquell
