// SPDX-License-Identifier: MIT
#include "containers/shelf.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "containers/container.hpp"
#include "platform/names.hpp"

namespace psri::tool {

namespace fs = std::filesystem;

namespace {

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

// Whether name lies below the folder, its names matched ignoring case.
bool within(std::string_view name, std::string_view folder) {
  return name.size() > folder.size() && name[folder.size()] == '/' &&
         dos::samename(name.substr(0, folder.size()), folder);
}

std::string basename(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string join(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : "/") + parts[i];
  return out;
}

// The member that the first parts of a path name: one that spells them all
// exactly wins, then the one that names the most of them (a container
// inside names fewer than a member whose own name spells the whole path),
// then the first in byte order. Only a file can be a container to go on
// into; a folder is a match only for the whole of the path.
struct Match {
  std::size_t index = 0;
  std::size_t parts = 0;
  bool exact = false;
};

std::optional<Match> findmember(const Container& c, const std::vector<std::string>& rest) {
  std::optional<Match> best;
  const auto& members = c.members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (m.kind == Member::Kind::kUnsafe) continue;
    const std::vector<std::string> parts = partsof(m.name);
    if (parts.empty() || parts.size() > rest.size()) continue;
    if (parts.size() < rest.size() && m.kind != Member::Kind::kFile) continue;
    bool same = true, exact = true;
    for (std::size_t p = 0; p < parts.size() && same; ++p) {
      same = dos::samename(parts[p], rest[p]);
      exact = exact && parts[p] == rest[p];
    }
    if (!same) continue;
    const Match here{i, parts.size(), exact};
    const bool better =
        !best || (here.exact != best->exact   ? here.exact
                  : here.parts != best->parts ? here.parts > best->parts
                                              : !here.exact && m.name < members[best->index].name);
    if (better) best = here;
  }
  return best;
}

// A container found on the way along a path, with all it takes to read
// it: its bytes (a file, or a member held in memory) and what is left of
// the path inside it.
struct Located {
  Budget budget;
  FileBytes file;
  std::deque<std::string> held;  // members read into memory, which nested containers lie in
  std::unique_ptr<MemoryBytes> memory;
  std::unique_ptr<Container> container;
  std::string display;                // the container's path, members as it spells them
  std::vector<std::string> rest;      // the parts of the path inside it
  std::optional<std::size_t> member;  // the member they name, when they name one
  bool folder = false;                // they name a folder inside
  int depth = 1;
};

const ByteSource& bytesof(const Located& l) {
  return l.memory ? static_cast<const ByteSource&>(*l.memory) : l.file;
}

// Opens host, the file on disk a walk or a path starts from, through the
// one way in every input takes, with the budget its size gives.
bool openhost(Located& l, const std::string& host, std::string& why) {
  if (!l.file.open(host, why)) return false;
  l.budget = Budget::forhost(l.file.size());
  l.display = host;
  return true;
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

// Whether the parts left name a folder inside l's container: one it lists,
// or one only the names below it show.
bool namesfolder(const Located& l, const std::optional<Match>& m) {
  const auto& members = l.container->members();
  if (m && !(m->parts == l.rest.size() && members[m->index].kind == Member::Kind::kFolder)) {
    return false;
  }
  const std::string below = join(l.rest, 0);
  return std::any_of(members.begin(), members.end(),
                     [&](const Member& other) { return within(other.name, below); });
}

// Follows path from its host file down through containers to the one its
// last parts lie in.
std::unique_ptr<Located> locate(const std::string& path, const std::string& host,
                                std::string& why) {
  auto l = std::make_unique<Located>();
  if (!openhost(*l, host, why)) return nullptr;
  l->rest = partsof(std::string_view(path).substr(std::min(path.size(), host.size())));
  for (;;) {
    if (!openhere(*l, why)) return nullptr;
    if (l->rest.empty()) return l;
    const std::optional<Match> m = findmember(*l->container, l->rest);
    if (namesfolder(*l, m)) {
      l->folder = true;
      return l;
    }
    if (!m) {
      why = std::strerror(ENOENT);
      return nullptr;
    }
    const Member& member = l->container->members()[m->index];
    if (m->parts == l->rest.size()) {
      l->member = m->index;
      l->display += "/" + member.name;
      return l;
    }
    if (l->depth + 1 > kMaxNesting) {
      why = "nested more than " + std::to_string(kMaxNesting) + " containers deep; not read";
      return nullptr;
    }
    std::string bytes;
    // A container inside that can't be read: the path, which names it,
    // says which.
    if (!l->container->read(m->index, static_cast<std::size_t>(l->budget.left), bytes, why)) {
      return nullptr;
    }
    l->display += "/" + member.name;
    l->rest.erase(l->rest.begin(), l->rest.begin() + static_cast<std::ptrdiff_t>(m->parts));
    l->container.reset();  // before the bytes it reads go
    l->held.push_back(std::move(bytes));
    l->memory = std::make_unique<MemoryBytes>(l->held.back());
    ++l->depth;
  }
}

// Reads member i of c as a review file: at most limit bytes, one larger
// being an error, since a member is never cut.
bool readreviewmember(Container& c, std::size_t i, std::size_t limit, std::string& bytes,
                      std::string& why) {
  const Member& m = c.members()[i];
  if (m.size > static_cast<std::int64_t>(limit)) {
    why = toolarge(limit) + "; not read";
    return false;
  }
  if (!c.read(i, limit, bytes, why)) return false;
  if (bytes.size() > limit) {
    why = toolarge(limit) + "; not read";
    return false;
  }
  return true;
}

// What a second pass through a container read of the reviews wanted.
struct Read {
  bool ok = false;
  std::string bytes;
  std::string why;
  std::int64_t at = -1;  // where the bytes lie in the spool, -1 while they are in memory
  std::size_t size = 0;
};

// The reviews a pass read ahead of their turn: in memory up to
// kMaxHeldBytes, and past that in an unnamed temporary file (tmpfile: no
// name on disk, and gone when the program ends), so that one pass through
// a container of 100,000 reviews holds no more memory than one of a few
// thousand. Where no such file can be made, they stay in memory.
inline constexpr std::size_t kMaxHeldBytes = 64u << 20;

class Spool {
 public:
  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool() {
    if (file_) std::fclose(file_);
  }

  // Keeps r's bytes: in memory while there is room, else in the file.
  void keep(Read& r) {
    if (held_ + r.bytes.size() <= kMaxHeldBytes || !open()) {
      held_ += r.bytes.size();
      return;
    }
    if (!seek(end_) || std::fwrite(r.bytes.data(), 1, r.bytes.size(), file_) != r.bytes.size()) {
      held_ += r.bytes.size();  // the file is full: memory after all
      return;
    }
    r.at = static_cast<std::int64_t>(end_);
    r.size = r.bytes.size();
    end_ += r.bytes.size();
    std::string().swap(r.bytes);
  }

  // Brings r's bytes back into memory; false, with why, where they can't be.
  bool take(Read& r, std::string& why) {
    if (r.at < 0) return true;
    r.bytes.resize(r.size);
    if (!seek(static_cast<std::uint64_t>(r.at)) ||
        std::fread(r.bytes.data(), 1, r.size, file_) != r.size) {
      why = "its copy read ahead could not be read back";
      return false;
    }
    return true;
  }

 private:
  bool open() {
    if (!file_ && !failed_) file_ = std::tmpfile();
    failed_ = !file_;
    return file_ != nullptr;
  }
  bool seek(std::uint64_t at) {
#ifdef _WIN32
    return _fseeki64(file_, static_cast<__int64>(at), SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
  }
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::uint64_t end_ = 0;
  std::size_t held_ = 0;
};

// The walk's work inside containers: it lists every review file it finds,
// and, given wanted, reads those of them into read, in one pass.
class ShelfWalk {
 public:
  ShelfWalk(const WalkOptions& options, const std::string& start, Shelf& shelf)
      : options_(options), start_(start), shelf_(shelf) {}

  // Reads the reviews of wanted (paths as the walk meets them) as it goes,
  // at most limit bytes each, into read.
  void collect(const std::set<std::string>& wanted, std::size_t limit,
               std::map<std::string, Read>& read, Spool& spool) {
    wanted_ = &wanted;
    limit_ = limit;
    read_ = &read;
    spool_ = &spool;
  }

  // Walks the file at path: a container, or a file left alone. One that
  // can't be opened is a problem: the walk can't tell what it holds.
  void file(const std::string& path) {
    Located l;
    std::string why;
    if (!openhost(l, path, why)) {
      problem(path, why, true);
      return;
    }
    host_ = path;
    const ContainerKind kind = containerkind(l.file);
    if (kind == ContainerKind::kNone) return;
    container(l, kind, l.file, path, 1);
  }

  // Walks the container of l's bytes, which path names.
  void container(Located& l, ContainerKind kind, const ByteSource& bytes, const std::string& path,
                 int depth) {
    std::string why;
    std::unique_ptr<Container> c = opencontainer(bytes, kind, l.budget, why);
    if (!c) {
      problem(path, why, true);
      return;
    }
    members(l, *c, path, depth, "");
  }

  // Walks the members of c, which path names, below its folder below (""
  // for all of it).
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
      if (excludedpath(inside) || !readable(m, path, inside)) continue;
      if (reviewname(basename(m.name))) {
        review(c, i, inside);
      } else if (needed(inside) && (m.size < 0 || m.size >= std::int64_t{kSmallestContainer})) {
        (void)nested(l, c, i, inside, depth);
      }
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
    const MemoryBytes memory(l.held.back());
    container(l, kind, memory, inside, depth + 1);
    l.held.pop_back();
    return true;
  }

  void sethost(const std::string& host) { host_ = host; }

 private:
  // Whether m is a file the walk can read, each other kind reported or
  // passed over.
  bool readable(const Member& m, const std::string& path, const std::string& inside) {
    switch (m.kind) {
      case Member::Kind::kLink:
        problem(inside, "a link inside the container; skipped", false);
        return false;
      case Member::Kind::kUnsafe:
        problem(path,
                m.name.empty()
                    ? "a member with no name; skipped"
                    : "a member named " + m.name + " would lead out of the container; skipped",
                false);
        return false;
      case Member::Kind::kFolder:
      case Member::Kind::kOther: return false;
      case Member::Kind::kFile: break;
    }
    if (m.encrypted) {
      problem(inside, "encrypted; not read", true);
      return false;
    }
    return true;
  }

  // A review file found: listed, and read where it is wanted.
  void review(Container& c, std::size_t i, const std::string& inside) {
    shelf_.walk.files.push_back(inside);
    shelf_.places.push_back({host_, inside});
    if (!wanted_ || !wanted_->count(inside)) return;
    Read& r = (*read_)[inside];
    r.ok = readreviewmember(c, i, limit_, r.bytes, r.why);
    if (!r.ok) {
      std::string().swap(r.bytes);
    } else {
      spool_->keep(r);
    }
  }

  // Whether a member that may be a container is worth a look: always for
  // a walk that lists, and for one that reads, only where a review wanted
  // lies inside it.
  bool needed(const std::string& inside) const {
    if (!wanted_) return true;
    const std::string prefix = inside + "/";
    const auto it = wanted_->lower_bound(prefix);
    return it != wanted_->end() && it->compare(0, prefix.size(), prefix) == 0;
  }

  // Whether an --exclude pattern leaves the member out: one that matches
  // the name or the path below the folder walked of any of its folders, or
  // of itself, as the walk on disk meets each folder.
  bool excludedpath(const std::string& inside) const {
    if (options_.excludes.empty()) return false;
    std::string_view below = inside;
    if (below.substr(0, start_.size()) == start_ && below.size() > start_.size()) {
      below.remove_prefix(start_.size() + (separator(below[start_.size()]) ? 1 : 0));
    }
    std::size_t name = 0;  // where the level's last name starts
    for (std::size_t at = 0; at <= below.size(); ++at) {
      if (at < below.size() && !separator(below[at])) continue;
      if (at > name && excluded(options_, below.substr(name, at - name), below.substr(0, at))) {
        return true;
      }
      name = at + 1;
    }
    return false;
  }

  void problem(const std::string& path, const std::string& why, bool error) {
    shelf_.walk.problems.push_back({path, why, error});
    if (error) shelf_.walk.unread.push_back(path);
  }

  const WalkOptions options_;  // a copy, so that no walk outlives the options it was given
  std::string start_;
  Shelf& shelf_;
  std::string host_;  // the file on disk the walk is in
  const std::set<std::string>* wanted_ = nullptr;
  std::size_t limit_ = 0;
  std::map<std::string, Read>* read_ = nullptr;
  Spool* spool_ = nullptr;
};

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(fspath(path), ec));
}

