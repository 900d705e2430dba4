// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_TOOL_LOOKUP_H
#define TARQUELL_TOOL_LOOKUP_H

#include <string>

#include "host.h"

namespace tarquell {

// What /bin/sh searches when PATH is unset. php-fpm's default pool clears
// the environment and root's cron sets PATH=/usr/bin:/bin, and neither names
// the sbin directories the firmware-table tool lives in.
constexpr char default_search_path[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The path of the executable regular file `name` in the first absolute
// entry of the host environment's PATH (never the process's own, which a
// script can change) that holds one, or else on default_search_path; empty when
// it is on neither. Empty and relative entries (".", "bin", "::"), which
// execvp would resolve against the working directory, are skipped.
std::string find_tool(const char* name, const Host& host);

// The same search over the given lists; path_env null means PATH is unset.
std::string find_tool_in(const char* name, const char* path_env, const char* fallback);

}  // namespace tarquell

#endif
