// Tree mode's report line: a folder name with tabs, line breaks, backslashes
// or other control bytes still gives one line of three fields, with no
// control byte in it, and reads back as the name it was.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "batch/report_line.h"
#include "report_fields.h"

namespace {

using heron::batch::format_report_line;
using heron_test::parse_report_line;

TEST(ReportLine, EscapesTabsLineBreaksBackslashesAndControlBytesInTheFolder) {
  struct Case {
    std::string folder;
    std::string written;
  };
  const Case cases[] = {
      {"cases/a", "cases/a"},
      {"tab\there", "tab\\there"},
      {"line\nbreak", "line\\nbreak"},
      {"carriage\rreturn", "carriage\\rreturn"},
      {"back\\slash", "back\\\\slash"},
      // A backslash before an n stays apart from a line break.
      {"forged\\n", "forged\\\\n"},
      {"\n\t\\\r", "\\n\\t\\\\\\r"},
      {"", ""},
      // A terminal's escape sequence (ESC ] 2 ; ... BEL) and the other
      // control bytes as \xHH; UTF-8 as it is, but for its C1 controls and
      // invisible format characters; bytes outside UTF-8 as \xHH.
      {"x\x1b]2;pwned\a", "x\\x1B]2;pwned\\x07"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {"caf\xC3\xA9 \x20\x80\xFF", "caf\xC3\xA9  \\x80\\xFF"},
      {"a\xE2\x80\xAE" "fdp.exe", "a\\u{202E}fdp.exe"},
      {"\xC2\x9B" "31m", "\\u{009B}31m"},
  };
  std::string line = "left from the previous case";
  for (const auto& c : cases) {
    format_report_line(line, c.folder, 106, "Runtime error 106 at 00401057");
    EXPECT_EQ(line, c.written + "\t106\tRuntime error 106 at 00401057\n") << c.written;
  }
  format_report_line(line, "ok", 0, "");
  EXPECT_EQ(line, "ok\t0\t\n");
}

// Any name of non-NUL bytes, above all those made of the escaped bytes and
// the letters of their escapes, reads back as itself from one line.
TEST(ReportLine, EveryFolderNameReadsBackFromOneLine) {
  std::mt19937 random(11);
  const char dense[] = {'\t', '\n', '\r', '\\', 't', 'n', 'r', 'a', '/', 'x', '1', 'B', '\x1b',
                        '\x7f', 'u', '{', '}', '\xC2', '\x85', '\xE2', '\x80', '\xAE'};
  std::string line;
  for (int round = 0; round < 20000; ++round) {
    std::string folder(random() % 12, ' ');
    for (char& byte : folder) {
      byte = random() % 2 ? dense[random() % sizeof dense] : static_cast<char>(1 + random() % 255);
    }
    const std::string status = std::to_string(random() % 256);
    format_report_line(line, folder, std::stoi(status), "s");
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
    line.pop_back();
    const auto fields = parse_report_line(line);
    ASSERT_TRUE(fields.has_value()) << line;
    EXPECT_EQ(*fields, (heron_test::ReportFields{folder, status, "s"}));
  }
}

}  // namespace
