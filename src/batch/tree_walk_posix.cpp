// The walk by descriptors. The folders from the top down to the current one
// form a stack; each level keeps its identity (device and inode), the names
// of its subfolders not yet walked, and a descriptor while it is among the
// deepest few. Leaving a level reopens its parent through ".." when the
// parent's descriptor was closed, and takes it only if it is the folder that
// was left; otherwise the parent is reached again from the nearest open
// ancestor, name by name, each checked the same way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/tree_walk.h"
#include "platform/retry.h"

namespace heron::batch {
namespace {

// Descriptors held besides the top's: enough that reopening through ".." is
// rare in a wide tree, few enough for any descriptor limit.
constexpr std::size_t open_levels = 16;

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// The folders walked so far, by identity. Open addressing in one flat table:
// a lookup is a probe or two of adjacent slots, where a set of nodes chases
// a pointer through memory for each of a large tree's folders. Folders made
// together mostly have neighbouring inode numbers, so runs of 64 numbers keep
// their order in the table (one cache line serves several lookups) and only
// the runs are scattered by a mixing hash, so no stride of inode numbers
// crowds the table.
class IdentitySet {
 public:
  // True when `id` was not in the set (it is now).
  bool insert(const Identity& id) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    return place(id);
  }

 private:
  struct Slot {
    Identity id;
    bool used;
  };

  static constexpr unsigned run_bits = 6;

  static std::size_t mix(const Identity& id) {
    const auto inode = static_cast<std::uint64_t>(id.inode);
    std::uint64_t x =
        (inode >> run_bits) ^ static_cast<std::uint64_t>(id.device) * 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    return static_cast<std::size_t>((x << run_bits) | (inode & ((1u << run_bits) - 1)));
  }

  bool place(const Identity& id) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = mix(id) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot = Slot{id, true};
        ++count_;
        return true;
      }
      if (slot.id == id) return false;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 512 : slots_.size() * 2, Slot{{}, false});
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.used) place(slot.id);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

struct Level {
  Identity identity;
  int descriptor;                     // -1 while closed
  std::string name;                   // as opened from the parent (the top: as given)
  std::size_t path_length;            // of the path text down to and including this level
  std::vector<std::string> children;  // subfolders, sorted
  std::size_t next = 0;               // the first child not yet walked
};

using platform::retry_interrupted;

std::error_code system_error(int error) {
  return {error, std::generic_category()};
}

// What a folder's listing tells: its subfolders (not links to folders),
// whether it is a case, and whether its input.txt is listed as a regular file.
struct Listing {
  std::vector<std::string> children;
  bool is_case = false;
  bool input_regular = false;
  bool output_plain = true;  // no output.txt, or a regular file
};

