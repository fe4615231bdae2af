// SPDX-License-Identifier: MIT
#include "files/reviewfiles.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "files/files.hpp"

namespace psri::tool {

bool reviewname(const std::string& name) {
  if (name.size() != 10) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != "review.dat"[i]) return false;
  }
  return true;
}

std::vector<std::string> reviewfiles(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fspath(path), ec)) return {path};
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(
           fspath(path), fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Anything of the name but a folder is taken: one that is no readable
    // file (a FIFO, a broken link) is then reported, not silently left out.
    if (!it->is_directory(ec) && reviewname(utf8path(it->path().filename()))) {
      found.push_back(utf8path(it->path()));
    }
  }
  std::sort(found.begin(), found.end());
  if (found.empty()) why = "no review file (review.dat in any case) in it";
  return found;
}

}  // namespace psri::tool
