// Reads a line of tree mode's report back as a reader of the documented
// format would: three tab-separated fields, with the escapes of the folder
// (\t, \n, \r, \\) undone. Nothing when the line is not of that form (a
// stray tab or line break, an unknown or unfinished escape).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace heron_test {

struct ReportFields {
  std::string folder;
  std::string status;
  std::string report;
  bool operator==(const ReportFields&) const = default;
};

inline std::optional<ReportFields> parse_report_line(std::string_view line) {
  const std::size_t tab = line.find('\t');
  const std::size_t tab2 = line.find('\t', tab == line.npos ? tab : tab + 1);
  if (tab2 == line.npos || line.find_first_of("\t\n\r", tab2 + 1) != line.npos) return std::nullopt;
  ReportFields fields;
  for (std::size_t i = 0; i < tab; ++i) {
    if (line[i] == '\n' || line[i] == '\r') return std::nullopt;
    if (line[i] != '\\') {
      fields.folder += line[i];
      continue;
    }
    if (++i == tab) return std::nullopt;
    switch (line[i]) {
      case 't': fields.folder += '\t'; break;
      case 'n': fields.folder += '\n'; break;
      case 'r': fields.folder += '\r'; break;
      case '\\': fields.folder += '\\'; break;
      default: return std::nullopt;
    }
  }
  fields.status = line.substr(tab + 1, tab2 - tab - 1);
  fields.report = line.substr(tab2 + 1);
  return fields;
}

}  // namespace heron_test
