// The walk by paths, on Windows: the system offers no folder descriptors to
// open names relative to, so a folder is named by its path from the top and
// a folder met twice is walked twice.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/tree_walk.h"

namespace heron::batch {
namespace fs = std::filesystem;

// Keeps only the hook between walks; each walk starts from its top with no record of earlier
// walks.
struct TreeWalk::State {
  std::function<void(std::string_view)> hook;

  // One call per folder. It reads the input.txt status and the listing, runs the hook, visits the
  // folder if it is a case, then recurses into its subfolders. A false from `visit` returns false
  // through every level.
  bool walk_folder(const fs::path& folder, const VisitCase& visit, const WalkFailure& failure) {
    const std::string name = folder.string();
    std::error_code error;
    const fs::file_status input = fs::symlink_status(folder / "input.txt", error);
    // Type none means the status itself failed (a missing input.txt gives not_found); the folder
    // and everything below it are skipped.
    if (input.type() == fs::file_type::none) {
      failure(name, error);
      return true;
    }
    std::vector<fs::path> children;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      std::error_code kind_error;
      // is_directory follows links, so the is_symlink test keeps links to folders out; an entry
      // whose kind cannot be read gives false and is skipped.
      if (entries->is_directory(kind_error) && !entries->is_symlink(kind_error)) {
        children.push_back(entries->path());
      }
    }
    // A listing that fails part way drops the folder whole, its own case included, since the visit
    // comes only after the listing.
    if (error) {
      failure(name, error);
      return true;
    }
    if (hook) hook(name);
    if (input.type() != fs::file_type::not_found) {
      // With descriptor -1 the visitor reaches the folder by its name.
      CaseFolder found{name, -1};
      if (!visit(found)) return false;
    }
    std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().native() < b.filename().native();
    });
    for (const auto& child : children) {
      if (!walk_folder(child, visit, failure)) return false;
    }
    return true;
  }
};

TreeWalk::TreeWalk() : state_(std::make_unique<State>()) {}
TreeWalk::~TreeWalk() = default;

bool TreeWalk::walk(const std::string& top, const VisitCase& visit, const WalkFailure& failure) {
  std::error_code error;
  const fs::file_status status = fs::status(top, error);
  // fs::status follows links, so a link given as the top is walked; true means the walk was not
  // stopped, even when the top failed.
  if (error || status.type() != fs::file_type::directory) {
    failure(top, error ? error : std::make_error_code(std::errc::not_a_directory));
    return true;
  }
  return state_->walk_folder(top, visit, failure);
}

void TreeWalk::set_folder_hook(std::function<void(std::string_view)> hook) {
  state_->hook = std::move(hook);
}

}  // namespace heron::batch
