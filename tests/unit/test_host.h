// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_TEST_HOST_H
#define TARQUELL_TEST_HOST_H

#include <unistd.h>

#include "environment_snapshot.h"
#include "host.h"

// A host that hands the probes this process's environment as the test has
// set it so far (setenv), as PHP hands in the one it had at startup.
struct CurrentEnvironmentHost {
    tarquell::EnvironmentSnapshot environment{environ};
    tarquell::Host host;
    CurrentEnvironmentHost() { host.environment = environment.entries(); }
};

#endif
