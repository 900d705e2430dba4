/* SPDX-License-Identifier: BSD-3-Clause */
/* The floors the module's calls are measured against, in one process:
 *   floor cpuid N          CPUID leaf 1 alone
 *   floor ioctl N          socket + SIOCGIFHWADDR on eth0 + close
 *   floor spawn N PROGRAM  posix_spawn of PROGRAM with its output on /dev/null, and wait
 *   floor scratch N NAME   posix_spawnp of NAME (looked up on PATH) with its output on a
 *                          fresh file in /tmp that is read and deleted: what the serial
 *                          path must do at the least
 * Prints nanoseconds per operation. */
#include <cpuid.h>
#include <fcntl.h>
#include <net/if.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

static volatile unsigned sink;

static void cpuid_once(void) {
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    sink = a ^ d;
}

static void ioctl_once(void) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    sink = ioctl(s, SIOCGIFHWADDR, &ifr);
    close(s);
}

static const char *program;
static posix_spawn_file_actions_t actions;

static void spawn_once(void) {
    char *argv[] = {(char *)program, "-s", "system-serial-number", NULL};
    pid_t pid;
    int status;
    if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0) {
        perror("posix_spawn");
        exit(1);
    }
    while (waitpid(pid, &status, 0) < 0) {
    }
}

static void scratch_once(void) {
    static const char path[] = "/tmp/floor_scratch.txt";
    char *argv[] = {(char *)program, "-s", "system-serial-number", NULL};
    char buf[4096];
    posix_spawn_file_actions_t file_actions;
    pid_t pid;
    int status;
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        perror(path);
        exit(1);
    }
    posix_spawn_file_actions_init(&file_actions);
    posix_spawn_file_actions_adddup2(&file_actions, fd, 1);
    if (posix_spawnp(&pid, program, &file_actions, NULL, argv, environ) != 0) {
        perror("posix_spawnp");
        exit(1);
    }
    while (waitpid(pid, &status, 0) < 0) {
    }
    sink = (unsigned)pread(fd, buf, sizeof buf, 0);
    unlink(path);
    close(fd);
    posix_spawn_file_actions_destroy(&file_actions);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: floor cpuid|ioctl|spawn N [PROGRAM]\n");
        return 2;
    }
    long n = atol(argv[2]);
    void (*op)(void) = NULL;
    if (strcmp(argv[1], "cpuid") == 0) op = cpuid_once;
    if (strcmp(argv[1], "ioctl") == 0) op = ioctl_once;
    if (strcmp(argv[1], "spawn") == 0 && argc > 3) {
        program = argv[3];
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        op = spawn_once;
    }
    if (strcmp(argv[1], "scratch") == 0 && argc > 3) {
        program = argv[3];
        op = scratch_once;
    }
    if (op == NULL) return 2;
    for (long i = 0; i < n / 10 + 1; i++) op(); /* warm up */
    double start = now_ns();
    for (long i = 0; i < n; i++) op();
    printf("%.1f\n", (now_ns() - start) / n);
    return 0;
}
