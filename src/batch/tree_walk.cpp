/*
 * Walks a tree by paths with std::filesystem. walk_tree checks that the top is a directory, then
 * walk_folder visits a folder when it holds an input.txt entry of any kind. It then lists the
 * folder's subdirectories that are not links, sorts them by their names and recurses into them in
 * that order. Read errors go to `failure` and the walk goes on; only a false from `visit` stops
 * it, passed back up through every level.
 */
#include "batch/tree_walk.h"

#include <algorithm>
#include <string>
#include <vector>

namespace heron::batch {
namespace fs = std::filesystem;
namespace {

bool walk_folder(const fs::path& folder, const VisitCase& visit, const WalkFailure& failure) {
  std::error_code error;
  // symlink_status does not follow links, so a broken link named input.txt still makes a case;
  // type none means the status could not be read at all.
  const fs::file_status input = fs::symlink_status(folder / "input.txt", error);
  if (input.type() == fs::file_type::none) {
    failure(folder, error);
    return true;
  }
  if (input.type() != fs::file_type::not_found && !visit(folder)) return false;

  std::vector<fs::path> children;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code kind_error;
    if (entries->is_directory(kind_error) && !entries->is_symlink(kind_error)) {
      children.push_back(entries->path());
    }
  }
  if (error) {
    failure(folder, error);
    return true;
  }
  std::sort(children.begin(), children.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (const auto& child : children) {
    if (!walk_folder(child, visit, failure)) return false;
  }
  return true;
}

}  // namespace

bool walk_tree(const fs::path& top, const VisitCase& visit, const WalkFailure& failure) {
  std::error_code error;
  const fs::file_status status = fs::status(top, error);
  if (error || status.type() != fs::file_type::directory) {
    // A top that exists but is not a folder is reported as not_a_directory.
    failure(top, error ? error : std::make_error_code(std::errc::not_a_directory));
    return true;
  }
  return walk_folder(top, visit, failure);
}

}  // namespace heron::batch
