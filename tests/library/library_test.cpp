// The library on its own: the program's table of inputs, streamed sources
// (in small pieces, failing, endless, a gigabyte long), many threads at once,
// and no heap allocation in a case.
#include <gtest/gtest.h>
#include <heron/heron.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#include "random_inputs.h"
#include "run_cases.h"
#include "target_abilities.h"

// Every allocation of this thread is counted, so a test can see that a case
// makes none (a library that allocated would do so through these or malloc,
// and the library's code calls no malloc).
namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace heron_test {
namespace {

std::string describe(const heron::Outcome& o) {
  return "status " + std::to_string(o.status) + (o.output_written ? " output [" : " untouched [") +
         std::string(o.output_bytes()) + "] report [" + std::string(o.report_bytes()) + "]";
}

bool same(const heron::Outcome& a, const heron::Outcome& b) {
  return a.status == b.status && a.output_written == b.output_written &&
         a.output_bytes() == b.output_bytes() && a.report_bytes() == b.report_bytes();
}

// The program's table, and after each case "3 4 5", which must not feel
// anything of the case before it (pending I/O result, flags, channels).
TEST(LibraryRunCase, ProgramTable) {
  for (const RunCase& c : run_cases) {
    SCOPED_TRACE(c.name);
    const heron::Outcome o = heron::run_case(c.input);
    EXPECT_EQ(o.status, c.expected_status);
    EXPECT_EQ(o.report_bytes(), c.expected_report);
    EXPECT_EQ(o.output_written, c.expected_status == 0) << "every error of the table comes first";
    EXPECT_EQ(o.output_bytes(), c.expected_line);
    const heron::Outcome next = heron::run_case("3 4 5");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.output_bytes(), "s=6.00\r\n");
  }
}

// A source that hands out its bytes a few at a time, or fails at a call.
struct Pieces {
  std::string_view bytes;
  std::mt19937_64* rng = nullptr;  // null: as much as asked
  long fail_at_call = -1;
  long calls = 0;
  std::size_t delivered = 0;
};

long read_pieces(void* context, char* buffer, std::size_t size) {
  auto& source = *static_cast<Pieces*>(context);
  if (source.calls++ == source.fail_at_call) return -1;
  std::size_t count = std::min(size, source.bytes.size() - source.delivered);
  if (source.rng != nullptr && count > 0) {
    count = std::min<std::size_t>(count, std::uniform_int_distribution<std::size_t>(1, 7)(*source.rng));
  }
  std::memcpy(buffer, source.bytes.data() + source.delivered, count);
  source.delivered += count;
  return static_cast<long>(count);
}

TEST(LibraryRunCase, StreamedInPiecesAsWhole) {
  std::mt19937_64 rng(1215);
  for (int i = 0; i < 2000; ++i) {
    const std::string input = random_input(rng);
    Pieces source{input, &rng};
    const heron::Outcome streamed = heron::run_case(&read_pieces, &source);
    const heron::Outcome whole = heron::run_case(input);
    ASSERT_TRUE(same(streamed, whole)) << describe(streamed) << " vs " << describe(whole);
  }
}

// Bytes that fit the channel's buffer with a byte to spare end in memory;
// longer ones end through a refill that finds nothing. Around that size, each
// way of ending a statement gives what the same bytes streamed give.
TEST(LibraryRunCase, AroundTheBufferSizeAsStreamed) {
  const std::string tails[] = {"3 4 5", "3 4 5 ", "3 4 5\x1a", "3 4 5\r\n", "3 4 1e5000", "3 4",
                               "3 4 5x", "1.5 1.5 1.5\t"};
  for (std::size_t size = 100; size <= 140; ++size) {
    for (const std::string& tail : tails) {
      const std::string input = std::string(size - tail.size(), ' ') + tail;
      Pieces source{input};
      const heron::Outcome streamed = heron::run_case(&read_pieces, &source);
      const heron::Outcome whole = heron::run_case(input);
      ASSERT_TRUE(same(streamed, whole))
          << size << " bytes: " << describe(streamed) << " vs " << describe(whole);
    }
  }
}

// A failing source fails as a failing read of input.txt: the reading
// statement's check reports it (23, the device's data error).
TEST(LibraryRunCase, FailingSourceEndsAtTheReadingCheck) {
  for (const long call : {0L, 1L, 2L}) {
    SCOPED_TRACE(call);
    // Long enough that the third call is still within the first number.
    const std::string input = std::string(300, ' ') + "3 4 5\r\n";
    Pieces source{input, nullptr, call};
    const heron::Outcome o = heron::run_case(&read_pieces, &source);
    EXPECT_EQ(o.status, 23);
    EXPECT_EQ(o.report_bytes(), "Runtime error  23 at 00401057\r\n");
    EXPECT_FALSE(o.output_written);
  }
}

// Bytes generated on demand: a head, then `body` bytes of one kind, then a line feed and
// bytes for ever. Nothing is stored.
struct Generated {
  std::string_view head;
  char fill;
  std::uint64_t body;
  std::uint64_t delivered = 0;
};

long read_generated(void* context, char* buffer, std::size_t size) {
  auto& g = *static_cast<Generated*>(context);
  for (std::size_t i = 0; i < size; ++i, ++g.delivered) {
    if (g.delivered < g.head.size()) {
      buffer[i] = g.head[g.delivered];
    } else if (g.delivered < g.head.size() + g.body) {
      // The long run in blocks, so that a gigabyte is quick to make.
      const std::uint64_t left = g.head.size() + g.body - g.delivered;
      const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, size - i));
      std::memset(buffer + i, g.fill, block);
      g.delivered += block - 1;
      i += block - 1;
    } else {
      buffer[i] = g.delivered == g.head.size() + g.body ? '\n' : '9';
    }
  }
  return static_cast<long>(size);
}

