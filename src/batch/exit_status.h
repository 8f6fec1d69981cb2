// heron-batch's exit statuses, one place for main, the command line and the
// manual page's table.
#pragma once

namespace heron::batch {

inline constexpr int exit_done = 0;          // every case ran (a case's error is a result)
inline constexpr int exit_file_failure = 1;  // a file could not be read or written
inline constexpr int exit_bad_arguments = 2;
// Memory or threads ran out: the run ends at once, with what it wrote whole.
inline constexpr int exit_no_room = 1;
// --check and --expect: every case ran, and some differ from what was stored
// or expected (a file that could not be read is exit_file_failure instead).
inline constexpr int exit_differ = 3;
// Standard output closed by its reader (a pipe into head): the run ends
// quietly, as when it is done.
inline constexpr int exit_output_closed = exit_done;

}  // namespace heron::batch
