// SPDX-License-Identifier: MIT
// The review files below a folder, as view, check and site find them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

// Whether a file name is review.dat in any spelling.
[[nodiscard]] bool reviewname(std::string_view name);

// How deep a walk goes below its folder: far deeper than any disk of a
// magazine, and shallow enough that a tree made to be endless ends soon.
inline constexpr int kMaxWalkDepth = 256;

struct WalkOptions {
  // Follow symbolic links that lead out of the folder walked, to files and
  // to folders. Without it such a link is skipped: a collection from
  // elsewhere must not publish what it points at.
  bool followlinks = false;
  // A folder not to walk into (the site's own output, when it lies in the
  // collection); empty for none.
  std::string skip;
  // Paths left out: globs ('*' any run, '?' one character, either across
  // '/' as well) matched against each file's and folder's path below the
  // folder walked, and against its name alone.
  std::vector<std::string> excludes;
  // Also gather every other regular file met (Walk::others), for a caller
  // that looks into them as containers.
  bool others = false;
};

// Whether text matches the glob ('*' any run of characters, '?' one).
[[nodiscard]] bool globmatch(std::string_view glob, std::string_view text);

// Whether one of options' excludes matches a path below the folder walked,
// or its name alone.
[[nodiscard]] bool excluded(const WalkOptions& options, std::string_view name,
                            std::string_view below);

// What a walk found: the review files, in byte order of their paths, and
// what it could not walk or chose to leave, each with its path and why.
struct Walk {
  std::vector<std::string> files;
  struct Problem {
    std::string path;
    std::string why;
    bool error = true;  // a part of the tree that could not be read; else a skip by rule
  };
  std::vector<Problem> problems;
  // The folders below which something could not be read, as found: their
  // reviews are not known to be gone.
  std::vector<std::string> unread;
  // With WalkOptions::others, the regular files not named review.dat.
  std::vector<std::string> others;
};

// Walks path: the path itself when it is no folder, else every file in it
// named review.dat in any case, at any depth up to kMaxWalkDepth. Memory
// grows with the depth, not its square: one folder's names at a time for
// each level. Links to folders are walked into only with followlinks.
[[nodiscard]] Walk walkreviews(const std::string& path, const WalkOptions& options = {});

}  // namespace psri::tool
