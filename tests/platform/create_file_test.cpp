// Opening files: the error codes the channels and the run report, and the
// bounds on the name.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platform_errors.h"
#include "scratch_dir.h"

namespace heron::platform {
namespace {

using test::ScratchDir;

struct OpenCase {
  const char* label;
  const char* name;  // relative to the test's directory; "" means the empty name
  Access access;
  Disposition disposition;
  std::uint32_t expected;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << "\"" << c.name << "\" for " << (c.access == Access::read ? "read" : "write")
       << (c.disposition == Disposition::open_existing ? ", existing" : ", always")
       << " gives " << c.expected;
}

// The fixture holds: "file" (bytes "keep"), "ro" (the same, mode 0444),
// "dir/" and a symbolic link loop "loop" -> "loop".
class CreateFileErrors : public ::testing::TestWithParam<OpenCase> {};

TEST_P(CreateFileErrors, GivesTheWindowsCode) {
  const OpenCase& c = GetParam();
  ScratchDir dir;
  test::write_bytes(dir.file("file"), "keep");
  test::write_bytes(dir.file("ro"), "keep", 0444);
  ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);

  const std::string name = c.name[0] == '\0' ? std::string() : dir.file(c.name);
  const Handle h = create_file(name.c_str(), c.access, c.disposition);
  EXPECT_EQ(h, invalid_handle);
  EXPECT_EQ(last_error(), c.expected);
  // A refused open changes nothing on disk.
  EXPECT_EQ(test::read_bytes(dir.file("file")), "keep");
  EXPECT_EQ(test::read_bytes(dir.file("ro")), "keep");
  EXPECT_FALSE(test::exists(dir.file("missing")));
}

constexpr Access R = Access::read;
constexpr Access W = Access::write;
constexpr Disposition existing = Disposition::open_existing;
constexpr Disposition always = Disposition::create_always;

INSTANTIATE_TEST_SUITE_P(
    Table, CreateFileErrors,
    ::testing::Values(
        OpenCase{"MissingFile", "missing", R, existing, error_file_not_found},
        OpenCase{"MissingDirectoryRead", "nodir/input.txt", R, existing, error_path_not_found},
        OpenCase{"MissingDirectoryWrite", "nodir/output.txt", W, always, error_path_not_found},
        OpenCase{"FileAsDirectory", "file/x", R, existing, error_path_not_found},
        OpenCase{"DirectoryRead", "dir", R, existing, error_access_denied},
        OpenCase{"DirectoryWrite", "dir", W, always, error_access_denied},
        // Refused even for root, who may write any file on POSIX.
        OpenCase{"ReadOnlyFileWrite", "ro", W, always, error_access_denied},
        OpenCase{"EmptyName", "", R, existing, error_path_not_found},
        OpenCase{"SymlinkLoop", "loop", R, existing, error_cannot_resolve_name}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CreateFile, ReadOnlyFileOpensForReading) {
  ScratchDir dir;
  test::write_bytes(dir.file("ro"), "keep", 0444);
  const Handle h = create_file(dir.file("ro").c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(h, invalid_handle);
  EXPECT_TRUE(close_handle(h));
}

TEST(CreateFile, WriteModeBitForGroupOnlyIsNotReadOnly) {
  ScratchDir dir;
  test::write_bytes(dir.file("g"), "keep", 0464);
  const Handle h = create_file(dir.file("g").c_str(), Access::write, Disposition::create_always);
  ASSERT_NE(h, invalid_handle);
  EXPECT_TRUE(close_handle(h));
  EXPECT_EQ(test::read_bytes(dir.file("g")), "");
}

TEST(CreateFile, CreateAlwaysTruncatesOrCreates) {
  ScratchDir dir;
  test::write_bytes(dir.file("old"), "old contents");
  for (const char* name : {"old", "new"}) {
    const Handle h = create_file(dir.file(name).c_str(), Access::write, Disposition::create_always);
    ASSERT_NE(h, invalid_handle) << name;
    EXPECT_EQ(test::read_bytes(dir.file(name)), "") << name;  // at the open, not at the close
    EXPECT_TRUE(close_handle(h));
  }
}

TEST(CreateFile, NewFileIsWritableEvenUnderRestrictiveUmask) {
  // A file this open creates is new, not read-only, whatever its mode bits.
  ScratchDir dir;
  const mode_t old_mask = umask(0777);
  const Handle h = create_file(dir.file("new").c_str(), Access::write, Disposition::create_always);
  umask(old_mask);
  ASSERT_NE(h, invalid_handle) << last_error();
  std::uint32_t done = 0;
  EXPECT_TRUE(write_file(h, "ab", 2, &done));
  EXPECT_TRUE(close_handle(h));
}

TEST(CreateFile, NameLimits) {
  ScratchDir dir;
  // A component longer than the system allows (a relative name, which
  // fails before the current directory matters).
  const std::string long_component = std::string(252, 'a') + ".txt";
  ASSERT_LE(long_component.size(), max_name_length);
  EXPECT_EQ(create_file(long_component.c_str(), Access::read, Disposition::open_existing),
            invalid_handle);
#if defined(__EMSCRIPTEN__)
  // Node's file access (emscripten's NODERAWFS) looks the name up itself and
  // finds no such file before any length limit applies.
  EXPECT_EQ(last_error(), error_file_not_found);
#else
  EXPECT_EQ(last_error(), error_filename_too_long);
#endif

  // 259 characters reach the system; 260 do not.
  std::string name = dir.path() + "/";
  while (name.size() < max_name_length) name += "d/";
  name.resize(max_name_length);
  EXPECT_EQ(create_file(name.c_str(), Access::read, Disposition::open_existing), invalid_handle);
  EXPECT_EQ(last_error(), error_path_not_found);
  name += "x";
  EXPECT_EQ(create_file(name.c_str(), Access::write, Disposition::create_always), invalid_handle);
  EXPECT_EQ(last_error(), error_filename_too_long);
}

TEST(CreateFile, UnterminatedNameIsNotReadPastItsField) {
  // 260 name bytes without a NUL end exactly at an inaccessible page: reading
  // one byte more would crash the test.
  const long page = sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  char* name = pages + page - (max_name_length + 1);
  std::memset(name, 'n', max_name_length + 1);
  for (const Access access : {Access::read, Access::write}) {
    EXPECT_EQ(create_file(name, access, Disposition::create_always), invalid_handle);
    EXPECT_EQ(last_error(), error_filename_too_long);
  }
  munmap(pages, 2 * page);
}

}  // namespace
}  // namespace heron::platform
