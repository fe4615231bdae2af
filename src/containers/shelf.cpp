// SPDX-License-Identifier: MIT
#include "containers/shelf.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "containers/container.hpp"

namespace psri::tool {

namespace fs = std::filesystem;

namespace {

// A review read out of a container is kept for the next read of its path:
// a walk reads the reviews it finds, and site, check and view read them
// again right after, so that each container is read through once. The
// store is bounded, the oldest let go first, and an entry holds only while
// the file on disk it came from is unchanged.
inline constexpr std::size_t kMaxKeptBytes = 64u << 20;

// What tells that a file on disk is the one read before.
struct Stamp {
  std::uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampof(const std::string& host) {
  std::error_code ec;
  Stamp s;
  s.size = fs::file_size(fspath(host), ec);
  if (ec) return std::nullopt;
  s.time = fs::last_write_time(fspath(host), ec);
  if (ec) return std::nullopt;
  return s;
}

class Kept {
 public:
  void put(const std::string& path, const Stamp& stamp, const std::string& bytes) {
    if (bytes.size() > kMaxKeptBytes / 4) return;
    const std::lock_guard lock(mutex_);
    if (const auto it = index_.find(path); it != index_.end()) {
      bytes_ -= it->second->bytes.size();
      items_.erase(it->second);
      index_.erase(it);
    }
    items_.push_back({path, stamp, bytes});
    index_[path] = std::prev(items_.end());
    bytes_ += bytes.size();
    while (bytes_ > kMaxKeptBytes) {
      bytes_ -= items_.front().bytes.size();
      index_.erase(items_.front().path);
      items_.pop_front();
    }
  }

  bool get(const std::string& path, const Stamp& stamp, std::string& bytes) {
    const std::lock_guard lock(mutex_);
    const auto it = index_.find(path);
    if (it == index_.end() || !(it->second->stamp == stamp)) return false;
    bytes = it->second->bytes;
    return true;
  }

