/* The C library functions the module needs whose default version in a new
   glibc is newer than 2.28 (most moved from libpthread into libc in 2.32 to
   2.34 and got a new version there; fstat and fstatat became functions of
   their own in 2.33), bound here to the version every glibc since 2.17 has,
   so that the module loads on any Linux of the last ten years (its wheel's
   manylinux tag, computed from the ELF symbol versions, says which). Each is
   defined here, hidden, and forwards to the older version: the references
   of the statically linked C++ runtime and of the libraries bind to these at
   link time. The older versions are the same code in today's glibc. */
#if defined(__linux__)
#include <features.h>
#endif
#if defined(__linux__) && defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(__x86_64__)
#define HERON_OLD "GLIBC_2.2.5"
#define HERON_OLD_STATAT "GLIBC_2.4"
#define HERON_OLD_SETCLOCK "GLIBC_2.3.3"
#define HERON_STAT_VERSION 1 /* _STAT_VER_LINUX */
#else
#define HERON_OLD "GLIBC_2.17"
#define HERON_OLD_STATAT "GLIBC_2.17"
#define HERON_OLD_SETCLOCK "GLIBC_2.17"
#define HERON_STAT_VERSION 0
#endif

#define HERON_BIND(name, version) __asm__(".symver heron_old_" #name "," #name "@" version)

extern int heron_old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
HERON_BIND(pthread_create, HERON_OLD);
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  return heron_old_pthread_create(thread, attributes, run, argument);
}

extern int heron_old_pthread_join(pthread_t, void**);
HERON_BIND(pthread_join, HERON_OLD);
int pthread_join(pthread_t thread, void** result) { return heron_old_pthread_join(thread, result); }

extern int heron_old_pthread_detach(pthread_t);
HERON_BIND(pthread_detach, HERON_OLD);
int pthread_detach(pthread_t thread) { return heron_old_pthread_detach(thread); }

extern int heron_old_pthread_once(pthread_once_t*, void (*)(void));
HERON_BIND(pthread_once, HERON_OLD);
int pthread_once(pthread_once_t* once, void (*run)(void)) { return heron_old_pthread_once(once, run); }

extern int heron_old_pthread_key_create(pthread_key_t*, void (*)(void*));
HERON_BIND(pthread_key_create, HERON_OLD);
int pthread_key_create(pthread_key_t* key, void (*destroy)(void*)) {
  return heron_old_pthread_key_create(key, destroy);
}
/* The C++ runtime takes threads to be in use when this one is linked. */
int __pthread_key_create(pthread_key_t* key, void (*destroy)(void*)) {
  return heron_old_pthread_key_create(key, destroy);
}

extern int heron_old_pthread_key_delete(pthread_key_t);
HERON_BIND(pthread_key_delete, HERON_OLD);
int pthread_key_delete(pthread_key_t key) { return heron_old_pthread_key_delete(key); }

extern void* heron_old_pthread_getspecific(pthread_key_t);
HERON_BIND(pthread_getspecific, HERON_OLD);
void* pthread_getspecific(pthread_key_t key) { return heron_old_pthread_getspecific(key); }

/* The value is stored, not read (as pthread.h declares it). */
extern int heron_old_pthread_setspecific(pthread_key_t, const void*) __attribute__((__access__(__none__, 2)));
HERON_BIND(pthread_setspecific, HERON_OLD);
int pthread_setspecific(pthread_key_t key, const void* value) { return heron_old_pthread_setspecific(key, value); }

extern int heron_old_pthread_condattr_setclock(pthread_condattr_t*, clockid_t);
HERON_BIND(pthread_condattr_setclock, HERON_OLD_SETCLOCK);
int pthread_condattr_setclock(pthread_condattr_t* attributes, clockid_t clock) {
  return heron_old_pthread_condattr_setclock(attributes, clock);
}

extern int heron_old_pthread_sigmask(int, const sigset_t*, sigset_t*);
HERON_BIND(pthread_sigmask, HERON_OLD);
int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) { return heron_old_pthread_sigmask(how, set, old); }

/* Before 2.33, fstat and fstatat were inline wrappers of these. */
extern int heron_old___fxstat(int, int, struct stat*);
HERON_BIND(__fxstat, HERON_OLD);
int fstat(int descriptor, struct stat* status) { return heron_old___fxstat(HERON_STAT_VERSION, descriptor, status); }

extern int heron_old___fxstatat(int, int, const char*, struct stat*, int);
HERON_BIND(__fxstatat, HERON_OLD_STATAT);
int fstatat(int folder, const char* path, struct stat* status, int flags) {
  return heron_old___fxstatat(HERON_STAT_VERSION, folder, path, status, flags);
}

/* Only in the C++ runtime's std::random_device, which the module never
   makes; new in 2.36. From the kernel's generator, as glibc's own. */
unsigned int arc4random(void) {
  unsigned int value = 0;
  while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
    if (errno != EINTR) abort();
  }
  return value;
}

/* 0: the C++ runtime always takes the atomic path, as it does in any
   process that has started a thread (new in 2.32). */
char __libc_single_threaded = 0;

#endif
