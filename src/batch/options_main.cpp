// heron-batch-options TEMPLATE OUTDIR: what the build makes from heron-batch's
// option table, beside the --help the tool itself prints from it: the manual
// page (TEMPLATE with each option's marker line `.\" option --NAME` replaced
// by the option's heading) and the completions for bash, zsh and fish. A
// marker missing for an option of the table, or naming none, fails the build,
// so the page lists exactly the table's options.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "batch/command_line.h"

namespace {

using heron::batch::option_table;
using heron::batch::OptionInfo;

// Dashes as roff writes them (a plain '-' may be set as a hyphen).
std::string roff(std::string_view text) {
  // Each '-' and '\' gains a backslash, e.g. "--jobs" becomes "\-\-jobs", so roff prints minus
  // signs and literal backslashes.
  std::string out;
  for (const char c : text) {
    if (c == '-' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Picks the macro by which of short name and value the option has; with both, e.g. -j, N and
// --jobs, it gives .BI \-j " N" "\fR, \fP\-\-jobs " N, alternating bold names with the italic
// value word.
std::string man_heading(const OptionInfo& o) {
  const std::string name = roff(o.long_name);
  if (o.short_name != nullptr && o.value != nullptr) {
    return ".BI " + roff(o.short_name) + " \" " + o.value + "\" \"\\fR, \\fP" + name + " \" " +
           o.value;
  }
  if (o.short_name != nullptr) return ".BR " + roff(o.short_name) + " \", \" " + name;
  if (o.value != nullptr) return ".BI " + name + " \" " + o.value + "\"";
  return ".B " + name;
}

// Copies the template line by line, replacing each marker with a .TP heading; `placed` catches a
// marker used twice, and the loop after it an option with none. On false the output is partial,
// but main exits before writing anything.
bool make_man_page(const std::string& template_path, std::ostream& out) {
  std::ifstream in(template_path, std::ios::binary);
  if (!in) {
    std::cerr << "heron-batch-options: cannot read " << template_path << "\n";
    return false;
  }
  constexpr std::string_view marker = ".\\\" option ";
  std::set<std::string> placed;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(marker)) {
      out << line << '\n';
      continue;
    }
    // The name is the whole rest of the line, so it must equal the long name exactly; trailing
    // blanks make it match nothing.
    const std::string name = line.substr(marker.size());
    const OptionInfo* found = nullptr;
    for (const OptionInfo& o : option_table()) {
      if (name == o.long_name) found = &o;
    }
    if (found == nullptr || !placed.insert(name).second) {
      std::cerr << "heron-batch-options: " << template_path << " names " << name
                << ", which the option table has not (or twice)\n";
      return false;
    }
    // .TP makes the heading the tag of an indented paragraph whose body is the template lines that
    // follow.
    out << ".TP\n" << man_heading(*found) << '\n';
  }
  for (const OptionInfo& o : option_table()) {
    if (placed.count(o.long_name) == 0) {
      std::cerr << "heron-batch-options: " << template_path << " has no place for " << o.long_name
                << "\n";
      return false;
    }
  }
  return true;
}

// `text` in single quotes for a shell, a quote written as '\''.
std::string single_quoted(std::string_view text) {
  // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void make_bash(std::ostream& out) {
  // `words` holds every name, space separated, for completing options; the other three are
  // '|'-joined case patterns grouping names by the kind of value they take.
  std::string words, files, choices, numbers;
  for (const OptionInfo& o : option_table()) {
    for (const char* name : {o.short_name, o.long_name}) {
      if (name == nullptr) continue;
      words += std::string(words.empty() ? "" : " ") + name;
      if (o.value == nullptr) continue;
      // File values first, then options with choices; any other value counts as a number.
      std::string& list = o.value_is_file ? files : o.choices != nullptr ? choices : numbers;
      list += std::string(list.empty() ? "" : "|") + name;
    }
  }
  std::string choice_cases;
  for (const OptionInfo& o : option_table()) {
    if (o.choices == nullptr) continue;
    choice_cases += "    " + std::string(o.long_name) + ")\n      COMPREPLY=($(compgen -W " +
                    single_quoted(o.choices) + " -- \"$cur\"))\n      return ;;\n";
  }
  // After a file option file names are completed, after a choices option its choices, after a
  // number option nothing; a word starting with '-' completes option names, any other word file
  // names.
  out << "# bash completion for heron-batch, made from its option table.\n"
         "_heron_batch() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  case $prev in\n"
      << "    " << files << ")\n      COMPREPLY=($(compgen -f -- \"$cur\"))\n      return ;;\n"
      << choice_cases << "    " << numbers << ")\n      return ;;\n"
      << "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W "
      << single_quoted(words)
      << " -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _heron_batch heron-batch\n";
}

// A description inside _arguments' brackets.
std::string zsh_description(std::string_view help) {
  std::string out;
  for (const char c : help) {
    // Brackets delimit _arguments descriptions, so they and the backslash itself are escaped.
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// One _arguments spec per option; -s lets single-letter options be stacked and -S makes "--" end
// the options.
void make_zsh(std::ostream& out) {
  out << "#compdef heron-batch\n# zsh completion for heron-batch, made from its option table.\n"
         "_arguments -s -S \\\n";
  // Built by appending only (GCC 12 warns falsely on "text" + string&& at -O2).
  for (const OptionInfo& o : option_table()) {
    std::string argument = "[";
    argument += zsh_description(o.help);
    argument += ']';
    // A value adds ':value word:action': _files, a parenthesized choice list, or a lone space,
    // which offers nothing.
    if (o.value != nullptr) {
      argument += ':';
      argument += o.value;
      argument += ':';
      if (o.value_is_file) {
        argument += "_files";
      } else if (o.choices != nullptr) {
        argument += '(';
        argument += o.choices;
        argument += ')';
      } else {
        argument += ' ';
      }
    }
    out << "  ";
    if (o.short_name != nullptr) {
      // The exclusion group stops both names being offered once either is on the line; the braces
      // expand to one spec per name.
      std::string group = "(";
      group += o.short_name;
      group += ' ';
      group += o.long_name;
      group += ')';
      out << single_quoted(group) << '{' << o.short_name << ',' << o.long_name << '}';
    } else {
      std::string name = o.long_name;
      // '=' lets the value follow in the same word after an '=' or as the next word.
      if (o.value != nullptr) name += '=';
      argument.insert(0, name);
    }
    out << single_quoted(argument) << " \\\n";
  }
  out << "  '*:file:_files'\n";
}

void make_fish(std::ostream& out) {
  out << "# fish completion for heron-batch, made from its option table.\n";
  for (const OptionInfo& o : option_table()) {
    out << "complete -c heron-batch";
    // fish wants names without dashes: +1 skips '-', +2 skips "--".
    if (o.short_name != nullptr) out << " -s " << (o.short_name + 1);
    out << " -l " << (o.long_name + 2);
    // -r -F require a value and complete file names; -x requires one and offers no files, with -a
    // giving the choices.
    if (o.value_is_file) out << " -r -F";
    if (o.choices != nullptr) out << " -x -a " << single_quoted(o.choices);
    if (o.value != nullptr && !o.value_is_file && o.choices == nullptr) out << " -x";
    std::string help;
    for (const char c : std::string_view(o.help))
      help += c == '\'' ? std::string("\\'") : std::string(1, c);
    out << " -d '" << help << "'\n";
  }
}

bool write_file(const std::string& path, const std::string& bytes) {
  // A failed open leaves the stream failed, so flush() reports that as well as a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (out.flush()) return true;
  std::cerr << "heron-batch-options: cannot write " << path << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: heron-batch-options TEMPLATE OUTDIR\n";
    return 2;
  }
  const std::string folder = argv[2];
  std::ostringstream man, bash, zsh, fish;
  // The man page goes first as the only part that can fail, so a bad template writes no file.
  if (!make_man_page(argv[1], man)) return 1;
  make_bash(bash);
  make_zsh(zsh);
  make_fish(fish);
  // The && chain stops at the first failed write; files written before it stay.
  const bool written = write_file(folder + "/heron-batch.1", man.str()) &&
                       write_file(folder + "/heron-batch.bash", bash.str()) &&
                       write_file(folder + "/_heron-batch", zsh.str()) &&
                       write_file(folder + "/heron-batch.fish", fish.str());
  return written ? 0 : 1;
}