// One entry of the listing (a folder of unknown kind that cannot be asked
// is no folder to walk).
void take_entry(int descriptor, const char* name, unsigned char type, Listing& listing) {
  const std::string_view text = name;
  if (text == "." || text == "..") return;
  if (text == "input.txt") {
    listing.is_case = true;
    listing.input_regular = type == DT_REG;
  }
  if (text == "output.txt") listing.output_plain = type == DT_REG;
  bool folder = type == DT_DIR;
  if (type == DT_UNKNOWN) {
    struct stat st;
    folder = fstatat(descriptor, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }
  if (folder) listing.children.emplace_back(text);
}

#if defined(__linux__) && defined(SYS_getdents64)

// The kernel's listing record (getdents64).
struct LinuxEntry {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Reads the listing straight from the folder's own descriptor: openat does
// not care where its read position stands, and a directory stream would cost
// a duplicate descriptor and the checks fdopendir makes. False with errno
// when the folder cannot be read.
bool read_folder(int descriptor, char* buffer, std::size_t size, Listing& listing) {
  for (;;) {
    const long got = retry_interrupted(
        [&] { return static_cast<int>(syscall(SYS_getdents64, descriptor, buffer, size)); });
    if (got < 0) return false;
    if (got == 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxEntry*>(buffer + at);
      at += entry->length;
      take_entry(descriptor, entry->name, entry->type, listing);
    }
  }
  std::sort(listing.children.begin(), listing.children.end());
  return true;
}

#else

bool read_folder(int descriptor, char*, std::size_t, Listing& listing) {
  // The listing is read through a descriptor of its own: closedir closes it,
  // and the level's descriptor stays for openat.
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    close(copy);
    errno = error;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    take_entry(descriptor, entry->d_name, entry->d_type, listing);
  }
  const int error = errno;
  closedir(dir);
  errno = error;
  if (error != 0) return false;
  std::sort(listing.children.begin(), listing.children.end());
  return true;
}

#endif

// A folder opened from `at`. One that may be searched but not listed (no
// read permission) is still opened to reach its files, with why it cannot be
// listed: it may be a case, as heron run there would find its input.txt.
struct Opened {
  int descriptor;
  int listing_error;
};

Opened open_folder(int at, const char* name, int flags) {
  const int descriptor = retry_interrupted([&] { return openat(at, name, flags); });
  if (descriptor >= 0 || errno != EACCES) return Opened{descriptor, 0};
#if defined(O_PATH)
  const int reach = retry_interrupted([&] { return openat(at, name, flags | O_PATH); });
  if (reach >= 0) return Opened{reach, EACCES};
  errno = EACCES;
#endif
  return Opened{-1, 0};
}

bool identity_of(int descriptor, Identity& identity) {
  struct stat st;
  if (fstat(descriptor, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  identity = Identity{st.st_dev, st.st_ino};
  return true;
}

}  // namespace

struct TreeWalk::State {
  static constexpr std::size_t listing_buffer_size = 32 * 1024;
  std::unique_ptr<char[]> buffer{new char[listing_buffer_size]};  // left uninitialised
  IdentitySet walked;
  std::function<void(std::string_view)> hook;
  std::vector<Level> stack;
  std::string path;

  ~State() { close_all(); }

  void close_all() {
    for (Level& level : stack) {
      if (level.descriptor >= 0) close(level.descriptor);
    }
    stack.clear();
  }

  void append_name(const std::string& name) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
  }

  // Takes `descriptor` (of a folder opened as `name`) onto the stack unless it
  // was walked already. False when `visit` stopped the walk.
  bool enter(Opened opened, const std::string& name, const VisitCase& visit,
             const WalkFailure& failure) {
    const int descriptor = opened.descriptor;
    const std::size_t parent_length = path.size();
    append_name(name);
    Identity identity{};
    Listing listing;
    bool readable = identity_of(descriptor, identity);
    const bool first_time = readable && walked.insert(identity);
    if (first_time && opened.listing_error != 0) {
      failure(path, system_error(opened.listing_error));
      struct stat st;
      listing.is_case = fstatat(descriptor, "input.txt", &st, AT_SYMLINK_NOFOLLOW) == 0;
      listing.input_regular = listing.is_case && S_ISREG(st.st_mode);
      listing.output_plain = false;  // not listed: asked before the run
    } else if (first_time) {
      readable = read_folder(descriptor, buffer.get(), listing_buffer_size, listing);
    }
    if (!readable) failure(path, system_error(errno));
    if (!readable || !first_time) {
      close(descriptor);
      path.resize(parent_length);
      return true;
    }
    const bool leaf = listing.children.empty();
    stack.push_back(Level{identity, descriptor, name, path.size(), std::move(listing.children)});
    // Bounded descriptors: the top's, and the deepest levels'.
    if (stack.size() > open_levels + 1) {
      Level& far = stack[stack.size() - open_levels - 1];
      if (far.descriptor >= 0) {
        close(far.descriptor);
        far.descriptor = -1;
      }
    }
    if (hook) hook(path);
    if (!listing.is_case) return true;
    // A folder with nothing to open below it is left without its descriptor,
    // unless that is the way back to a parent whose own was closed.
    const bool parent_open = stack.size() < 2 || stack[stack.size() - 2].descriptor >= 0;
    CaseFolder found{path, descriptor, listing.input_regular, listing.output_plain,
                     leaf && parent_open};
    const bool go_on = visit(found);
    if (found.taken) stack.back().descriptor = -1;
    return go_on;
  }

  // Reopens the closed level `index` from the open level below it through
  // "..", or from the nearest open ancestor above it by names. Levels that are
  // no longer where the walk left them are reported and dropped.
  void reopen(std::size_t index, const WalkFailure& failure) {
    const int below = stack[index + 1].descriptor;
    const int up = retry_interrupted([&] { return openat(below, "..", folder_flags); });
    Identity identity{};
    if (up >= 0 && identity_of(up, identity) && identity == stack[index].identity) {
      stack[index].descriptor = up;
      return;
    }
    if (up >= 0) close(up);
    std::size_t open = index;
    while (stack[open].descriptor < 0) --open;  // the top is always open
    for (std::size_t i = open + 1; i <= index; ++i) {
      Level& level = stack[i];
      const int fd = retry_interrupted(
          [&] { return openat(stack[i - 1].descriptor, level.name.c_str(), folder_flags); });
      if (fd >= 0 && identity_of(fd, identity) && identity == level.identity) {
        level.descriptor = fd;
        continue;
      }
      if (fd >= 0) close(fd);
      // The folder was moved or replaced: what is left of it is not walked.
      path.resize(level.path_length);
      failure(path, system_error(ENOENT));
      for (std::size_t j = i; j < stack.size(); ++j) {
        if (stack[j].descriptor >= 0) close(stack[j].descriptor);
      }
      stack.resize(i);
      return;
    }
  }

  bool walk(const std::string& top, const VisitCase& visit, const WalkFailure& failure) {
    close_all();
    path.clear();
    // The top as the user named it: a link given there is followed.
    const Opened top_folder =
        open_folder(AT_FDCWD, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top_folder.descriptor < 0) {
      failure(top, system_error(errno));
      return true;
    }
    if (!enter(top_folder, top, visit, failure)) return stop();
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.children.size()) {
        leave(failure);
        continue;
      }
      const std::string name = std::move(level.children[level.next++]);
      path.resize(level.path_length);
      const Opened child = open_folder(level.descriptor, name.c_str(), folder_flags);
      if (child.descriptor < 0) {
        // Gone, or no longer a folder (a link put in its place is not followed).
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
          append_name(name);
          failure(path, system_error(errno));
        }
        continue;
      }
      if (!enter(child, name, visit, failure)) return stop();
    }
    return true;
  }

  // The deepest level is done. Its descriptor is the way back to a parent
  // whose own was closed, so it is closed only once the parent is open.
  void leave(const WalkFailure& failure) {
    const std::size_t index = stack.size() - 1;
    if (index > 0 && stack[index - 1].descriptor < 0) reopen(index - 1, failure);
    if (stack.size() == index + 1) {
      if (stack.back().descriptor >= 0) close(stack.back().descriptor);
      stack.pop_back();
    }
    if (!stack.empty()) path.resize(stack.back().path_length);
  }

  bool stop() {
    close_all();
    return false;
  }
};

TreeWalk::TreeWalk() : state_(std::make_unique<State>()) {}
TreeWalk::~TreeWalk() = default;

bool TreeWalk::walk(const std::string& top, const VisitCase& visit, const WalkFailure& failure) {
  return state_->walk(top, visit, failure);
}

void TreeWalk::set_folder_hook(std::function<void(std::string_view)> hook) {
  state_->hook = std::move(hook);
}

}  // namespace heron::batch
