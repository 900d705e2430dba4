// SPDX-License-Identifier: BSD-3-Clause
// tq_get_harddrive_id reports no drive identifiers, so there is no probe here:
// the binding returns an empty array without touching the machine.
