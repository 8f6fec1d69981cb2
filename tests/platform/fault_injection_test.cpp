// The test seam: the Nth call of a kind fails with the armed code, the
// others run normally, and kinds are counted apart.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "scratch_dir.h"

namespace heron::platform {
namespace {

// TearDown disarms every armed failure, so an arming left unfired in one test cannot fail a call
// in a later test.
class FaultInjection : public ::testing::Test {
 protected:
  void TearDown() override { clear_injected_failures(); }
  test::ScratchDir dir;
};

TEST_F(FaultInjection, OnlyTheNthCallOfItsKindFails) {
  const std::string name = dir.file("f");
  test::write_bytes(name, "abc");
  // Each kind keeps its own count: the second input open fails with 4, the third read with 23 and
  // the first input close with 1117.
  inject_failure(CallKind::open_input, 2, 4);
  inject_failure(CallKind::read, 3, 23);
  inject_failure(CallKind::close_input, 1, 1117);

  // Opens for writing are another kind and do not advance the count.
  const Handle w = create_file(dir.file("g").c_str(), Access::write, Disposition::create_always);
  ASSERT_NE(w, invalid_handle);
  // This is input open number 1 and runs normally; number 2 below fails; number 3 succeeds, so one
  // arming fails exactly one call.
  const Handle first = create_file(name.c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(first, invalid_handle);
  EXPECT_EQ(create_file(name.c_str(), Access::read, Disposition::open_existing), invalid_handle);
  EXPECT_EQ(last_error(), 4u);
  const Handle third = create_file(name.c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(third, invalid_handle);

  char buffer[8];
  std::uint32_t done = 0;
  EXPECT_TRUE(read_file(first, buffer, 1, &done));
  EXPECT_TRUE(read_file(first, buffer, 1, &done));
  // This is the third read on any input handle, so it fails with the armed code and sets done to
  // 0.
  EXPECT_FALSE(read_file(first, buffer, 1, &done));
  EXPECT_EQ(last_error(), 23u);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(read_file(first, buffer, 8, &done));
  EXPECT_EQ(std::string(buffer, done), "c");  // the failed read consumed nothing

  EXPECT_TRUE(close_handle(w));  // a close of an output handle: not counted
  // This is the first close of an input handle, so it fails with the armed code.
  EXPECT_FALSE(close_handle(first));
  EXPECT_EQ(last_error(), 1117u);
  EXPECT_EQ(fcntl(static_cast<int>(first), F_GETFD), -1);  // released all the same
  // This is the second input close and is past the armed one, so it succeeds.
  EXPECT_TRUE(close_handle(third));
}

TEST_F(FaultInjection, FailedOutputCallsTouchNothing) {
  const std::string name = dir.file("output.txt");
  test::write_bytes(name, "old");
  // A failed output open must not truncate an existing file or create a missing one.
  inject_failure(CallKind::open_output, 1, 112);
  EXPECT_EQ(create_file(name.c_str(), Access::write, Disposition::create_always), invalid_handle);
  EXPECT_EQ(last_error(), 112u);
  EXPECT_EQ(test::read_bytes(name), "old");
  // Arming call 1 again makes the next output open fail as well.
  inject_failure(CallKind::open_output, 1, 112);
  EXPECT_EQ(create_file(dir.file("new").c_str(), Access::write, Disposition::create_always),
            invalid_handle);
  EXPECT_FALSE(test::exists(dir.file("new")));

  const Handle h = create_file(name.c_str(), Access::write, Disposition::create_always);
  ASSERT_NE(h, invalid_handle);
  inject_failure(CallKind::write, 1, 112);
  inject_failure(CallKind::close_output, 1, 5);
  std::uint32_t done = 0;
  // The failed write puts no bytes in the file, so the next write's "de" is all that lands, and
  // the failed close still leaves it there.
  EXPECT_FALSE(write_file(h, "abc", 3, &done));
  EXPECT_EQ(last_error(), 112u);
  EXPECT_TRUE(write_file(h, "de", 2, &done));
  EXPECT_FALSE(close_handle(h));
  EXPECT_EQ(last_error(), 5u);
  EXPECT_EQ(test::read_bytes(name), "de");
}

TEST_F(FaultInjection, ClearAndZeroDisarm) {
  const std::string name = dir.file("f");
  test::write_bytes(name, "abc");
  inject_failure(CallKind::open_input, 1, 2);
  clear_injected_failures();
  inject_failure(CallKind::read, 1, 23);
  // Arming read with a count of 0 cancels the earlier arming of its first call, so the read below
  // succeeds.
  inject_failure(CallKind::read, 0, 23);
  const Handle h = create_file(name.c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(h, invalid_handle);
  char buffer[8];
  std::uint32_t done = 0;
  EXPECT_TRUE(read_file(h, buffer, 8, &done));
  EXPECT_TRUE(close_handle(h));
}

}  // namespace
}  // namespace heron::platform