long peak_resident_kilobytes() {
#if defined(__unix__)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#else
  return 0;
#endif
}

// Reading stops where the program stops: after the line of the sides, so an
// endless source ends; a line of a gigabyte is read through in bounded memory.
TEST(LibraryRunCase, LongLinesInBoundedMemory) {
  constexpr std::uint64_t gigabyte = 1ull << 30;
  struct Case {
    const char* name;
    Generated source;
    const char* same_as;  // a short input with the same outcome
  };
  Case cases[] = {
      {"nothing after the line", {"3 4 5", ' ', 0}, "3 4 5"},
      {"a gigabyte after the sides", {"3 4 5 ", 'x', gigabyte}, "3 4 5"},
      {"a token of 64 MiB", {"", '1', 64ull << 20}, nullptr},
  };
  const std::string sixty_four(64, '1');
  const std::string three_tokens = sixty_four + " " + sixty_four + " " + sixty_four;
  const long peak_before = peak_resident_kilobytes();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const heron::Outcome streamed = heron::run_case(&read_generated, &c.source);
    const heron::Outcome expected = heron::run_case(c.same_as != nullptr ? c.same_as : three_tokens);
    EXPECT_TRUE(same(streamed, expected)) << describe(streamed) << " vs " << describe(expected);
    // Through the line feed, and at most one buffer beyond it.
    const std::uint64_t line_end = c.source.head.size() + c.source.body + 1;
    EXPECT_GE(c.source.delivered, line_end);
    EXPECT_LE(c.source.delivered, line_end + 128);
  }
  // Nothing grows with the input's length (the buffers are the channel's 128 bytes).
  if (peak_before != 0) {
    EXPECT_LT(peak_resident_kilobytes() - peak_before, 4096);
  }
}

// Threads running cases at once give what one thread gives, case by case.
TEST(LibraryThreads, ManyThreadsAsOne) {
  HERON_NEEDS_THREADS();
  std::mt19937_64 rng(42);
  std::vector<std::string> inputs;
  for (int i = 0; i < 3000; ++i) inputs.push_back(random_input(rng));
  for (const RunCase& c : run_cases) inputs.push_back(c.input);
  std::vector<heron::Outcome> alone;
  for (const std::string& input : inputs) alone.push_back(heron::run_case(input));

  constexpr int thread_count = 8;
  std::vector<std::vector<heron::Outcome>> together(thread_count,
                                                    std::vector<heron::Outcome>(inputs.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at another place, so different cases meet.
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(t) * 397) % inputs.size();
        together[t][i] = heron::run_case(inputs[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      ASSERT_TRUE(same(together[t][i], alone[i]))
          << "thread " << t << " case " << i << ": " << describe(together[t][i]) << " vs "
          << describe(alone[i]);
    }
  }
}

TEST(LibraryHeap, NoAllocationInACase) {
  std::mt19937_64 rng(7);
  std::vector<std::string> inputs;
  for (int i = 0; i < 500; ++i) inputs.push_back(random_input(rng));
  for (const RunCase& c : run_cases) inputs.push_back(c.input);
  (void)heron::run_case("3 4 5");  // the thread's first case: its thread-local state is set up
  const std::size_t before = allocations;
  for (const std::string& input : inputs) (void)heron::run_case(input);
  EXPECT_EQ(allocations, before);
}

TEST(LibraryRunCase, NullSourceIsAnEmptyInput) {
  const heron::Outcome o = heron::run_case(nullptr, nullptr);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output_bytes(), "s=0.00\r\n");
}

