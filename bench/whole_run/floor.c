/* The floor for a whole run: what any program must do to read input.txt and
 * write output.txt, with raw system calls and no computation at all. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  char buffer[128];
  int in = open("input.txt", O_RDONLY);
  if (in < 0) return 2;
  if (read(in, buffer, sizeof buffer) < 0) return 30;
  close(in);
  int out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 5;
  if (write(out, "s=6.00\r\n", 8) != 8) return 112;
  close(out);
  return 0;
}
