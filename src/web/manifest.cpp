// SPDX-License-Identifier: MIT
#include "web/manifest.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "reviewfile/json.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

// Keeps the record of a site run's output and uses it to clear away what an earlier run left
// behind. A manifest goes from readmanifest to removestale as before, is compared with the new
// run's now, and manifestbytes turns a manifest back into text. removestale can add entries to
// now, so now has to be serialized after that call for them to be recorded. sitename limits which
// recorded names are taken up, and stillholds compares a file with its recorded size and hash
// before it is removed.
constexpr int kVersion = 2;

// The '/' check keeps siblings apart: with top "games", "games" and "games/rpg" are below it, but
// "games2" is not. A top of "." or "" is the root, which holds every folder.
bool below(const std::string& folder, const std::string& top) {
  if (top == "." || top.empty()) return true;
  return folder == top || (folder.size() > top.size() && folder.compare(0, top.size(), top) == 0 &&
                           folder[top.size()] == '/');
}

// Whether name goes on past end and ends in it.
bool endsin(const std::string& name, const char* end) {
  const std::size_t n = std::strlen(end);
  // Strictly longer, so a bare ".js" does not count, and the subtraction can't wrap around.
  return name.size() > n && name.compare(name.size() - n, n, end) == 0;
}

}  // namespace

bool sitename(const std::string& name) {
  const auto ends = [&](const char* end) { return endsin(name, end); };
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  if (!ends(".html") && !ends(".dat") && !ends(".js") && !ends(".css") && !ends(".png") &&
      !ends(".xml"))
    return false;
  // No '/' or '\' passes, so a name can't lead out of the site's folder.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool sharedfile(const std::string& name) {
  return (name.rfind("page-", 0) == 0 || name.rfind("glyphs-", 0) == 0) &&
         (endsin(name, ".js") || endsin(name, ".css"));
}

bool stillholds(const std::string& out, const std::string& name, const ManifestEntry& entry) {
  const std::string path = out + "/" + name;
  std::error_code ec;
  // symlink_status looks at the name itself and doesn't follow it, so a link to a regular file
  // fails here, as does a missing file.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(fspath(path), ec))) {
    return false;
  }
  // Read whole up to its recorded size: a larger file is refused unread.
  Input in;
  std::string why;
  return readinput(path, entry.size, true, in, why) && in.bytes.size() == entry.size &&
         filehash(in.bytes) == entry.hash;
}

std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) noexcept {
  // The cast matters where char is signed: a byte of 0x80 or more would sign-extend and change the
  // hash's upper bits. The product wraps modulo 2^64.
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::string hexhash(std::uint64_t h) {
  // Sixteen digits and the terminating null; leading zeros are kept, so equal hashes are equal
  // strings.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

Manifest readmanifest(const std::string& out, std::string& warning) {
  Manifest m;
  const std::string path = out + "/" + kManifestName;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(fspath(path), ec))) return m;
  // From here a manifest exists, and it stays untrusted on each early return until every entry has
  // been read.
  m.trusted = false;
  Input in;
  std::string why;
  if (issymlink(path)) {
    warning = "a symbolic link, not the site's manifest; nothing is removed";
    return m;
  }
  if (!readinput(path, kMaxManifestBytes, true, in, why)) {
    warning = why + "; nothing is removed";
    return m;
  }
  // With exceptions off, bad JSON yields a discarded value, which is_object refuses below.
  const json j = json::parse(in.bytes, nullptr, false);
  if (!j.is_object() || !j.contains("files") || !j["files"].is_array()) {
    warning = "not a manifest psri-tool site wrote; nothing is removed";
    return m;
  }
  if (!j.contains("version") || j["version"] != kVersion) {
    warning =
        "a manifest without sizes and hashes, from an older psri-tool; nothing is removed this "
        "time";
    return m;
  }
  for (const json& f : j["files"]) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
        !f["size"].is_number_unsigned() || !f.contains("hash") || !f["hash"].is_string() ||
        !f.contains("folder") || !f["folder"].is_string()) {
      // One malformed entry discards the whole list, while a well-formed entry with a name
      // sitename refuses is only skipped.
      warning = "a manifest with an entry that is not one; nothing is removed";
      m.files.clear();
      return m;
    }
    const std::string name = f["name"];
    if (!sitename(name)) continue;
    const bool made = f.contains("made") && f["made"].is_string();
    m.files[name] = {f["size"].get<std::uint64_t>(), f["hash"], f["folder"],
                     made ? f["made"].get<std::string>() : ""};
  }
  m.trusted = true;
  return m;
}

// Written by hand, as nlohmann::json writes it with an indent of one (its
// members in the byte order of their names): for a site of thousands of
// reviews, a tree of json values took 50 ms of the run's last, single-
// threaded part. Site.ManifestIsWhatNlohmannWrites holds it to that.
std::string manifestbytes(const Manifest& manifest) {
  std::string out = "{\n \"files\": [";
  const char* between = "\n";
  // The map iterates in name order, so the same entries give the same bytes.
  for (const auto& [name, e] : manifest.files) {
    out += between;
    out += "  {\n   \"folder\": " + jsonstring(e.folder) + ",\n   \"hash\": " + jsonstring(e.hash);
    if (!e.made.empty()) out += ",\n   \"made\": " + jsonstring(e.made);
    out += ",\n   \"name\": " + jsonstring(name) + ",\n   \"size\": " + std::to_string(e.size) +
           "\n  }";
    between = ",\n";
  }
  out += manifest.files.empty() ? "]" : "\n ]";
  out += ",\n \"version\": " + std::to_string(kVersion) +
         ",\n \"written_by\": \"psri-tool site\"\n}\n";
  return out;
}

void removestale(const std::string& out, const Manifest& before, Manifest& now,
                 const std::vector<std::string>& unread, bool kept) {
  if (!before.trusted) return;
  const auto unseen = [&](const ManifestEntry& e) {
    return !e.folder.empty() &&
           std::any_of(unread.begin(), unread.end(),
                       [&](const std::string& u) { return below(e.folder, u); });
  };
  // A pass of its own, since kept must be settled before any shared file is judged: "glyphs-1.js"
  // sorts before "zork.html", and a single pass would remove it before reaching the page that
  // needs it.
  for (const auto& [name, e] : before.files) {
    if (!now.files.count(name) && unseen(e)) {
      now.files[name] = e;  // may still be there
      kept = true;
    }
  }
  for (const auto& [name, e] : before.files) {
    // Covers both what this run wrote and what the pass above carried over.
    if (now.files.count(name)) continue;
    if (kept && e.folder.empty() && sharedfile(name)) {
      now.files[name] = e;
      continue;
    }
    // Only a file that still holds what the last run wrote: never one the
    // manifest was edited to name, nor one its owner changed since.
    if (stillholds(out, name, e)) removeregular(out + "/" + name);
  }
}

}  // namespace psri::tool
