// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_GETBOARD_H
#define TARQUELL_GETBOARD_H

#include <string>

#include "host.h"

// The first line that "dmidecode -s system-serial-number" prints, read through
// a scratch file under dir (dir is a prefix: "/tmp/" gives
// /tmp/dmidecode_result.txt). Runs only for real user id 0; empty otherwise.
// Writes the trace "dmidecode:<scratch path>" to the C standard output stream.
std::string getboardserial(const char* dir);
std::string getboardserial(const char* dir, const tarquell::Host& host);

#endif
