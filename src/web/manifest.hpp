// SPDX-License-Identifier: MIT
// What psri-tool site wrote into its folder, as its manifest records it
// (.psri-site.json): each file's name, size and hash, and the review folder
// a page was made from, so that a later run removes only files of its own
// that still hold what it wrote, and keeps the pages of reviews it could
// not look at.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

inline constexpr const char* kManifestName = ".psri-site.json";
// A manifest of 100,000 reviews, two files each with long folder names,
// takes some 40 MB; anything larger is no manifest of ours.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{64} << 20;

struct ManifestEntry {
  std::uint64_t size = 0;
  std::string hash;    // filehash of the bytes written
  std::string folder;  // the review's folder below the collection; "" for the index's files
  // For a review's files: a hash of all they were made from (the review's
  // bytes, its code page, its page's links and shared files, the program's
  // version), so that a later run that would make the same files leaves
  // them be; "" where unknown.
  std::string made;
};

struct Manifest {
  std::map<std::string, ManifestEntry> files;  // by name in the site's folder
  // Whether the files listed can be trusted as the last run's: false for a
  // manifest that can't be read, isn't one, or is of an older kind without
  // sizes and hashes. Nothing is removed by an untrusted one.
  bool trusted = true;
};

// A name the site writes: letters, digits, '.', '_' and '-', ending in
// .html, .dat, .js, .css, .png or .xml, not hidden; only such names are
// taken from a manifest.
[[nodiscard]] bool sitename(const std::string& name);
// Whether a name is one of the files the site's pages share (page-*.js,
// page-*.css, glyphs-*.js); a review's files end in .html, .dat or .png.
[[nodiscard]] bool sharedfile(const std::string& name);

// Sixteen hex digits of the FNV-1a 64-bit hash of bytes; fnv1a goes on
// from a running value, for bytes written in parts.
inline constexpr std::uint64_t kFnvStart = 14695981039346656037ull;
[[nodiscard]] std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) noexcept;
[[nodiscard]] std::string hexhash(std::uint64_t h);
[[nodiscard]] inline std::string filehash(std::string_view bytes) {
  return hexhash(fnv1a(kFnvStart, bytes));
}

// Reads out's manifest. None at all is an empty, trusted one; warning is
// set (and the manifest untrusted) for one that is not what site writes.
[[nodiscard]] Manifest readmanifest(const std::string& out, std::string& warning);

// The manifest's bytes.
[[nodiscard]] std::string manifestbytes(const Manifest& manifest);

// Whether out's file of name is a regular file (not a link of any kind)
// that still holds what entry records, its size and hash: read back and
// hashed, as a file may have been changed and its time set back.
[[nodiscard]] bool stillholds(const std::string& out, const std::string& name,
                              const ManifestEntry& entry);

// Removes from out the files before lists and now does not, each only while
// it is a regular file of the size and hash recorded. A page (and its
// download) whose folder lies at or below one of unread is kept, and goes
// into now: its review was not seen, so it is not known to be gone. While
// any page stays as the last run wrote it (such a page, or one kept is
// true of: its review could not be read), so do the last run's shared
// files (sharedfile), which it may load.
void removestale(const std::string& out, const Manifest& before, Manifest& now,
                 const std::vector<std::string>& unread, bool kept = false);

}  // namespace psri::tool
