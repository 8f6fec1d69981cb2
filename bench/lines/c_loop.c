/* The speed reference for a line of sides: the plain C answer, as a caller
 * without heron would write it. fgets, strtold for each side, Heron's
 * formula in long double with double variables, snprintf. Its texts differ
 * from heron-batch's (no error reports, other rounding of the area): it
 * stands for the time such a loop takes, not for its results. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  FILE *in = fopen(argv[1], "r");
  if (in == NULL) return 2;
  char line[4096], text[512];
  while (fgets(line, sizeof line, in) != NULL) {
    char *p = line;
    double a = (double)strtold(p, &p);
    double b = (double)strtold(p, &p);
    double c = (double)strtold(p, &p);
    double s2 = (double)((((long double)a + b) + c) / 2);
    long double q = s2;
    double area = (double)sqrtl(((q - a) * q) * (q - b) * (q - c));
    int n = snprintf(text, sizeof text, "s=%.2Lf\n", (long double)area);
    fwrite(text, 1, (size_t)n, stdout);
  }
  return fclose(in) == 0 && fflush(stdout) == 0 ? 0 : 1;
}
