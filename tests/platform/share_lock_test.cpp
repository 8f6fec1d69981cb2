// The share mode FILE_SHARE_READ: a writer excludes every other open, readers
// exclude writers, and a refused open truncates nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/platform_errors.h"
#include "scratch_dir.h"
#include "target_abilities.h"

namespace heron::platform {
namespace {

Handle open_read(const std::string& name) {
  return create_file(name.c_str(), Access::read, Disposition::open_existing);
}
Handle open_write(const std::string& name) {
  return create_file(name.c_str(), Access::write, Disposition::create_always);
}

TEST(ShareLock, WriterExcludesEveryOtherOpenAndNothingIsTruncated) {
  HERON_NEEDS_FILE_LOCKS();
  test::ScratchDir dir;
  const std::string name = dir.file("output.txt");
  test::write_bytes(name, "old");
  const Handle writer = open_write(name);
  ASSERT_NE(writer, invalid_handle);
  std::uint32_t done = 0;
  ASSERT_TRUE(write_file(writer, "written", 7, &done));

  EXPECT_EQ(open_write(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(open_read(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(test::read_bytes(name), "written");

  ASSERT_TRUE(close_handle(writer));
  const Handle again = open_write(name);  // the lock went with the handle
  EXPECT_NE(again, invalid_handle);
  EXPECT_TRUE(close_handle(again));
}

TEST(ShareLock, ReadersShareAndExcludeWriters) {
  HERON_NEEDS_FILE_LOCKS();
  test::ScratchDir dir;
  const std::string name = dir.file("input.txt");
  test::write_bytes(name, "3 4 5");
  const Handle first = open_read(name);
  const Handle second = open_read(name);
  ASSERT_NE(first, invalid_handle);
  ASSERT_NE(second, invalid_handle);
  EXPECT_EQ(open_write(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(test::read_bytes(name), "3 4 5");
  EXPECT_TRUE(close_handle(first));
  EXPECT_TRUE(close_handle(second));
}

TEST(ShareLock, AnotherProcessHoldingTheOutputRefusesThisOne) {
  HERON_NEEDS_PROCESSES();
  test::ScratchDir dir;
  const std::string name = dir.file("output.txt");
  test::write_bytes(name, "previous run");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Handle h = open_write(name);
    std::uint32_t done = 0;
    const bool ok = h != invalid_handle && write_file(h, "s=6.00\r\n", 8, &done);
    char byte = ok ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(go[0], &byte, 1);
    _exit(ok && close_handle(h) ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(open_write(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(open_read(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(test::read_bytes(name), "s=6.00\r\n");
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST(ShareLock, CharacterDevicesAreShared) {
  const Handle first = open_write("/dev/null");
  const Handle second = open_write("/dev/null");
  ASSERT_NE(first, invalid_handle);
  EXPECT_NE(second, invalid_handle) << last_error();
  EXPECT_TRUE(close_handle(first));
  EXPECT_TRUE(close_handle(second));
}

// A file is open before it is locked. When this open created it, another
// writer can open it in that gap, write a longer line and close; the lock is
// then taken and the file cut under it, so this open's line never lands on
// top of the other's. The seam holds the gap open for the other writer.
std::string gap_file;
bool gap_writer_done = false;

void write_in_the_gap(CallKind kind, Moment moment) {
  if (kind != CallKind::open_output || moment != Moment::opened) return;
  set_moment_hook(nullptr);  // the other writer's open passes straight through
  const Handle other = open_write(gap_file);
  std::uint32_t done = 0;
  gap_writer_done = other != invalid_handle && write_file(other, "s=60000.00\r\n", 12, &done) &&
                    close_handle(other);
}

TEST(ShareLock, AFileCreatedBeforeItsLockIsCutUnderTheLock) {
  test::ScratchDir dir;
  gap_file = dir.file("output.txt");
  gap_writer_done = false;
  set_moment_hook(&write_in_the_gap);
  const Handle h = open_write(gap_file);
  set_moment_hook(nullptr);
  ASSERT_NE(h, invalid_handle);
  EXPECT_TRUE(gap_writer_done);
  EXPECT_EQ(test::read_bytes(gap_file), "");
  std::uint32_t done = 0;
  EXPECT_TRUE(write_file(h, "s=6.00\r\n", 8, &done));
  EXPECT_TRUE(close_handle(h));
  EXPECT_EQ(test::read_bytes(gap_file), "s=6.00\r\n");
}

// A file opened outside create_file (heron-batch's report, its standard
// output) and held: a run reaching it by another name or a link, even one
// through /proc/self/fd, is refused as if another program held it, and its
// bytes stay as they were.
TEST(ShareLock, AHeldFileRefusesRunsThatReachItByAnyName) {
  HERON_NEEDS_FILE_LOCKS();
  test::ScratchDir dir;
  const std::string name = dir.file("report.tsv");
  const int report = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(report, 0);
  ASSERT_EQ(write(report, "held\n", 5), 5);
  ASSERT_EQ(hold_file(static_cast<Handle>(report), Access::write), 0u);
  ASSERT_EQ(symlink(name.c_str(), dir.file("output.txt").c_str()), 0);
  const std::string through_proc = "/proc/self/fd/" + std::to_string(report);

  for (const std::string& other : {name, dir.file("output.txt"), through_proc}) {
    if (other == through_proc && !test::exists("/proc/self/fd")) continue;
    EXPECT_EQ(open_write(other), invalid_handle) << other;
    EXPECT_EQ(last_error(), error_sharing_violation) << other;
    EXPECT_EQ(open_read(other), invalid_handle) << other;
    EXPECT_EQ(last_error(), error_sharing_violation) << other;
  }
  EXPECT_EQ(test::read_bytes(name), "held\n");
  close(report);
  const Handle after = open_write(dir.file("output.txt"));  // the hold went with the descriptor
  EXPECT_NE(after, invalid_handle);
  EXPECT_TRUE(close_handle(after));
}

TEST(ShareLock, AFileHeldForReadingRefusesOnlyWriters) {
  HERON_NEEDS_FILE_LOCKS();
  test::ScratchDir dir;
  const std::string name = dir.file("input.txt");
  test::write_bytes(name, "3 4 5");
  const int input = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  ASSERT_EQ(hold_file(static_cast<Handle>(input), Access::read), 0u);
  const Handle reader = open_read(name);
  EXPECT_NE(reader, invalid_handle);
  EXPECT_TRUE(close_handle(reader));
  EXPECT_EQ(open_write(name), invalid_handle);
  EXPECT_EQ(last_error(), error_sharing_violation);
  EXPECT_EQ(test::read_bytes(name), "3 4 5");

  // A file a run already writes cannot be held for writing, nor a held one
  // be held again through another open; a device is never held.
  const Handle writer = open_write(dir.file("output.txt"));
  const int second = open(dir.file("output.txt").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(hold_file(static_cast<Handle>(second), Access::write), error_sharing_violation);
  EXPECT_EQ(hold_file(static_cast<Handle>(second), Access::read), error_sharing_violation);
  EXPECT_TRUE(close_handle(writer));
  close(second);
  close(input);
  const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(hold_file(static_cast<Handle>(null_device), Access::write), 0u);
  const Handle also = open_write("/dev/null");
  EXPECT_NE(also, invalid_handle);
  EXPECT_TRUE(close_handle(also));
  close(null_device);
  EXPECT_EQ(hold_file(invalid_handle, Access::read), error_invalid_handle);
}

}  // namespace
}  // namespace heron::platform
