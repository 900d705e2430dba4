/* SPDX-License-Identifier: BSD-3-Clause */
/* A compiled stand-in for the firmware-table tool: prints one serial line,
 * so that spawning it costs what spawning any small program costs. */
#include <stdio.h>

int main(void) {
    fputs("BENCH-SERIAL-0001\n", stdout);
    return 0;
}