 private:
  struct Item {
    std::string path;
    Stamp stamp;
    std::string bytes;
  };
  std::mutex mutex_;
  std::list<Item> items_;  // the oldest first
  std::unordered_map<std::string, std::list<Item>::iterator> index_;
  std::size_t bytes_ = 0;
};

Kept& kept() {
  static Kept k;
  return k;
}

bool separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::vector<std::string> partsof(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !separator(path[end])) ++end;
    if (end > at && path.substr(at, end - at) != ".") parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool samename(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Whether name lies below the folder, its names matched ignoring case.
bool within(std::string_view name, std::string_view folder) {
  return name.size() > folder.size() && name[folder.size()] == '/' &&
         samename(name.substr(0, folder.size()), folder);
}

std::string basename(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// How well a member's name matches the first parts of a path, as the
// viewer prefers spellings: the exact one, then the one in capitals, then
// the first in byte order. (0 parts: no match.)
struct Match {
  std::size_t index = 0;
  std::size_t parts = 0;
  int rank = 0;  // 2 exact, 1 in capitals, 0 another spelling
};

std::optional<Match> findmember(const Container& c, const std::vector<std::string>& rest) {
  std::optional<Match> best;
  const auto& members = c.members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (m.kind == Member::Kind::kUnsafe) continue;
    const std::vector<std::string> parts = partsof(m.name);
    if (parts.empty() || parts.size() > rest.size()) continue;
    bool same = true, exact = true, capitals = true;
    for (std::size_t p = 0; p < parts.size() && same; ++p) {
      same = samename(parts[p], rest[p]);
      exact = exact && parts[p] == rest[p];
      capitals = capitals && std::none_of(parts[p].begin(), parts[p].end(),
                                          [](char ch) { return ch >= 'a' && ch <= 'z'; });
    }
    if (!same) continue;
    const Match here{i, parts.size(), exact ? 2 : capitals ? 1 : 0};
    const bool better = !best || here.parts > best->parts ||
                        (here.parts == best->parts &&
                         (here.rank > best->rank || (here.rank == best->rank && here.rank == 0 &&
                                                     m.name < members[best->index].name)));
    if (better) best = here;
  }
  return best;
}

std::string join(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : "/") + parts[i];
  return out;
}

// A container found on the way along a path, with all it takes to read
// it: its bytes (a file, or a member held in memory) and what is left of
// the path inside it.
struct Located {
  Budget budget;
  std::unique_ptr<FileBytes> file;
  std::deque<std::string> held;  // members read into memory, which nested containers lie in
  std::unique_ptr<fat::MemoryBytes> memory;
  std::unique_ptr<Container> container;
  std::string display;                // the container's path, as given
  std::vector<std::string> rest;      // the parts of the path inside it
  std::optional<std::size_t> member;  // the member they name, when they name one
  bool folder = false;                // they name a folder inside
  int depth = 1;
  Stamp stamp;
};

const fat::Bytes& bytesof(const Located& l) {
  return l.memory ? static_cast<const fat::Bytes&>(*l.memory) : *l.file;
}

// Opens the container at l's bytes, of the depth l has.
bool openhere(Located& l, std::string& why) {
  const ContainerKind kind = containerkind(bytesof(l));
  if (kind == ContainerKind::kNone) {
    why = std::strerror(ENOTDIR);
    return false;
  }
  l.container = opencontainer(bytesof(l), kind, l.budget, why);
  return l.container != nullptr;
}

// Follows path from its host file (of the stamp given, where the caller
// has it) down through containers to the one its last parts lie in.
std::unique_ptr<Located> locate(const std::string& path, const std::string& host, std::string& why,
                                std::optional<Stamp> stamp = std::nullopt) {
  auto l = std::make_unique<Located>();
  if (!stamp) stamp = stampof(host);
  l->file = std::make_unique<FileBytes>();
  if (!stamp || !l->file->open(host, why)) {
    if (why.empty()) why = std::strerror(ENOENT);
    return nullptr;
  }
  l->stamp = *stamp;
  l->display = host;
  l->rest = partsof(std::string_view(path).substr(std::min(path.size(), host.size())));
  for (;;) {
    if (!openhere(*l, why)) return nullptr;
    if (l->rest.empty()) return l;
    const std::optional<Match> m = findmember(*l->container, l->rest);
    if (!m || (m->parts == l->rest.size() &&
               l->container->members()[m->index].kind == Member::Kind::kFolder)) {
      // A folder, whether the container lists it or only the names below it.
      const std::string below = join(l->rest, 0);
      for (const Member& other : l->container->members()) {
        if (within(other.name, below)) {
          l->folder = true;
          return l;
        }
      }
    }
    if (!m) {
      why = std::strerror(ENOENT);
      return nullptr;
    }
    const Member& member = l->container->members()[m->index];
    if (m->parts == l->rest.size()) {
      l->member = m->index;
      l->folder = member.kind == Member::Kind::kFolder;
      return l;
    }
    if (member.kind != Member::Kind::kFile) {
      why = std::strerror(ENOTDIR);
      return nullptr;
    }
    if (l->depth + 1 > kMaxNesting) {
      why = "nested more than " + std::to_string(kMaxNesting) + " containers deep; not read";
      return nullptr;
    }
    std::string bytes;
    if (!l->container->read(m->index, static_cast<std::size_t>(l->budget.left), bytes, why)) {
      why = member.name + ": " + why;
      return nullptr;
    }
    l->display += "/" + member.name;
    l->rest.erase(l->rest.begin(), l->rest.begin() + static_cast<std::ptrdiff_t>(m->parts));
    l->container.reset();  // before the bytes it reads go
    l->held.push_back(std::move(bytes));
    l->memory = std::make_unique<fat::MemoryBytes>(l->held.back());
    ++l->depth;
  }
}

// The walk's work inside containers.
class ShelfWalk {
 public:
  ShelfWalk(const WalkOptions& options, const std::string& start, Walk& walk)
      : options_(options), start_(start), walk_(walk) {}

  // Walks the file at path, a container or not (then left alone).
  void file(const std::string& path) {
    Located l;
    l.file = std::make_unique<FileBytes>();
    std::string why;
    if (!l.file->open(path, why)) return;  // gone since the walk saw it
    const ContainerKind kind = containerkind(*l.file);
    if (kind == ContainerKind::kNone) return;
    const std::optional<Stamp> stamp = stampof(path);
    if (!stamp) return;
    l.stamp = *stamp;
    l.display = path;
    container(l, kind, *l.file, path, 1, "");
  }

  // Walks the container of l, which path names, below the member folder
  // below ("" for all of it).
  void container(Located& l, ContainerKind kind, const fat::Bytes& bytes, const std::string& path,
                 int depth, const std::string& below) {
    std::string why;
    std::unique_ptr<Container> c = opencontainer(bytes, kind, l.budget, why);
    if (!c) {
      problem(path, why, true);
      return;
    }
    members(l, *c, path, depth, below);
  }

