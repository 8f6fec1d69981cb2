// Runs heron-batch as a process: standard input from bytes or a file,
// standard output and error collected through files (no pipe can fill up).
#pragma once

#include <string>
#include <vector>

namespace heron_test {

struct ToolRun {
  int status = -1;  // exit status; -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

// `stdout_path` replaces the collected standard output (e.g. /dev/full).
ToolRun run_batch_tool(const std::vector<std::string>& arguments, const std::string& input = "",
                       const std::string& stdout_path = "");

}  // namespace heron_test

#include <filesystem>

#include "heron_process.h"

namespace heron_test {

// Runs the heron program in `folder` (not a scratch folder of its own).
RunOutcome run_heron_in(const std::filesystem::path& folder);

// Runs heron-batch with standard input and output on descriptors the test
// set up (a pipe whose reader is gone, a pipe the test keeps feeding), and
// waits at most `seconds` before killing it (status -1, signal SIGKILL).
// `max_rss_kb` receives the peak memory of the process.
ToolRun run_batch_tool_on(const std::vector<std::string>& arguments, int input, int output, int seconds,
                          long* max_rss_kb = nullptr);

// The same with the standard descriptors as given (-1: closed in the tool;
// `error` -1 closed, -2 collected into ToolRun::err), a limit on the size of
// the files the tool writes (bytes; 0: none), and a working folder.
struct ToolSetup {
  int input = -1;
  int output = -1;
  int error = -2;
  long file_size_limit = 0;
  long address_space_limit = 0;  // bytes of memory the tool may map (0: no limit)
  std::string folder;  // empty: the test's own
  int seconds = 60;
};
ToolRun run_batch_tool_with(const std::vector<std::string>& arguments, const ToolSetup& setup,
                            long* max_rss_kb = nullptr);

}  // namespace heron_test
