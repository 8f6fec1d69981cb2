// The case folders of a tree, in a fixed order: a folder before the folders
// inside it, the folders inside it in byte order of their names. A folder is
// a case when it holds an entry named input.txt of any kind (a file, a
// directory, a broken link: heron decides what that entry gives). Links to
// folders are not followed, so a tree with a loop still ends.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace heron::batch {

// Visit returns false to stop the walk; Failure hears of a folder that could
// not be read (the walk goes on without it).
using VisitCase = std::function<bool(const std::filesystem::path& folder)>;
using WalkFailure = std::function<void(const std::filesystem::path& folder, std::error_code error)>;

// False when `visit` stopped the walk.
[[nodiscard]] bool walk_tree(const std::filesystem::path& top, const VisitCase& visit, const WalkFailure& failure);

}  // namespace heron::batch
