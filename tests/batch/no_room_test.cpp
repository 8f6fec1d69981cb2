// A failed allocation or thread start left uncaught on a worker thread ends
// heron-batch with its message and status 1: the handler main installs.
#include <gtest/gtest.h>

#include <new>
#include <system_error>
#include <thread>

#include "batch/system.h"
#include "target_abilities.h"

namespace {

TEST(NoRoomDeathTest, AnUncaughtFailureOnAnyThreadIsAMessageAndStatusOne) {
  HERON_NEEDS_THREADS();
#if !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "no death tests on this target: it starts no processes";
#else
  using heron::batch::sys::end_failed_allocations_with_a_message;
  EXPECT_EXIT(
      {
        end_failed_allocations_with_a_message();
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      testing::ExitedWithCode(1), "^heron-batch: out of memory\n$");
  EXPECT_EXIT(
      {
        end_failed_allocations_with_a_message();
        std::thread([] {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }).join();
      },
      testing::ExitedWithCode(1), "^heron-batch: cannot start a thread: out of resources\n$");
#endif
}

}  // namespace