// A path with its trailing separators off: "issue05.img/" is the image.
std::string plainpath(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && separator(path[end - 1])) --end;
  return path.substr(0, end);
}

// The shelf's review files in byte order, each with its place.
void sortshelf(Shelf& shelf) {
  std::vector<std::size_t> order(shelf.walk.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return shelf.walk.files[a] < shelf.walk.files[b];
  });
  Shelf sorted;
  for (const std::size_t i : order) {
    sorted.walk.files.push_back(std::move(shelf.walk.files[i]));
    sorted.places.push_back(std::move(shelf.places[i]));
  }
  shelf.walk.files = std::move(sorted.walk.files);
  shelf.places = std::move(sorted.places);
}

// The walk of a path that lies inside a container: a folder there, or a
// member (a review file, or a container itself).
void walkinside(const std::string& path, const WalkOptions& options, Shelf& shelf) {
  const std::string host = hostfile(path);
  std::string why;
  std::unique_ptr<Located> l = host.empty() ? nullptr : locate(path, host, why);
  if (!l || (!l->member && !l->folder)) {
    shelf.walk.files.push_back(path);  // its read says why it can't be had
    shelf.places.push_back({host, path});
    return;
  }
  ShelfWalk walk(options, path, shelf);
  walk.sethost(host);
  if (l->folder) {
    const std::string below = join(l->rest, 0);
    walk.members(*l, *l->container, l->display, l->depth, below);
    // The folder's path as given leads each review's, as the file system's
    // walk keeps the path it was given.
    const std::string inside = l->display + "/" + below;
    for (std::string& f : shelf.walk.files) {
      if (within(f, inside)) f = path + f.substr(inside.size());
    }
    return;
  }
  // A member that is no review file may be a container inside.
  const Member& m = l->container->members()[*l->member];
  if (m.kind == Member::Kind::kFile && !reviewname(basename(m.name)) &&
      walk.nested(*l, *l->container, *l->member, l->display, l->depth)) {
    for (std::string& f : shelf.walk.files) {
      if (within(f, l->display)) f = path + f.substr(l->display.size());
    }
    return;
  }
  shelf.walk.files.push_back(path);
  shelf.places.push_back({host, l->display});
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

Shelf walkshelf(const std::string& given, const WalkOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(fspath(given), ec) && !exists(given) && plainpath(given) != given) {
    return walkshelf(plainpath(given), options);
  }
  const std::string& path = given;
  Shelf shelf;
  if (fs::is_directory(fspath(path), ec)) {
    WalkOptions o = options;
    o.others = true;
    shelf.walk = walkreviews(path, o);
    for (const std::string& f : shelf.walk.files) shelf.places.push_back({"", f});
    ShelfWalk walk(options, path, shelf);
    const std::vector<std::string> others = std::move(shelf.walk.others);
    shelf.walk.others.clear();
    for (const std::string& other : others) walk.file(other);
  } else if (exists(path)) {
    // A container named itself stands for what it holds, nothing when it
    // holds no review file; any other file for itself.
    FileBytes file;
    std::string why;
    if (file.open(path, why) && containerkind(file) != ContainerKind::kNone) {
      ShelfWalk walk(options, path, shelf);
      walk.file(path);
    } else {
      shelf.walk.files.push_back(path);
      shelf.places.push_back({"", path});
    }
  } else {
    walkinside(path, options, shelf);
  }
  sortshelf(shelf);
  return shelf;
}

