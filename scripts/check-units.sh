#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# systemd-analyze verify of the example's unit and timer. It needs a
# manager it can start itself, which this host gives and the test chroots do
# not, so it runs here, among the static checks. systemd-analyze reports what
# it cannot parse as a warning with status 0: anything it says fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages systemd
units=("$ROOT/examples/tarquell-identifiers.service" "$ROOT/examples/tarquell-identifiers.timer")
status=0
said=$(systemd-analyze verify "${units[@]}" 2>&1) || status=$?
if [ $status -ne 0 ] || [ -n "$said" ]; then
    echo "check-units: systemd-analyze verify: status $status: $said" >&2
    exit 1
fi
echo "check-units: ${#units[@]} units verified, nothing said"