// run_in_folder on every target (the host's differential test holds the
// file-system cases): names relative to the folder, a missing input, a
// missing folder, an output that stays untouched on an error.
class LibraryInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() / (std::string("heron-library-") + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void write(const char* name, const std::string& bytes) const {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::string read(const char* name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder;
};

TEST_F(LibraryInFolder, WritesTheLineThere) {
  write("input.txt", "3 4 5\r\n");
  const heron::Outcome o = heron::run_in_folder(folder.string().c_str());
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.output_written);
  EXPECT_EQ(o.output_bytes(), "s=6.00\r\n");
  EXPECT_EQ(read("output.txt"), "s=6.00\r\n");
}

TEST_F(LibraryInFolder, ErrorsLeaveTheOutputAlone) {
  write("output.txt", "previous\r\n");
  heron::Outcome o = heron::run_in_folder(folder.string().c_str());
  EXPECT_EQ(o.report_bytes(), "Runtime error   2 at 0040101A\r\n");
  write("input.txt", "1 2 10");
  o = heron::run_in_folder(folder.string().c_str());
  EXPECT_EQ(o.report_bytes(), "Runtime error 207 at 004010A5\r\n");
  EXPECT_FALSE(o.output_written);
  EXPECT_EQ(read("output.txt"), "previous\r\n");
  // The files of a failed run are closed: the folder can be removed and
  // input.txt written again.
  write("input.txt", "3 4 5");
  EXPECT_EQ(read("input.txt"), "3 4 5");
}

TEST_F(LibraryInFolder, MissingFolderIsAMissingPath) {
  const heron::Outcome o = heron::run_in_folder((folder / "absent").string().c_str());
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.report_bytes(), "Runtime error   3 at 0040101A\r\n");
}

#if !defined(_WIN32)
// run_in_folder_at: the folder is the one held open, whatever its path names
// by the time the case runs.
TEST_F(LibraryInFolder, AHeldFolderCannotBeSwappedForALink) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  std::filesystem::create_directories(folder / "case");
  std::filesystem::create_directories(folder / "elsewhere");
  std::ofstream(folder / "case/input.txt", std::ios::binary) << "3 4 5";
  std::ofstream(folder / "elsewhere/input.txt", std::ios::binary) << "6 8 10";
  const int held = open((folder / "case").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::filesystem::rename(folder / "case", folder / "moved");
  std::filesystem::create_directory_symlink("elsewhere", folder / "case");

  const heron::Outcome o = heron::run_in_folder_at(held);
  close(held);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(read("moved/output.txt"), "s=6.00\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere/output.txt"));
  // The thread's names are its own again afterwards.
  EXPECT_EQ(heron::run_in_folder((folder / "case").c_str()).output_bytes(), "s=24.00\r\n");
}

