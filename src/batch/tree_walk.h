// The case folders of trees, in a fixed order: a folder before the folders
// inside it, the folders inside it in byte order of their names. A folder is
// a case when it holds an entry named input.txt of any kind (a file, a
// directory, a broken link: heron decides what that entry gives). Links to
// folders are not followed, so a tree with a loop still ends.
//
// On POSIX systems each folder is reached from its parent's descriptor
// (openat with O_NOFOLLOW), never by a path, so a folder swapped for a link
// while the walk runs is not followed either, at any depth: a folder past
// the system's path limit is walked as any other. Only a few descriptors
// stay open however deep the tree (a parent is reopened through "..", checked
// to be the folder that was left), and time and memory grow with the tree's
// size, not its depth squared. A folder is walked once per TreeWalk, however
// the tops overlap (the same top twice, a top and a folder inside it).
// On Windows the walk goes by paths, and a folder met twice is walked twice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace heron::batch {

// A case folder as the walk hands it on: its name (the top as given, then
// the names of the folders down to it, joined by '/') and, on POSIX, a
// descriptor of the folder, open for the length of the visit only (-1 on
// Windows, where the name is used).
struct CaseFolder {
  std::string_view name;
  int descriptor = -1;
  // The folder listed its input.txt as a regular file (not a link): its kind
  // need not be asked again before the run.
  bool input_regular = false;
  // It listed no output.txt, or one that is a regular file (not a link).
  bool output_plain = false;
  // The walk needs the descriptor no more (the folder has no subfolders to
  // open from it): take() gives it to the visitor, who closes it, and saves
  // a duplicate. -1 when the walk keeps it.
  bool takeable = false;
  bool taken = false;
  int take() {
    if (!takeable || taken) return -1;
    taken = true;
    return descriptor;
  }
};

// Visit returns false to stop the walk; Failure hears of a folder that could
// not be read (the walk goes on without it).
using VisitCase = std::function<bool(CaseFolder& folder)>;
using WalkFailure = std::function<void(std::string_view folder, std::error_code error)>;

class TreeWalk {
 public:
  TreeWalk();
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // Walks the tree at `top` (a link given as the top is followed). False when
  // `visit` stopped the walk.
  [[nodiscard]] bool walk(const std::string& top, const VisitCase& visit, const WalkFailure& failure);

  // A seam for tests: called with each folder's name after the folder was
  // opened and read, before it is visited and before any folder inside it is
  // opened, so a test can change the tree exactly there.
  void set_folder_hook(std::function<void(std::string_view folder)> hook);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace heron::batch
