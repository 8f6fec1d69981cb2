/* The floor for a file of lines: what any line tool must do at the least.
 * Read the file in large blocks, find each line's end, and write a fixed
 * result for each line, in large blocks too. No number is read or made. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

enum { block = 1 << 20 };
static char in_block[block], out_block[block + 64];

static int flush(size_t *fill) {
  for (size_t done = 0; done < *fill;) {
    ssize_t n = write(1, out_block + done, *fill - done);
    if (n <= 0) return 0;
    done += (size_t)n;
  }
  *fill = 0;
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return 2;
  static const char result[] = "s=1.00\n";
  size_t fill = 0;
  ssize_t got;
  while ((got = read(in, in_block, block)) > 0) {
    for (const char *p = in_block, *end = in_block + got;
         (p = memchr(p, '\n', (size_t)(end - p))) != NULL; ++p) {
      memcpy(out_block + fill, result, sizeof result - 1);
      fill += sizeof result - 1;
      if (fill >= block && !flush(&fill)) return 1;
    }
  }
  return got == 0 && flush(&fill) ? 0 : 1;
}
