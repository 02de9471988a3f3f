// The Linux plug-in library links against this system's glibc (2.36 on
// Debian 12), but players run games on older and newer distributions
// alike: a library that names a glibc symbol of a version the player's glibc
// lacks does not load at all ("version `GLIBC_2.34' not found"). So every
// symbol the library takes from glibc is kept to a version from glibc 2.17
// or before (2012: CentOS 7, Ubuntu 14.04 and everything since):
//
// - Symbols that newer glibc versions give a new version of (the pthread
//   functions moved into libc in 2.34, dladdr, powf's 2.27 rewrite) are
//   called through wrappers (the link's --wrap, cmake/plugin_library.cmake)
//   bound to their old version, which every glibc since still provides.
// - fstat and lstat became symbols of their own in 2.33; before, the headers
//   turned them into calls of __fxstat and __lxstat, which newer glibc keep.
// - What the C++ runtime linked in takes from glibc only when built against
//   a newer one gets a definition here: __libc_single_threaded (2.32; 0
//   tells the runtime to always use atomic reference counts) and the entropy
//   calls of std::random_device (2.25, 2.36), through the kernel's getrandom.
//
// The libraries that held these functions before 2.34 (libpthread.so.0,
// libdl.so.2, still there as empty libraries since) are named as needed.
// tests/engine_library checks the versions the built library names.
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define PGFX_GLIBC_BASE "GLIBC_2.2.5"
#define PGFX_GLIBC_PTHREAD_CREATE "GLIBC_2.2.5"
#define PGFX_STAT_VERSION 1  // _STAT_VER_LINUX
#elif defined(__i386__)
#define PGFX_GLIBC_BASE "GLIBC_2.0"
#define PGFX_GLIBC_PTHREAD_CREATE "GLIBC_2.1"
#define PGFX_STAT_VERSION 3  // _STAT_VER_LINUX
#else
#error "old_glibc.cpp knows the glibc versions of x86-64 and i386 only"
#endif

// `ours` is a reference to `symbol` of the given version.
#define PGFX_OLD_SYMBOL(ours, symbol, version) __asm__(".symver " #ours "," #symbol "@" version)

extern "C" {

int pgfx_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int pgfx_pthread_join(pthread_t, void**);
int pgfx_pthread_detach(pthread_t);
int pgfx_pthread_once(pthread_once_t*, void (*)());
int pgfx_pthread_key_create(pthread_key_t*, void (*)(void*));
int pgfx___pthread_key_create(pthread_key_t*, void (*)(void*));
int pgfx_pthread_key_delete(pthread_key_t);
void* pgfx_pthread_getspecific(pthread_key_t);
int pgfx_pthread_setspecific(pthread_key_t, const void*);
int pgfx_dladdr(const void*, Dl_info*);
float pgfx_powf(float, float);
int pgfx___fxstat(int, int, struct stat*);
int pgfx___lxstat(int, const char*, struct stat*);

PGFX_OLD_SYMBOL(pgfx_pthread_create, pthread_create, PGFX_GLIBC_PTHREAD_CREATE);
PGFX_OLD_SYMBOL(pgfx_pthread_join, pthread_join, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_detach, pthread_detach, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_once, pthread_once, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_key_create, pthread_key_create, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx___pthread_key_create, __pthread_key_create, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_key_delete, pthread_key_delete, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_getspecific, pthread_getspecific, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_pthread_setspecific, pthread_setspecific, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_dladdr, dladdr, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx_powf, powf, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx___fxstat, __fxstat, PGFX_GLIBC_BASE);
PGFX_OLD_SYMBOL(pgfx___lxstat, __lxstat, PGFX_GLIBC_BASE);

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    return pgfx_pthread_create(thread, attributes, start, argument);
}
int __wrap_pthread_join(pthread_t thread, void** result) { return pgfx_pthread_join(thread, result); }
int __wrap_pthread_detach(pthread_t thread) { return pgfx_pthread_detach(thread); }
int __wrap_pthread_once(pthread_once_t* once, void (*run)()) { return pgfx_pthread_once(once, run); }
int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return pgfx_pthread_key_create(key, destructor);
}
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return pgfx___pthread_key_create(key, destructor);
}
int __wrap_pthread_key_delete(pthread_key_t key) { return pgfx_pthread_key_delete(key); }
void* __wrap_pthread_getspecific(pthread_key_t key) { return pgfx_pthread_getspecific(key); }
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) { return pgfx_pthread_setspecific(key, value); }
int __wrap_dladdr(const void* address, Dl_info* info) { return pgfx_dladdr(address, info); }
float __wrap_powf(float base, float exponent) { return pgfx_powf(base, exponent); }
int __wrap_fstat(int fd, struct stat* info) { return pgfx___fxstat(PGFX_STAT_VERSION, fd, info); }
int __wrap_lstat(const char* path, struct stat* info) { return pgfx___lxstat(PGFX_STAT_VERSION, path, info); }

// Read by the C++ runtime's reference counts: 0, "there may be threads".
char __libc_single_threaded = 0;

// std::random_device's sources, which the runtime brings along although the
// plug-in never draws from it.
int getentropy(void* buffer, std::size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const long got = syscall(SYS_getrandom, at, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return 0;
}

std::uint32_t arc4random() {
    std::uint32_t value = 0;
    while (getentropy(&value, sizeof value) != 0) {
    }
    return value;
}

}  // extern "C"
