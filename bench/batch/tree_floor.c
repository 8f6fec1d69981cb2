/* The floor for heron-batch's tree mode: the fewest system calls that do
 * what a case does to the file system, and nothing else. It walks the tree
 * from folder descriptors (openat, getdents64), and in each folder that holds
 * input.txt reads it under a shared lock, then creates or truncates
 * output.txt, takes the writer's exclusive lock and writes one 8-byte line.
 * No triangle is computed: what heron-batch spends above this is its own
 * work, its checks and its extra calls. Linux only.
 * Built with -DRULE_CALLS it also makes the calls heron-batch keeps for its
 * rules (an fstat of each folder, of input.txt and of output.txt, and
 * output.txt cut by ftruncate under the lock instead of O_TRUNC), so that
 * what is left above it is heron-batch's own work.
 * Usage: tree_floor DIR... (prints the number of case folders) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

#ifdef RULE_CALLS
enum { rule_calls = 1, truncate_flag = 0 };
#else
enum { rule_calls = 0, truncate_flag = O_TRUNC };
#endif

static long cases;

static void run_case(int folder) {
  char buffer[128];
  int in = openat(folder, "input.txt", O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in >= 0) {
    if (rule_calls) fstat(in, &st);
    flock(in, LOCK_SH | LOCK_NB);
    if (read(in, buffer, sizeof buffer) < 0) perror("read");
    close(in);
  }
  int out = openat(folder, "output.txt", O_WRONLY | O_CREAT | truncate_flag | O_CLOEXEC, 0666);
  if (out >= 0) {
    if (rule_calls) fstat(out, &st);
    flock(out, LOCK_EX | LOCK_NB);
    if (rule_calls && ftruncate(out, 0) != 0) perror("ftruncate");
    if (write(out, "s=6.00\r\n", 8) != 8) perror("write");
    close(out);
  }
  ++cases;
}

/* Takes `folder` (closes it). Subfolders are walked as the listing gives
 * them, one buffer per level: the floor needs no sorted order. */
static void walk(int folder) {
  char listing[32768];
  int is_case = 0;
  struct stat st;
  if (rule_calls) fstat(folder, &st);
  for (;;) {
    long n = syscall(SYS_getdents64, folder, listing, sizeof listing);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct linux_dirent64* entry = (struct linux_dirent64*)(listing + at);
      at += entry->d_reclen;
      if (entry->d_type == DT_DIR && strcmp(entry->d_name, ".") != 0 &&
          strcmp(entry->d_name, "..") != 0) {
        int child = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) walk(child);
      } else if (strcmp(entry->d_name, "input.txt") == 0) {
        is_case = 1;
      }
    }
  }
  if (is_case) run_case(folder);
  close(folder);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    int top = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
      perror(argv[i]);
      return 1;
    }
    walk(top);
  }
  printf("cases: %ld\n", cases);
  return 0;
}
