# Sourced by the bench scripts. cpu_seconds OUT PROGRAM [ARGS...]: runs the
# program with its standard output to the file OUT (/dev/null to drop it) and
# prints the processor seconds (user + system, all threads, to the
# microsecond) that it took; a failed run ends the script.
cpu_seconds() {
  python3 -c 'import os, sys
out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
pid = os.fork()
if pid == 0:
    os.dup2(out, 1)
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
if status != 0: sys.exit("failed: " + " ".join(sys.argv[2:]))
print("%.6f" % (usage.ru_utime + usage.ru_stime))' "$@"
}
