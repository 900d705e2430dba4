// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_FAULT_SHIM_H
#define TARQUELL_FAULT_SHIM_H

// Control of the C library wrappers in fault_shim.c. While armed they count
// every call of a wrapped function and make the nth call of one of them fail
// with a chosen error, as the kernel or the C library would report it.
//
// Two ways to scope the counting to the probes' own calls:
// - linked into a test program: between tq_fault_arm() and tq_fault_disarm(),
//   around nothing but one probe call;
// - preloaded into another program (LD_PRELOAD): armed from its start by
//   TQ_FAULT_SCOPE=NAME, counting only calls made from code in the shared
//   object whose file is called NAME (tarquell.so); TQ_FAULT_FAIL=FUNC:N:ERRNO
//   names the failing call and TQ_FAULT_LOG a file that gets one line per
//   counted call (see fault_shim.c).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// function null: count only. error is an errno value.
void tq_fault_arm(const char* function, int nth, int error);
void tq_fault_disarm(void);
// While error is not 0, every O_TMPFILE open the probes make fails with it:
// EOPNOTSUPP as a file system that cannot make unnamed files answers, EISDIR
// or EINVAL as kernels before 3.11 do (TQ_FAULT_NO_TMPFILE=ERRNO-NAME when
// preloaded), so that their named fallback is what runs.
void tq_fault_no_tmpfile(int error);
// While on, statfs and fstatfs, for the probes, report a file system with
// almost no free blocks, so that the room for the answer is reserved before
// the tool runs (in-process only).
void tq_fault_low_room(int on);
// While on, every pidfd_open the probes make is refused with ENOSYS, as on a
// kernel before 5.3, without being counted as a call (in-process only).
void tq_fault_no_pidfd(int on);
// While set, fstat of a regular file, for the probes, reports an owner
// uid_delta above the real one and mode_bits added to its mode, as a file
// system that maps owners or modes shows a file the process just made.
void tq_fault_foreign_files(unsigned uid_delta, unsigned mode_bits);
// Once set, right after the probes' next exclusive create of a name succeeds,
// another file holding bytes is renamed over that name, as a process racing
// for the directory would (in-process only).
void tq_fault_replace_created(const char* bytes);

// What the last armed stretch saw: the functions called, in order.
size_t tq_fault_calls(void);
const char* tq_fault_call(size_t i);
// Whether the planned failure happened; how many closes found nothing to close.
int tq_fault_injected(void);
int tq_fault_bad_closes(void);

// The errors every call is failed with, by name and value.
size_t tq_fault_errors(void);
const char* tq_fault_error_name(size_t i);
int tq_fault_error_value(size_t i);
// Whether the wrapped function can report the error at all (EAGAIN and
// ESRCH depend on the function); and whether the probe must still give the
// right answer after it: an interrupted call that correct code repeats, or
// a limit set on a child that has already ended.
int tq_fault_applies(const char* function, int error);
int tq_fault_must_survive(const char* function, int error);

#ifdef __cplusplus
}
#endif

#endif