struct ShelfReader::Group {
  std::mutex mutex;  // held while the pass reads, and while one is taken
  bool loaded = false;
  std::map<std::string, Read> read;  // by the path met, until taken
  Spool spool;                       // their bytes past what memory holds
};

ShelfReader::ShelfReader(const Shelf& shelf, std::size_t limit) : shelf_(shelf), limit_(limit) {
  for (const Shelf::Place& p : shelf_.places) {
    if (!p.host.empty()) wanted_[p.host].insert(p.met);
  }
}
ShelfReader::~ShelfReader() = default;

void ShelfReader::load(Group& group, const std::string& host) {
  const std::set<std::string>& wanted = wanted_[host];
  Shelf again;
  const WalkOptions all;  // every member: the first walk chose which ones
  ShelfWalk walk(all, host, again);
  walk.collect(wanted, limit_, group.read, group.spool);
  walk.file(host);
  // A review the second pass did not meet: the container changed since it
  // was listed, or can't be read now.
  for (const std::string& w : wanted) {
    if (group.read.count(w)) continue;
    Read& r = group.read[w];
    r.why = "no longer there as the container was listed; not read";
    for (const Walk::Problem& p : again.walk.problems) {
      if (p.error && (w == p.path || within(w, p.path))) {
        // The container lies on the review's path, which names it.
        r.why = p.why;
        break;
      }
    }
  }
}