  void members(Located& l, Container& c, const std::string& path, int depth,
               const std::string& below) {
    for (const Container::Note& n : c.notes()) {
      problem(n.member.empty() ? path : path + "/" + n.member, n.why, true);
    }
    const auto& all = c.members();
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Member& m = all[i];
      if (!below.empty() && !within(m.name, below)) continue;
      const std::string inside = path + "/" + m.name;
      if (excludedpath(inside)) continue;
      switch (m.kind) {
        case Member::Kind::kLink:
          problem(inside, "a link inside the container; skipped", false);
          continue;
        case Member::Kind::kUnsafe:
          problem(path,
                  m.name.empty()
                      ? "a member with no name; skipped"
                      : "a member named " + m.name + " would lead out of the container; skipped",
                  false);
          continue;
        case Member::Kind::kFolder:
        case Member::Kind::kOther: continue;
        case Member::Kind::kFile: break;
      }
      if (m.encrypted) {
        problem(inside, "encrypted; not read", true);
        continue;
      }
      if (reviewname(basename(m.name))) {
        walk_.files.push_back(inside);
        keep(l, c, i, inside);
        continue;
      }
      if (m.size >= 0 && m.size < 22) continue;  // too small for any container
      (void)nested(l, c, i, inside, depth);
    }
  }

  // Looks into member i of c, no review file: a container is walked too, a
  // depth below the container's. False only when it was read and is no
  // container.
  bool nested(Located& l, Container& c, std::size_t i, const std::string& inside, int depth) {
    std::string bytes, why;
    if (!c.read(i, kHeadBytes - 1, bytes, why)) {
      problem(inside, why, true);
      return true;
    }
    const ContainerKind kind = containerkind(bytes);
    if (kind == ContainerKind::kNone) return false;
    if (depth + 1 > kMaxNesting) {
      problem(inside,
              "a container nested more than " + std::to_string(kMaxNesting) + " deep; skipped",
              false);
      return true;
    }
    if (!c.read(i, static_cast<std::size_t>(l.budget.left), bytes, why)) {
      problem(inside, why, true);
      return true;
    }
    l.held.push_back(std::move(bytes));
    const fat::MemoryBytes memory(l.held.back());
    container(l, kind, memory, inside, depth + 1, "");
    l.held.pop_back();
    return true;
  }

 private:
  bool excludedpath(const std::string& inside) const {
    if (options_.excludes.empty()) return false;
    std::string_view below = inside;
    if (below.substr(0, start_.size()) == start_ && below.size() > start_.size()) {
      below.remove_prefix(start_.size() + (separator(below[start_.size()]) ? 1 : 0));
    }
    return excluded(options_, basename(inside), below);
  }

  void problem(const std::string& path, const std::string& why, bool error) {
    walk_.problems.push_back({path, why, error});
    if (error) walk_.unread.push_back(path);
  }

  // Reads a review the walk found, for the read of it that follows.
  void keep(Located& l, Container& c, std::size_t i, const std::string& inside) {
    const Member& m = c.members()[i];
    if (m.size > static_cast<std::int64_t>(kMaxReviewBytes)) return;  // its read reports it
    std::string bytes, why;
    if (c.read(i, kMaxReviewBytes, bytes, why) && bytes.size() <= kMaxReviewBytes) {
      kept().put(inside, l.stamp, bytes);
    }
  }

  const WalkOptions& options_;
  std::string start_;
  Walk& walk_;
};

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(fspath(path), ec));
}

}  // namespace

std::string hostfile(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::string prefix = path.substr(0, end);
    std::error_code ec;
    const fs::file_status s = fs::status(fspath(prefix), ec);
    if (fs::is_regular_file(s)) return prefix;
    if (fs::exists(s)) return "";
    while (end > 0 && !separator(path[end - 1])) --end;  // the last part off
    while (end > 0 && separator(path[end - 1])) --end;   // and the separators before it
  }
  return "";
}

