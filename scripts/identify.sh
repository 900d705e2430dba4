#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The main job: install what is missing, build tarquell.so, load it into
# php-cli and show this machine's identifiers and the module's information.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

need_packages "${BUILD_PACKAGES[@]}" dmidecode
so=$(build_host_extension)
echo "built $so"
php -n -d extension="$so" "$ROOT/examples/identifiers.php"
php -n -d extension="$so" --ri tarquell