bool ShelfReader::read(std::size_t index, Input& in, std::string& why) {
  const std::string& path = shelf_.walk.files[index];
  const Shelf::Place& place = shelf_.places[index];
  if (place.host.empty()) return readinput(path, limit_, false, in, why);
  // The map under one lock, each container's pass under its own: several
  // containers are read at once, each once.
  std::shared_ptr<Group> group;
  {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Group>& slot = groups_[place.host];
    if (!slot) slot = std::make_shared<Group>();
    group = slot;
  }
  Read r;
  bool empty = false;
  {
    const std::lock_guard lock(group->mutex);
    if (!group->loaded) {
      load(*group, place.host);
      group->loaded = true;
    }
    auto it = group->read.find(place.met);
    if (it == group->read.end()) {
      // Taken already: a name the container lists twice, read again.
      load(*group, place.host);
      it = group->read.find(place.met);
    }
    if (it != group->read.end()) {
      r = std::move(it->second);
      group->read.erase(it);
      if (r.ok && !group->spool.take(r, r.why)) r.ok = false;
    } else {
      r.why = std::strerror(ENOENT);
    }
    empty = group->read.empty();
  }
  if (empty) {
    const std::lock_guard lock(mutex_);
    const auto it = groups_.find(place.host);
    if (it != groups_.end() && it->second == group) groups_.erase(it);
  }
  in = Input{};
  in.name = path;
  if (!r.ok) {
    why = r.why;
    return false;
  }
  in.bytes = std::move(r.bytes);
  in.size = static_cast<std::int64_t>(in.bytes.size());
  return true;
}

