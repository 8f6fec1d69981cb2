// Uses only the installed header and library: a case in memory, a streamed
// case and the version.
#include <heron/heron.h>

#include <cstdio>
#include <cstring>

namespace {

long read_all(void* context, char* buffer, std::size_t size) {
  auto* rest = static_cast<const char**>(context);
  std::size_t count = std::strlen(*rest);
  if (count > size) count = size;
  std::memcpy(buffer, *rest, count);
  *rest += count;
  return static_cast<long>(count);
}

}  // namespace

int main() {
  const heron::Outcome area = heron::run_case("3 4 5");
  const char* streamed_input = "1 2 10\r\n";
  const heron::Outcome no_triangle = heron::run_case(read_all, &streamed_input);
  std::printf("%s %.*s|%.*s|%d\n", heron::version(), static_cast<int>(area.output_size), area.output,
              static_cast<int>(no_triangle.report_size), no_triangle.report, no_triangle.status);
  return area.output_bytes() == "s=6.00\r\n" && no_triangle.status == 207 ? 0 : 1;
}