namespace {

// A path with its trailing separators off: "issue05.img/" is the image.
std::string plainpath(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && separator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace

Walk walkshelf(const std::string& given, const WalkOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(fspath(given), ec) && !exists(given) && plainpath(given) != given) {
    return walkshelf(plainpath(given), options);
  }
  const std::string& path = given;
  if (fs::is_directory(fspath(path), ec)) {
    WalkOptions o = options;
    o.others = true;
    Walk walk = walkreviews(path, o);
    ShelfWalk shelf(options, path, walk);
    for (const std::string& other : walk.others) shelf.file(other);
    walk.others.clear();
    std::sort(walk.files.begin(), walk.files.end());
    return walk;
  }
  Walk walk;
  ShelfWalk shelf(options, path, walk);
  if (exists(path)) {
    shelf.file(path);
    if (walk.files.empty() && walk.problems.empty()) walk.files.push_back(path);
    std::sort(walk.files.begin(), walk.files.end());
    return walk;
  }
  const std::string host = hostfile(path);
  std::string why;
  std::unique_ptr<Located> l = host.empty() ? nullptr : locate(path, host, why);
  if (!l || (!l->member && !l->folder)) {
    walk.files.push_back(path);  // its read says why it can't be had
    return walk;
  }
  if (l->folder) {
    const std::string below = join(l->rest, 0);
    shelf.members(*l, *l->container, l->display, l->depth, below);
    // The folder's path as given leads each review's, as the file system's
    // walk keeps the path it was given.
    const std::string inside = l->display + "/" + below;
    for (std::string& f : walk.files) {
      if (within(f, inside)) f = path + f.substr(inside.size());
    }
    std::sort(walk.files.begin(), walk.files.end());
    return walk;
  }
  // A member that is no review file may be a container inside.
  const Member& m = l->container->members()[*l->member];
  if (m.kind != Member::Kind::kFile || reviewname(basename(m.name)) ||
      !shelf.nested(*l, *l->container, *l->member, path, l->depth)) {
    walk.files.push_back(path);
  }
  std::sort(walk.files.begin(), walk.files.end());
  return walk;
}

namespace {

// The read of a container named itself: its one review, or its walk for a
// caller that takes it.
bool containernamed(const std::string& path, std::size_t limit, bool whole, Input& in,
                    std::string& why, Walk* inside) {
  Walk walk = walkshelf(path);
  if (inside) {
    *inside = std::move(walk);
    why.clear();
    return false;
  }
  if (walk.files.size() == 1 && walk.files.front() != path) {
    return readpath(walk.files.front(), limit, whole, in, why);
  }
  why = walk.files.empty() ? "an archive or disk image with no review file in it"
                           : "an archive or disk image of " + std::to_string(walk.files.size()) +
                                 " review files; name one of them (psri-tool check lists them)";
  return false;
}

}  // namespace

bool readpath(const std::string& path, std::size_t limit, bool whole, Input& in, std::string& why,
              Walk* inside) {
  if (path == "-" || exists(path)) {
    if (!readinput(path, limit, whole, in, why)) return false;
    if (path == "-" || containerkind(in.bytes) == ContainerKind::kNone) return true;
    return containernamed(path, limit, whole, in, why, inside);
  }
  const std::string host = hostfile(path);
  if (host.empty()) return readinput(path, limit, whole, in, why);
  in = Input{};
  in.name = path;
  const std::optional<Stamp> stamp = stampof(host);
  if (stamp && kept().get(path, *stamp, in.bytes)) {
    in.size = static_cast<std::int64_t>(in.bytes.size());
    return true;
  }
  std::unique_ptr<Located> l = locate(path, host, why, stamp);
  if (!l) return false;
  if (l->folder || !l->member) {
    why = std::strerror(EISDIR);
    return false;
  }
  Container& c = *l->container;
  const Member& m = c.members()[*l->member];
  switch (m.kind) {
    case Member::Kind::kFolder: why = std::strerror(EISDIR); return false;
    case Member::Kind::kLink: why = "a link inside the container; not followed"; return false;
    case Member::Kind::kOther: why = "not a regular file"; return false;
    case Member::Kind::kUnsafe:
    case Member::Kind::kFile: break;
  }
  if (m.size > static_cast<std::int64_t>(limit)) {
    why = toolarge(limit) + "; not read";
    return false;
  }
  // The other reviews of this container are read in the same pass, for the
  // reads of them that are likely to follow.
  for (std::size_t i = 0; i <= *l->member; ++i) {
    const Member& other = c.members()[i];
    const bool target = i == *l->member;
    if (!target && !(other.kind == Member::Kind::kFile && !other.encrypted &&
                     reviewname(basename(other.name)) &&
                     other.size <= static_cast<std::int64_t>(kMaxReviewBytes))) {
      continue;
    }
    std::string bytes, failed;
    if (!c.read(i, target ? limit : kMaxReviewBytes, bytes, failed)) {
      if (target) {
        why = failed;
        return false;
      }
      continue;
    }
    if (target) {
      if (bytes.size() > limit) {
        why = toolarge(limit) + "; not read";
        return false;
      }
      if (containerkind(bytes) != ContainerKind::kNone && !reviewname(basename(m.name))) {
        return containernamed(path, limit, whole, in, why, inside);
      }
      in.bytes = std::move(bytes);
      in.size = static_cast<std::int64_t>(in.bytes.size());
      return true;
    }
    kept().put(l->display + "/" + other.name, l->stamp, bytes);
  }
  return false;
}

std::vector<std::string> reviewfiles(const std::string& path, std::string& why) {
  Walk walk = walkshelf(path);
  if (walk.files.empty()) {
    why = walk.problems.empty() ? "no review file (review.dat in any case) in it"
                                : walk.problems.front().path + ": " + walk.problems.front().why;
  }
  return std::move(walk.files);
}

}  // namespace psri::tool
