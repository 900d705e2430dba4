// SPDX-License-Identifier: BSD-3-Clause
#include "tool_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "environment_snapshot.h"

namespace tarquell {
namespace {

// Resolves a tool name to a full path by trying it under each absolute directory of a
// colon-separated list, the host's PATH before the fallback. The first match wins and nothing is
// cached.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    // The regular-file test is needed because X_OK also succeeds on searchable directories.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string search(std::string_view name, std::string_view list) {
    while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        // An empty or relative entry names the working directory, which
        // under php-fpm is the script's: root never runs a program from it.
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            candidate.append("/").append(name);
            if (is_executable_file(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        // For "/a:/b" colon is 2, so three characters go and "/b" remains, which the next pass
        // takes whole.
        list.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string find_tool_in(const char* name, const char* path_env, const char* fallback) {
    std::string found;
    // A string_view cannot be built from null, so an unset PATH must skip this search.
    if (path_env != nullptr) {
        found = search(name, path_env);
    }
    return found.empty() ? search(name, fallback) : found;
}

std::string find_tool(const char* name, const Host& host) {
    return find_tool_in(name, environment_value(host.environment, "PATH"), default_search_path);
}

}  // namespace tarquell
