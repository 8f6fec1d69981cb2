// Reads a line of tree mode's report back as a reader of the documented
// format would: three tab-separated fields, with the escapes of the folder
// (\t, \n, \r, \\, \xHH, \u{HHHH} as UTF-8) undone. Nothing when the line is not of that form (a
// stray tab, line break or other control byte, an unknown or unfinished
// escape).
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
    const auto code = static_cast<unsigned char>(line[i]);
    if (code < 0x20 || code == 0x7f) return std::nullopt;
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
      case 'u': {
        const std::size_t end = line.find('}', i);
        if (end >= tab || line[i + 1] != '{' || end - i < 6) return std::nullopt;
        unsigned code = 0;
        for (std::size_t j = i + 2; j < end; ++j) {
          const std::size_t digit = std::string_view("0123456789ABCDEF").find(line[j]);
          if (digit == std::string_view::npos) return std::nullopt;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        if (code < 0x800) {
          fields.folder += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
          fields.folder += static_cast<char>(0xE0 | (code >> 12));
          fields.folder += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
          fields.folder += static_cast<char>(0xF0 | (code >> 18));
          fields.folder += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          fields.folder += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        fields.folder += static_cast<char>(0x80 | (code & 0x3F));
        i = end;
        break;
      }
      case 'x': {
        const std::string_view digits = "0123456789ABCDEF";
        if (tab - i < 3) return std::nullopt;
        const std::size_t high = digits.find(line[i + 1]), low = digits.find(line[i + 2]);
        if (high == digits.npos || low == digits.npos) return std::nullopt;
        fields.folder += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  fields.status = line.substr(tab + 1, tab2 - tab - 1);
  fields.report = line.substr(tab2 + 1);
  return fields;
}

}  // namespace heron_test