// A folder deeper than the system's path limit still runs, reached by
// descriptors one level at a time; the descriptor is left open for the caller.
TEST_F(LibraryInFolder, AFolderPastThePathLimitRuns) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  int level = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(level, 0);
  const std::string name(200, 'd');
  std::size_t length = folder.string().size();
  while (length <= PATH_MAX + name.size()) {
    ASSERT_EQ(mkdirat(level, name.c_str(), 0755), 0);
    const int next = openat(level, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(next, 0);
    close(level);
    level = next;
    length += 1 + name.size();
  }
  const int input = openat(level, "input.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(input, 0);
  ASSERT_EQ(::write(input, "3 4 5", 5), 5);
  close(input);

  EXPECT_EQ(heron::run_in_folder_at(level).output_bytes(), "s=6.00\r\n");
  EXPECT_EQ(heron::run_in_folder_at(level).status, 0);
  struct stat st;
  EXPECT_EQ(fstatat(level, "output.txt", &st, 0), 0);
  EXPECT_EQ(st.st_size, 8);
  EXPECT_EQ(close(level), 0);
}

// A file the caller holds (heron-batch's report) cannot be reached by a run
// through a link, for writing or reading: 32, as against another program's
// file, and its bytes stay. A second hold of it fails; a device is no file
// to hold.
TEST_F(LibraryInFolder, AHeldFileIsRefusedToRunsThatLinkToIt) {
  HERON_NEEDS_FILE_LOCKS();
  const std::filesystem::path held_name = folder / "report.tsv";
  const int held = open(held_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, "line\n", 5), 5);
  ASSERT_TRUE(heron::hold_file(held));
  write("input.txt", "3 4 5");
  std::filesystem::create_symlink(held_name, folder / "output.txt");
  heron::Outcome o = heron::run_in_folder(folder.c_str());
  EXPECT_EQ(o.status, 32);
  std::filesystem::remove(folder / "input.txt");
  std::filesystem::create_symlink(held_name, folder / "input.txt");
  o = heron::run_in_folder(folder.c_str());
  EXPECT_EQ(o.status, 32);
  EXPECT_EQ(read("report.tsv"), "line\n");

  const int again = open(held_name.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_FALSE(heron::hold_file(again));
  close(again);
  EXPECT_FALSE(heron::hold_file(-1));
  close(held);
  const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_TRUE(heron::hold_file(null_device));
  close(null_device);
}

// With regular_input_only, a FIFO nobody writes or a device as input.txt is
// refused at once (error 21) instead of waited on or read for ever; a
// regular file is read as ever.
TEST_F(LibraryInFolder, OnlyARegularInputIsReadWhenAsked) {
  HERON_NEEDS_PIPES();
  const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(mkfifo((folder / "input.txt").c_str(), 0644), 0);
  heron::Outcome o = heron::run_in_folder_at(held, true);
  EXPECT_EQ(o.status, 21);
  EXPECT_FALSE(o.output_written);
  std::filesystem::remove(folder / "input.txt");
  std::filesystem::create_symlink("/dev/zero", folder / "input.txt");
  EXPECT_EQ(heron::run_in_folder_at(held, true).status, 21);
  std::filesystem::remove(folder / "input.txt");
  write("input.txt", "3 4 5");
  o = heron::run_in_folder_at(held, true);
  EXPECT_EQ(o.output_bytes(), "s=6.00\r\n");
  close(held);
}

#if defined(__unix__)
// Under WriteSignalsBlocked, with SIGXFSZ left to its default action (which
// ends the process): a write past the file size limit ends the case as it
// does without it, and the signal it raised is gone when the block ends (a
// pending one would end the process then). In a child, for the limit.
TEST_F(LibraryInFolder, AFailedWriteUnderTheSignalBlockEndsOnlyItsCase) {
  HERON_NEEDS_PROCESSES();
  write("input.txt", "3 4 5");
  const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    const heron::Outcome alone = heron::run_in_folder_at(held);
    heron::Outcome blocked[2];
    {
      const heron::WriteSignalsBlocked block;
      blocked[0] = heron::run_in_folder_at(held);
      blocked[1] = heron::run_in_folder_at(held);
    }
    sigset_t pending;
    sigpending(&pending);
    bool same = alone.status != 0 && sigismember(&pending, SIGXFSZ) == 0;
    for (const heron::Outcome& o : blocked) {
      same = same && o.status == alone.status && o.report_bytes() == alone.report_bytes() &&
             o.output_bytes() == alone.output_bytes();
    }
    _exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(held);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The part of the line that fitted was taken back.
  EXPECT_EQ(read("output.txt"), "");
}
#endif

TEST(LibraryInFolderAt, AnInvalidDescriptorIsAnInvalidHandle) {
  for (const int descriptor : {-1, 1 << 20}) {
    const heron::Outcome o = heron::run_in_folder_at(descriptor);
    EXPECT_EQ(o.status, 6) << descriptor;
    EXPECT_FALSE(o.output_written) << descriptor;
  }
}
#endif

TEST(LibraryVersion, TheBuildsVersion) {
  const std::string version = heron::version();
  EXPECT_EQ(version, HERON_EXPECTED_VERSION);
  int major = -1, minor = -1, patch = -1;
  char rest[8] = {};
  const int fields = std::sscanf(version.c_str(), "%d.%d.%d%7s", &major, &minor, &patch, rest);
  EXPECT_TRUE(fields == 3 || (fields == 4 && std::string(rest) == "+dirty")) << version;
}

}  // namespace
}  // namespace heron_test