namespace {

// What a walk of path could not read, said of path: the part below path
// and why, or only why where it is path's own.
std::string firstproblem(const std::string& path, const Walk& walk) {
  for (const Walk::Problem& p : walk.problems) {
    if (!p.error) continue;
    if (p.path == path) return p.why;
    const bool below = p.path.size() > path.size() && p.path.compare(0, path.size(), path) == 0;
    return (below ? p.path.substr(path.size() + 1) : p.path) + ": " + p.why;
  }
  return "";
}

// The read of a container named itself: its one review.
bool containernamed(const std::string& path, std::size_t limit, Input& in, std::string& why) {
  const Shelf shelf = walkshelf(path);
  if (shelf.walk.files.size() == 1) {
    ShelfReader reader(shelf, limit);
    return reader.read(0, in, why);
  }
  if (shelf.walk.files.empty()) {
    why = firstproblem(path, shelf.walk);
    if (why.empty()) why = "an archive or disk image with no review file in it";
    return false;
  }
  why = "an archive or disk image of " + std::to_string(shelf.walk.files.size()) +
        " review files; name one of them (psri-tool check lists them)";
  return false;
}

}  // namespace

bool readpath(const std::string& path, std::size_t limit, bool whole, Input& in, std::string& why) {
  if (path == "-" || exists(path)) {
    if (!readinput(path, limit, whole, in, why)) return false;
    if (path == "-" || containerkind(in.bytes) == ContainerKind::kNone) return true;
    return containernamed(path, limit, in, why);
  }
  const std::string host = hostfile(path);
  if (host.empty()) return readinput(path, limit, whole, in, why);
  in = Input{};
  in.name = path;
  std::unique_ptr<Located> l = locate(path, host, why);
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
    case Member::Kind::kUnsafe: why = "a name that would lead out of the container"; return false;
    case Member::Kind::kFile: break;
  }
  std::string bytes;  // an encrypted member's read says so
  if (!readreviewmember(c, *l->member, limit, bytes, why)) return false;
  if (containerkind(bytes) != ContainerKind::kNone && !reviewname(basename(m.name))) {
    return containernamed(path, limit, in, why);
  }
  in.bytes = std::move(bytes);
  in.size = static_cast<std::int64_t>(in.bytes.size());
  return true;
}

std::vector<std::string> reviewfiles(const std::string& path, std::string& why) {
  Shelf shelf = walkshelf(path);
  if (shelf.walk.files.empty()) {
    why = firstproblem(path, shelf.walk);
    if (why.empty()) why = "no review file (review.dat in any case) in it";
  }
  return std::move(shelf.walk.files);
}

}  // namespace psri::tool
