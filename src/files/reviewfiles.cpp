// SPDX-License-Identifier: MIT
#include "files/reviewfiles.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "files/files.hpp"
#include "files/system.hpp"
#include "platform/names.hpp"

namespace psri::tool {

namespace fs = std::filesystem;

bool reviewname(std::string_view name) {
  return dos::samename(name, "REVIEW.DAT");
}

bool globmatch(std::string_view glob, std::string_view text) {
  // The classic two-cursor match: on a mismatch, back to just after the
  // last '*' with one more character given to it.
  std::size_t g = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
      ++g;
      ++t;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      mark = t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

bool excluded(const WalkOptions& options, std::string_view name, std::string_view below) {
  for (const std::string& glob : options.excludes) {
    if (globmatch(glob, name) || globmatch(glob, below)) return true;
  }
  return false;
}

namespace {

// One walk: the path of the folder being read, grown and cut back a name
// at a time, and for each level only the names of the folders still to
// walk, so that memory grows with the depth; one folder open at a time.
class Walker {
 public:
  Walker(const WalkOptions& options, Walk& walk) : options_(options), walk_(walk) {}

  void start(const fs::path& root) {
    std::error_code ec;
    root_ = fs::weakly_canonical(root, ec);
    if (ec) root_ = root;
    if (!options_.skip.empty()) {
      skip_ = fs::weakly_canonical(fspath(options_.skip), ec);
      if (ec) skip_.clear();
    }
    current_ = root;
    start_ = root;
    folder(0);
  }

 private:
  void problem(const fs::path& path, std::string why, bool error) {
    walk_.problems.push_back({utf8path(path), std::move(why), error});
    if (error) walk_.unread.push_back(utf8path(path));
  }

  // Whether one of the excludes matches the path below the folder walked,
  // or its name.
  bool excluded(const fs::path& p) const {
    if (options_.excludes.empty()) return false;
    return tool::excluded(options_, utf8path(p.filename()), utf8path(p.lexically_relative(start_)));
  }

  // Whether a link's target lies inside the folder walked.
  bool inside(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return true;  // a broken link: the file's read reports it
    const auto [r, t] = std::mismatch(root_.begin(), root_.end(), target.begin(), target.end());
    return r == root_.end();
  }

  // Walks current_, a folder depth levels below the root.
  void folder(int depth) {
    const fs::path& dir = current_;
    if (depth > kMaxWalkDepth) {
      problem(dir,
              "deeper than the " + std::to_string(kMaxWalkDepth) + " folders a walk goes; not read",
              true);
      return;
    }
    std::error_code ec;
    if (!skip_.empty() && fs::equivalent(dir, skip_, ec)) return;
    // This folder's entries first, then its folders one by one: only the
    // names of the folders still to walk stay while a deeper one is read.
    std::vector<fs::path> folders;
    std::vector<system::FolderEntry> entries;
    std::string why;
    const bool whole = system::listfolder(dir, entries, why);
    for (const system::FolderEntry& e : entries) {
      const fs::path p = dir / e.name;
      if (excluded(p)) continue;
      if (e.link && !options_.followlinks && !inside(p)) {
        if (e.folder || reviewname(utf8path(e.name))) {
          problem(
              p,
              "a symbolic link that leads out of the folder; skipped (--follow-links follows it)",
              false);
        }
        continue;
      }
      if (e.folder && (!e.link || options_.followlinks)) {
        folders.push_back(e.name);
      } else if (e.folder) {
        continue;  // a link to a folder inside this one, met there
      } else if (reviewname(utf8path(e.name))) {
        // Anything of the name but a folder is taken: one that is no readable
        // file (a FIFO, a broken link) is then reported, not left out.
        walk_.files.push_back(utf8path(p));
      } else if (options_.others && e.regular) {
        walk_.others.push_back(utf8path(p));
      }
    }
    if (!whole) problem(dir, why, true);
    std::sort(folders.begin(), folders.end());
    for (const fs::path& name : folders) {
      current_ /= name;
      folder(depth + 1);
      current_ = current_.parent_path();
    }
  }

  const WalkOptions& options_;
  Walk& walk_;
  fs::path root_, skip_;
  fs::path current_;  // the one path of the walk: a name longer at each level
  fs::path start_;    // the folder walked, as given
};

}  // namespace

Walk walkreviews(const std::string& path, const WalkOptions& options) {
  Walk walk;
  std::error_code ec;
  if (!fs::is_directory(fspath(path), ec)) {
    walk.files.push_back(path);
    return walk;
  }
  Walker(options, walk).start(fspath(path));
  std::sort(walk.files.begin(), walk.files.end());
  return walk;
}

}  // namespace psri::tool
