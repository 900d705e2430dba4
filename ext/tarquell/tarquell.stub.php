<?php

/**
 * SPDX-License-Identifier: BSD-3-Clause
 *
 * @generate-legacy-arginfo
 */

function confirm_tarquell_compiled(string $arg): string {}

function tq_get_cpu_id(mixed ...$ignored): array {}

function tq_get_mac_addr(mixed ...$ignored): array {}

function tq_get_harddrive_id(mixed ...$ignored): array {}

function tq_get_board_id(string $dir): array {}
