/* Preloaded into the tool by the allocation test: counts every heap allocation, on
 * the main thread and in the whole process, and notes both counts at each send(), so
 * that the allocations between two cam lines (one frame tick and whatever else ran
 * in between) can be told apart. The notes go to $QUORVEL_ALLOC_LOG at exit, one line
 * per send: "<main thread> <whole process>". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static atomic_long all_threads;
static long main_thread; /* only the main thread writes it */
static __thread int on_main_thread __attribute__((tls_model("initial-exec")));

enum { max_notes = 100000 };
static long notes[max_notes][2];
static atomic_int note_count;

static ssize_t (*real_send)(int, const void*, size_t, int);

static void counted(void) {
  atomic_fetch_add_explicit(&all_threads, 1, memory_order_relaxed);
  if (on_main_thread) ++main_thread;
}

void* malloc(size_t n) {
  counted();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  counted();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  counted();
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  counted();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  counted();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  counted();
  void* p = __libc_memalign(alignment, n);
  if (!p) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

ssize_t send(int fd, const void* data, size_t n, int flags) {
  const int i = atomic_fetch_add(&note_count, 1);
  if (i < max_notes) {
    notes[i][0] = on_main_thread ? main_thread : -1;
    notes[i][1] = atomic_load(&all_threads);
  }
  return real_send(fd, data, n, flags);
}

__attribute__((constructor)) static void start(void) {
  on_main_thread = 1;
  real_send = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
}

__attribute__((destructor)) static void finish(void) {
  const char* path = getenv("QUORVEL_ALLOC_LOG");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  int n = atomic_load(&note_count);
  if (n > max_notes) n = max_notes;
  for (int i = 0; i < n; ++i) fprintf(f, "%ld %ld\n", notes[i][0], notes[i][1]);
  fclose(f);
}
