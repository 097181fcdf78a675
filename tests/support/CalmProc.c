/* Preloaded into a program a test starts (LD_PRELOAD), so that its CPU and RAM meter reads a
 * calm machine, whatever the load of the one running the test: opening /proc/stat,
 * /proc/meminfo or /proc/self/statm gives figures of a machine at 1 % CPU and 20 % memory and a
 * process of 100 MB. Everything else opens as usual. The in-process tests use CalmLoad.h.
 * With MIREO_CALM_PROC_LOG set, each read of the CPU figures (one a meter sample) adds a line
 * to that file, so a test can count the samples its checks span. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* A file with the calm figures for path, or -2 when path is not one of them. */
static int CalmFile(const char* path)
{
    char text[256];
    int n;
    if (!path)
        return -2;
    if (strcmp(path, "/proc/stat") == 0) {
        /* Clock ticks (100 a second) since some start: one in a hundred busy. */
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const unsigned long long ticks = (unsigned long long)ts.tv_sec * 100ULL + (unsigned long long)ts.tv_nsec / 10000000ULL;
        const unsigned long long busy = ticks / 100;
        n = snprintf(text, sizeof text, "cpu  %llu 0 0 %llu 0 0 0 0 0 0\n", busy, ticks - busy);
        const char* log = getenv("MIREO_CALM_PROC_LOG");
        if (log && *log) {
            /* Not through open(): that is this library's own. */
            const int out = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (out >= 0) {
                if (write(out, "sample\n", 7) != 7) {
                }
                close(out);
            }
        }
    } else if (strcmp(path, "/proc/meminfo") == 0) {
        n = snprintf(text, sizeof text, "MemTotal:        8000000 kB\nMemFree:         6400000 kB\nMemAvailable:    6400000 kB\n");
    } else if (strcmp(path, "/proc/self/statm") == 0) {
        n = snprintf(text, sizeof text, "51200 %ld 1000 100 0 20000 0\n", 100L * 1024 * 1024 / sysconf(_SC_PAGESIZE));
    } else {
        return -2;
    }
    const int fd = memfd_create("calmproc", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (write(fd, text, (size_t)n) != n || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

/* The open calls below share one body: the calm file for a calm path, else the next definition
 * of the same call, with the mode argument passed on when the flags say there is one. */
#define CALM_BODY(name, FnType, ...)                                     \
    const int fd = CalmFile(path);                                       \
    if (fd != -2)                                                        \
        return fd;                                                       \
    mode_t mode = 0;                                                     \
    if (flags & (O_CREAT | O_TMPFILE)) {                                 \
        va_list ap;                                                      \
        va_start(ap, flags);                                             \
        mode = (mode_t)va_arg(ap, int);                                  \
        va_end(ap);                                                      \
    }                                                                    \
    static FnType next;                                                  \
    if (!next)                                                           \
        next = (FnType)dlsym(RTLD_NEXT, #name);                          \
    return next(__VA_ARGS__, mode);

#define CALM_OPEN(name)                                                  \
    int name(const char* path, int flags, ...) { CALM_BODY(name, OpenFn, path, flags) }

#define CALM_OPENAT(name)                                                \
    int name(int dir, const char* path, int flags, ...) { CALM_BODY(name, OpenAtFn, dir, path, flags) }

CALM_OPEN(open)
CALM_OPEN(open64)
CALM_OPENAT(openat)
CALM_OPENAT(openat64)
