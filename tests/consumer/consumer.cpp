// Uses only the installed headers and library: a case in memory, a streamed
// case, lines, an escape and the version.
#include <heron/escape.h>
#include <heron/heron.h>
#include <heron/lines.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reader callback for the streamed run_case: the context points at a char pointer into the text
// still unread, and each call copies up to size bytes and moves that pointer on, so once the text
// is used up it returns 0. For example, "1 2 10\r\n" (8 bytes) read with size 4 gives 4, then 4,
// then 0.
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
  // Room for two result lines, one for each input line that run_lines gets below.
  char results[2 * heron::result_line_room];
  const std::size_t results_size = heron::run_lines("3 4 5\n1 2 10", results);
  char shown[16];
  const std::size_t shown_size = heron::quote("\x1b", shown, sizeof shown);
  // Exits 0 only when every check holds: the area line, status 207 for the impossible triangle,
  // run_lines matching each case's result_line, and the quoted escape byte.
  return area.output_bytes() == "s=6.00\r\n" && no_triangle.status == 207 &&
                 std::string_view(results, results_size) ==
                     std::string(heron::result_line(area)) + "\n" +
                         std::string(heron::result_line(no_triangle)) + "\n" &&
                 std::string_view(shown, shown_size) == "\"\\x1B\""
             ? 0
             : 1;
}
