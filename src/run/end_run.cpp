#include "platform/platform.h"
#include "run/run.h"

namespace heron::run {
namespace {

// The pending outcome of the run. Plain statics: the run is one thread, and
// run_error may be reached from a signal handler, where only these and the
// async-signal-safe platform calls are touched.
volatile std::int32_t exit_code = 0;
volatile std::uint32_t error_address = 0;

void write_report() {
  char line[report_length];
  compose_report(exit_code, error_address, line);
  const platform::Handle out = platform::get_std_handle(platform::StdHandle::output);
  std::uint32_t done = 0;
  // Two writes, line then line break; failures are ignored.
  platform::write_file(out, line, report_length, &done);
  platform::write_file(out, "\r\n", 2, &done);
}

}  // namespace

void run_error(fpenv::FaultReturn&, std::uint8_t number, std::uint32_t address) {
  fpenv::begin_ending();  // before the outcome is noted: no interrupt can replace it
  exit_code = number;
  error_address = address;
  end_run();
}

void end_run() {
  fpenv::begin_ending();
  if (error_address != 0) {
    write_report();
    error_address = 0;
  }
  // The program's own two channels are not closed: bytes still buffered for
  // output.txt are lost, as in the legacy run. The fault handlers stay: the
  // process ends now.
  platform::exit_process(static_cast<std::uint32_t>(exit_code));
}

}  // namespace heron::run
