// SPDX-License-Identifier: MIT
// psri-tool site: a page per review below a folder, and an index of them.
#include "web/site.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "containers/container.hpp"
#include "containers/shelf.hpp"
#include "files/bytesource.hpp"
#include "files/files.hpp"
#include "files/parallel.hpp"
#include "platform/codepages.hpp"
#include "platform/latin.hpp"
#include "platform/utf8.hpp"
#include "render/formats.hpp"
#include "render/screens.hpp"
#include "reviewfile/check.hpp"
#include "reviewfile/text.hpp"
#include "viewer/session.hpp"
#include "web/index.hpp"
#include "web/manifest.hpp"
#include "web/page.hpp"
#include "web/scripts.hpp"
#include "web/search.hpp"

namespace psri::tool {

namespace {

// A page's name from its review's folder below the site's root, never from
// its place in the list, so that it stays when others come and go: letters
// with marks as their plain letters, every other byte but letters, digits,
// '.', '_' and '-' replaced, "issue01/orbital" as issue01_orbital.html,
// the root's own review as review.html.
std::string stem(const std::string& folder) {
  std::string name;
  std::string_view rest = folder == "." ? std::string_view("review") : std::string_view(folder);
  while (!rest.empty()) {
    char32_t cp = 0;
    rest.remove_prefix(utf8::decode(rest, cp));
    const bool keep = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                      (cp >= '0' && cp <= '9') || cp == '.' || cp == '_' || cp == '-';
    if (keep) {
      name += static_cast<char>(cp);
    } else if (cp >= 0xC0 && cp <= 0x17F) {
      name += latin::kPlain[cp - 0xC0];
    } else {
      name += '_';
    }
  }
  if (name.front() == '.') name.front() = '_';  // never hidden
  if (name.size() > 120) name.resize(120);
  return name;
}

// Eight hex digits of the FNV-1a hash of a path's bytes.
std::string shorthash(const std::string& path) {
  std::uint32_t h = 2166136261u;
  for (const char c : path) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

}  // namespace

std::vector<std::string> pagenames(const std::vector<std::string>& folders,
                                   const std::vector<std::string>& files) {
  // Names are told apart ignoring case, as the file systems of Windows and
  // macOS and many a web server tell them.
  const auto folded = [](std::string name) {
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
  };
  std::map<std::string, std::set<std::string>> uses;  // folded stem: the folders it stands for
  std::map<std::string, std::string> first;           // folder: its first file in byte order
  for (std::size_t i = 0; i < folders.size(); ++i) {
    uses[folded(stem(folders[i]))].insert(folders[i]);
    if (i < files.size()) {
      auto [it, fresh] = first.emplace(folders[i], files[i]);
      if (!fresh && files[i] < it->second) it->second = files[i];
    }
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string& f = folders[i];
    const std::string base = stem(f);
    const std::string key = folded(base);
    const bool clash = uses[key].size() > 1 || isindexname(key);
    std::string name = base + (clash ? "-" + shorthash(f) : "");
    // A second review file in one folder (REVIEW.DAT beside review.dat):
    // the first in byte order, the spelling in capitals, keeps the
    // folder's name, and each other one gets its own file's hash too.
    if (i < files.size() && files[i] != first[f]) name += "-" + shorthash(files[i]);
    names.push_back(name + ".html");
  }
  return names;
}

namespace {

// Writes one of the site's files into out: only ever a replacement of a
// regular file, never through a link of any kind (a symbolic link planted
// there is refused, a hard link replaced), never into a FIFO or a device.
// Returns "" or the message to give; entry gets the file's size and hash.
// fresh: the last run wrote no file of that name, so it is most likely not
// there.
std::string writesitefile(const std::string& out, const std::string& name, const std::string& bytes,
                          ManifestEntry& entry, bool fresh = false) {
  const std::string target = out + "/" + name;
  std::string why;
  WriteOptions options;
  options.durable = false;  // the whole site is synced once, at the end
  options.replaceonly = true;
  options.expectnew = fresh;
  if (writefile(target, bytes, why, options)) {
    entry.size = bytes.size();
    entry.hash = filehash(bytes);
    return "";
  }
  return "psri-tool: " + printable(target) + ": " + why + "\n";
}

// Removes what an earlier run that was killed left of its temporary files
// in out: regular files of their shape only.
void removetemporaries(const std::string& out) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(fspath(out), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (istemporaryname(utf8path(it->path().filename()))) removeregular(utf8path(it->path()));
  }
}

// What the index needs of one review, kept for the whole run: small, so
// that a site of thousands of reviews takes little memory.
struct Entry : IndexEntry {
  bool notreview = false;  // read, and plainly no review file: no page
  std::string words;       // the text's words, lower case, each once, space-separated
};

// Reads a review for the index and for its page, once: what the index
// needs, and the review itself, kept until its page is written.
Entry readentry(ShelfReader& reader, std::size_t i, const CodePageChoice& choice,
                std::unique_ptr<ReviewFile>& review) {
  Entry e;
  Input in;
  if (!reader.read(i, in, e.why)) return e;
  if (in.size > static_cast<std::int64_t>(kMaxReviewBytes)) {
    // Its download would be cut at the bound: not published at all.
    e.why = toolarge(kMaxReviewBytes) + "; not published";
    return e;
  }
  review = loadreviewfile(std::move(in.bytes), in.size);
  choosecodepage(*review, choice);
  const ReviewHeader& h = review->loaded.header;
  e.readable = true;
  e.game = codepage::displayed(*review->codepage, std::string_view(h.gamename.data()));
  e.reviewer = codepage::displayed(*review->codepage, std::string_view(h.authorname.data()));
  e.rates = h.rates;
  if (const char* why = notareview(*review)) {
    // It gets no page: let go at once, so that a shelf of files that are
    // no reviews takes no more memory than one of reviews.
    review.reset();
    e.readable = false;
    e.notreview = true;
    e.why = std::string(why) + "; skipped";
    return e;
  }
  e.warnings = check(*review, "", {false, false}).warnings;
  psri::Review laid = review->loaded;
  auto view = std::make_unique<View>();
  drawscreen(laid, *view);
  e.words = textwords(laid, *review->codepage);
  return e;
}

// "site: 1200/5000" on standard error while the run goes on, where that is
// a terminal.
class Progress {
 public:
  Progress(std::size_t total, const char* step)
      : total_(total), step_(step), shown_(stderristerminal()) {}
  // The line is cleared with blanks, which every terminal and console
  // shows as such, escape sequences or not.
  ~Progress() {
    if (shown_ && drawn_) std::fprintf(stderr, "\r%*s\r", widest_, "");
  }
  void advance() {
    const std::size_t done = ++done_;
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const int n = std::fprintf(stderr, "\rsite: %s %zu/%zu", step_, done, total_) - 1;
    if (n > widest_) widest_ = n;
    std::fflush(stderr);
  }

 private:
  std::size_t total_;
  const char* step_;
  bool shown_;
  bool drawn_ = false;
  int widest_ = 0;
  std::atomic<std::size_t> done_{0};
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
};

using render::escapehtml;

// The index's line of figures: the reviews shown (written where, for the
// run's own summary), those that can't be read, those check warns about.
std::string indexsummary(const SiteReport& report, const std::string& where = "",
                         bool warnings = true) {
  return std::to_string(report.pages) + " review" + (report.pages == 1 ? "" : "s") + where +
         (report.unreadable > 0 ? ", " + std::to_string(report.unreadable) + " unreadable" : "") +
         (warnings && report.notreviews > 0
              ? ", " + std::to_string(report.notreviews) + " not review" +
                    (report.notreviews == 1 ? "" : "s") + ", skipped"
              : "") +
         (warnings && report.warned > 0 ? ", " + std::to_string(report.warned) + " with warnings"
                                        : "");
}

}  // namespace

std::string sitesummary(const SiteReport& report, const std::string& out) {
  return "site: " + indexsummary(report, " written to " + printable(out) + "/index.html");
}

namespace {

// What a run goes by: the review files below dir, their folders and their
// pages' names, in the index's order, what the walk could not read or
// left out, and what the last run wrote.
struct SitePlan {
  std::string dir, out;
  std::vector<std::string> files, folders, names;
  Shelf shelf;
  std::vector<std::string>
      unread;  // folders below dir the walk could not read, as folders are named
  Manifest before;
  unsigned jobs = 1;
  const render::Fonts* fonts = nullptr;
  const render::Font* font = nullptr;   // code page 437's, for the icon and the index
  std::vector<CodePageChoice> choices;  // each review's code page, as the options choose it
  const SiteOptions* options = nullptr;
};

// A folder's name below dir, as pages and the manifest name it: "." for dir.
std::string relativefolder(const std::string& path, const std::string& dir) {
  const std::string folder = utf8path(fspath(path).lexically_relative(fspath(dir)));
  return folder.empty() ? "." : folder;
}

// Finds the reviews and makes out; false, after a message, when dir is no
// folder or out can't be made.
bool plansite(const std::string& dir, const std::string& out, const SiteOptions& options,
              SitePlan& plan) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // DIR is a folder on disk, or one an archive or a disk image is: the
  // container itself, or a path that goes on inside it.
  bool folder = fs::is_directory(fspath(dir), ec);
  if (!folder && fs::is_regular_file(fspath(dir), ec)) {
    FileBytes file;
    std::string why;
    folder = file.open(dir, why) && containerkind(file) != ContainerKind::kNone;
  } else if (!folder && !fs::exists(fspath(dir), ec)) {
    folder = !hostfile(dir).empty();
  }
  if (!folder) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(dir).c_str(),
                 fs::exists(fspath(dir), ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT));
    return false;
  }
  fs::create_directories(fspath(out), ec);
  if (ec || !fs::is_directory(fspath(out))) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(out).c_str(),
                 ec ? ec.message().c_str() : std::strerror(ENOTDIR));
    return false;
  }
  // The last run's manifest is read while the walk goes on: for a site of
  // thousands of reviews, each takes a tenth of a second.
  std::string warning;
  auto before = std::async(std::launch::async, [&] { return readmanifest(out, warning); });
  // OUT is never part of the walk, even where it lies inside DIR.
  plan.shelf = walkshelf(dir, {options.followlinks, out, options.excludes, false});
  plan.files = plan.shelf.walk.files;
  std::vector<std::string> relative;
  for (const std::string& file : plan.files) {
    plan.folders.push_back(relativefolder(utf8path(fspath(file).parent_path()), dir));
    relative.push_back(relativefolder(file, dir));
  }
  for (const std::string& u : plan.shelf.walk.unread) plan.unread.push_back(relativefolder(u, dir));
  plan.names = pagenames(plan.folders, relative);
  for (const std::string& r : relative) {
    CodePageChoice choice = options.codepage;
    for (const CodePageRule& rule : options.codepages) {
      if (globmatch(rule.glob, r)) choice = {rule.page, false};
    }
    plan.choices.push_back(choice);
  }
  plan.before = before.get();
  if (!warning.empty()) {
    std::fprintf(stderr, "psri-tool: %s: warning: %s\n",
                 printable(out + "/" + kManifestName).c_str(), warning.c_str());
  }
  removetemporaries(out);
  plan.dir = dir;
  plan.out = out;
  plan.fonts = options.fonts;
  plan.font = options.fonts ? &options.fonts->of(codepage::standard()) : nullptr;
  plan.options = &options;
  plan.jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  return true;
}

// The files each page would otherwise repeat: the script, the style, and
// the glyphs of each code page and font a page is drawn in, once for the
// whole site. Each is named by a hash of its bytes, so that a browser may
// keep it as long as it likes and a page never loads another version's;
// each is written before the first page that loads it.
class SharedFiles {
 public:
  explicit SharedFiles(const SitePlan& plan) : plan_(plan) {}

  // Writes the script and the style; "" or the message.
  std::string start() {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = add("page", ".js", pagescript());
    style_ = add("page", ".css", pagestyle());
    return failed_;
  }

  // Sets the names a page in code page drawn in font (none: the browser's
  // monospace) loads, writing its glyphs' file if no page has yet; "" or
  // the message, given once, by the page whose glyphs could not be written.
  std::string use(const render::Font* font, const codepage::CodePage& page, PageLinks& links) {
    std::lock_guard<std::mutex> lock(mutex_);
    links.script = script_;
    links.style = style_;
    auto [it, fresh] = glyphs_.emplace(std::pair(font, &page), "");
    if (fresh) it->second = add("glyphs", ".js", glyphscript(font, page));
    links.glyphs = it->second;
    return fresh ? failed_ : "";
  }

  // What was written, for the manifest.
  void tally(Manifest& now) const {
    for (const auto& [name, entry] : written_) now.files[name] = entry;
  }

 private:
  std::string add(const char* stem, const char* ext, const std::string& bytes) {
    const std::string name = std::string(stem) + "-" + filehash(bytes).substr(0, 8) + ext;
    if (!written_.count(name) && failed_.empty()) {
      failed_ =
          writesitefile(plan_.out, name, bytes, written_[name], !plan_.before.files.count(name));
    }
    return name;
  }

  const SitePlan& plan_;
  std::mutex mutex_;
  std::string script_, style_;
  // The glyphs' file of each font and code page.
  std::map<std::pair<const render::Font*, const codepage::CodePage*>, std::string> glyphs_;
  std::map<std::string, ManifestEntry> written_;
  std::string failed_;  // the first message; nothing more is written after it
};

// Deflate's level for the pictures of the pages' first screens, one a
// review: measured on a full window at 720x400, level 1 packs one in 0.5 ms
// to 13.4 KB, level 4 in 1.2 ms to 10.4 KB, render --png's level 7 in 3.9
// ms to 9.4 KB. They are most of a site's CPU: 5,000 reviews on 15 cores
// took 1.20 s at level 1 and 1.41 s at level 4.
constexpr int kPreviewLevel = 1;

// What each of a review's files is made from, as a hash: the bytes of the
// review, and for its picture the program's version (its drawing), the
// code page the bytes are shown in and the font (named, in the glyphs
// file's name, by its bytes); for its page all that, its name and every
// link it holds, which name the script and the style by their bytes.
struct Made {
  std::string page, download, picture;
};

Made madeof(const ReviewFile& review, const std::string& name, const PageLinks& l) {
  std::uint64_t h = kFnvStart;
  const auto add = [&](std::string_view part) {
    h = fnv1a(h, std::to_string(part.size()) + ":");
    h = fnv1a(h, part);
  };
  Made made;
  add(review.bytes);
  made.download = hexhash(h);
  for (const std::string_view part :
       {std::string_view(PSRI_VERSION), review.codepage->key,
        std::string_view(review.guessed ? "guessed" : "chosen"), std::string_view(l.glyphs)}) {
    add(part);
  }
  add(std::to_string(kPreviewLevel));
  made.picture = hexhash(h);
  add(name);
  for (const std::string* part :
       {&l.index, &l.previous, &l.previoustitle, &l.next, &l.nexttitle, &l.download,
        &l.downloadname, &l.sitetitle, &l.image, &l.favicon, &l.canonical, &l.script, &l.style}) {
    add(*part);
  }
  made.page = hexhash(h);
  return made;
}

// One run's work on the reviews: each is read once, its page written once
// its neighbours in the index are known, and let go.
class SiteRun {
 public:
  SiteRun(const SitePlan& plan, SharedFiles& shared)
      : plan_(plan),
        shared_(shared),
        reader_(plan.shelf, kMaxReviewBytes),
        entries_(plan.files.size()),
        reviews_(plan.files.size()),
        rows_(plan.files.size()),
        messages_(plan.files.size()),
        warnings_(plan.files.size()),
        written_(plan.files.size()),
        progress_(plan.files.size(), "writing") {}

  // Reads the reviews a batch at a time, each batch's words going to the
  // search's files before the next is read, and writes every page whose
  // next readable neighbour has been read: at most a batch of reviews is
  // held.
  void pages(SearchFiles& search) {
    constexpr std::size_t kBatch = 256;
    const std::size_t count = plan_.files.size();
    for (std::size_t start = 0; start < count; start += kBatch) {
      const std::size_t n = std::min(kBatch, count - start);
      inparallel(n, plan_.jobs, [&](std::size_t k) {
        const std::size_t i = start + k;
        entries_[i] = readentry(reader_, i, plan_.choices[i], reviews_[i]);
        // Its row of the index, made here on every core rather than at the
        // end on one.
        if (!entries_[i].notreview) {
          rows_[i] = indexrow(i, entries_[i], plan_.names[i], plan_.folders[i],
                              plan_.options->warnings, plan_.font);
        }
      });
      for (std::size_t i = start; i < start + n; ++i) {
        search.add(i, entries_[i].words);
        std::string().swap(entries_[i].words);
        if (entries_[i].readable) {
          readable_.push_back(i);
        } else {
          messages_[i] =
              "psri-tool: " + printable(plan_.files[i]) + ": " + printable(entries_[i].why) + "\n";
          progress_.advance();
        }
      }
      // The last one read waits for its next neighbour, unless it is the last.
      const bool all = start + n == count;
      writeupto(all ? readable_.size() : readable_.size() - (readable_.empty() ? 0 : 1));
    }
  }

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The index's rows, each taken once.
  [[nodiscard]] IndexRow takerow(std::size_t i) { return std::move(rows_[i]); }
  [[nodiscard]] const std::vector<std::string>& messages() const { return messages_; }
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }
  // What was written of a review's files.
  struct Written {
    ManifestEntry page, download, picture;
  };
  // The files of review i, as written, each taken once.
  [[nodiscard]] Written takewritten(std::size_t i) { return std::move(written_[i]); }

 private:
  // Writes the pages of readable_[done_] up to readable_[end - 1].
  void writeupto(std::size_t end) {
    const std::size_t from = done_;
    if (end <= from) return;
    inparallel(end - from, plan_.jobs, [&](std::size_t k) { writepage(from + k); });
    done_ = end;
  }

  // The page of the k-th readable review, with its neighbours' links and its
  // file to download; then its review is let go.
  void writepage(std::size_t k) {
    const std::size_t i = readable_[k];
    const auto neighbour = [&](std::size_t j, std::string& name, std::string& title) {
      name = plan_.names[j];
      title = entries_[j].game.empty() ? "(no name)" : entries_[j].game;
    };
    PageLinks links;
    if (k > 0) neighbour(readable_[k - 1], links.previous, links.previoustitle);
    if (k + 1 < readable_.size()) neighbour(readable_[k + 1], links.next, links.nexttitle);
    const std::string& name = plan_.names[i];
    links.download = name.substr(0, name.size() - 5) + ".dat";
    links.downloadname = utf8path(fspath(plan_.files[i]).filename());
    const std::string stemname = name.substr(0, name.size() - 5);
    const SiteOptions& o = *plan_.options;
    links.sitetitle = o.title;
    links.favicon = plan_.font ? "favicon.png" : "";
    links.image = plan_.font ? o.baseurl + stemname + ".png" : "";
    links.canonical = o.baseurl.empty() ? "" : o.baseurl + name;
    std::unique_ptr<ReviewFile> review = std::move(reviews_[i]);
    Written& w = written_[i];
    w.page.folder = w.download.folder = w.picture.folder = plan_.folders[i];
    const render::Font* font = plan_.fonts ? &plan_.fonts->of(*review->codepage) : nullptr;
    messages_[i] = shared_.use(font, *review->codepage, links);
    const Made made = madeof(*review, name, links);
    w.page.made = made.page;
    w.download.made = made.download;
    w.picture.made = made.picture;
    if (messages_[i].empty()) messages_[i] = writefiles(*review, name, links, font, w);
    if (!o.warnings) {
      // An author's warnings are for the author, on standard error.
      for (const std::string& warning : entries_[i].warnings) {
        warnings_[i] +=
            "psri-tool: " + printable(plan_.files[i]) + ": warning: " + printable(warning) + "\n";
      }
    }
    progress_.advance();
  }

  // Writes those of the page, the file to download and the picture of a
  // review that would not come out as the last run left them; "" or the
  // first message.
  std::string writefiles(const ReviewFile& review, const std::string& name, const PageLinks& links,
                         const render::Font* font, Written& w) const {
    const auto write = [&](const std::string& file, ManifestEntry& entry, const auto& bytes) {
      if (unchanged(file, entry.made)) {
        const std::string folder = entry.folder;  // where the review is now
        entry = plan_.before.files.at(file);
        entry.folder = folder;
        return std::string();
      }
      return writesitefile(plan_.out, file, bytes(), entry, !plan_.before.files.count(file));
    };
    std::string message = write(name, w.page, [&] {
      return scrollpage(review, {-1, font, &links});
    });
    if (message.empty()) {
      message = write(links.download, w.download, [&] { return review.bytes; });
    }
    if (message.empty() && plan_.font) {
      // The first screen, for a link's preview and the index's thumbnail.
      message = write(name.substr(0, name.size() - 5) + ".png", w.picture, [&] {
        const std::vector<Console> first = screens(review, {});
        return render::screenpng(first[0], *font, false, kPreviewLevel);
      });
    }
    return message;
  }

  // Whether the last run wrote file from what made names, and it still
  // holds what that run wrote.
  [[nodiscard]] bool unchanged(const std::string& file, const std::string& made) const {
    if (!plan_.before.trusted) return false;
    const auto it = plan_.before.files.find(file);
    return it != plan_.before.files.end() && it->second.made == made &&
           stillholds(plan_.out, file, it->second);
  }

  const SitePlan& plan_;
  SharedFiles& shared_;
  ShelfReader reader_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<ReviewFile>> reviews_;  // read, and not yet on a page
  std::vector<IndexRow> rows_;                        // the index's, until taken
  std::vector<std::string> messages_;
  std::vector<std::string> warnings_;  // check's, for standard error, where the site holds none
  std::vector<Written> written_;
  std::vector<std::size_t> readable_;  // the readable reviews, in the index's order
  std::size_t done_ = 0;               // readable_[0..done_) have their pages
  Progress progress_;
};

// What the walk could not read or left out, said a line each; the number
// of them.
int reportwalk(const Walk& walk) {
  for (const Walk::Problem& p : walk.problems) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(p.path).c_str(),
                 printable(p.why).c_str());
  }
  return static_cast<int>(walk.problems.size());
}

// The site's own icon: a code page 437 glyph (the face, 1) in the frame's
// red on black, one cell of the VGA font.
std::string favicon(const render::Font& font) {
  render::Image image;
  image.width = render::kCellWidth;
  image.height = render::Font::kHeight;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool on = x < 8 && (font.glyphs[2][static_cast<std::size_t>(y)] & (0x80 >> x));
      image.pixels.push_back(on ? 12 : 0);
    }
  }
  return render::encodepng(image);
}

// sitemap.xml: every page's absolute address, for search engines.
std::string sitemap(const SitePlan& plan, const Manifest& now) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  const auto url = [&](const std::string& name) {
    xml += "<url><loc>" + escapehtml(plan.options->baseurl + name) + "</loc></url>\n";
  };
  url("index.html");
  for (const auto& [name, entry] : now.files) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0 && name != "index.html") {
      url(name);
    }
  }
  return xml + "</urlset>\n";
}

// A page is removed only when its review was seen gone. The files of a
// review that could not be read stay as the last run wrote them, and
// so do those of the reviews below a folder or container the walk could
// not read (removestale keeps them); these two keep the rest.

// Keeps the last run's files of these names, where it wrote them.
void keeppages(const SitePlan& plan, const std::vector<std::string>& names, Manifest& now) {
  for (const std::string& name : names) {
    const auto it = plan.before.files.find(name);
    if (it != plan.before.files.end()) now.files[name] = it->second;
  }
}

// Keeps the last run's pages of reviews that lay inside a file that is no
// longer recognised as an archive or disk image (a damaged boot sector, a
// file put in its place): what it holds now can't be seen. Each such file
// is reported once; the number of them.
int keepunrecognised(const SitePlan& plan, Manifest& now) {
  if (!plan.before.trusted) return 0;
  std::map<std::string, bool> hosts;  // the files looked at: whether each is unrecognised
  for (const auto& [name, e] : plan.before.files) {
    if (e.folder.empty() || e.folder == "." || now.files.count(name)) continue;
    const std::string host = hostfile(plan.dir + "/" + e.folder);
    if (host.empty()) continue;  // nothing on disk in its way: gone
    auto [it, fresh] = hosts.emplace(host, false);
    if (fresh) {
      FileBytes file;
      std::string why;
      it->second = !file.open(host, why) || containerkind(file) == ContainerKind::kNone;
      if (it->second) {
        std::fprintf(stderr,
                     "psri-tool: %s: not an archive or disk image that can be read, where the last "
                     "run found reviews; their pages are kept\n",
                     printable(host).c_str());
      }
    }
    if (it->second) now.files[name] = e;
  }
  return static_cast<int>(
      std::count_if(hosts.begin(), hosts.end(), [](const auto& h) { return h.second; }));
}

// Counts each review's outcome into report, and what the manifest now
// lists of its files into now; says each review's messages, and the
// index's rows go into rows. False where a page could not be written.
bool tally(const SitePlan& plan, SiteRun& work, Manifest& now, std::vector<IndexRow>& rows,
           SiteReport& report) {
  bool ok = true;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const Entry& e = work.entries()[i];
    const std::string stemname = plan.names[i].substr(0, plan.names[i].size() - 5);
    if (e.notreview) {
      ++report.notreviews;
    } else if (!e.readable) {
      ++report.unreadable;
      keeppages(plan, {plan.names[i], stemname + ".dat", stemname + ".png"}, now);
    } else if (work.messages()[i].empty()) {
      ++report.pages;
      if (!e.warnings.empty()) ++report.warned;
      SiteRun::Written w = work.takewritten(i);
      now.files[plan.names[i]] = std::move(w.page);
      now.files[stemname + ".dat"] = std::move(w.download);
      if (plan.font) now.files[stemname + ".png"] = std::move(w.picture);
    } else {
      ok = false;
    }
    std::fputs(work.messages()[i].c_str(), stderr);
    std::fputs(work.warnings()[i].c_str(), stderr);
    if (!e.notreview) rows.push_back(work.takerow(i));
  }
  return ok;
}

// The site's files besides the reviews': the search's files, the index,
// the icon and the sitemap; "" or the first message.
std::string writesitefiles(const SitePlan& plan, SearchFiles& search,
                           const std::vector<IndexRow>& rows, const SiteReport& report,
                           Manifest& now) {
  const SiteOptions& o = *plan.options;
  std::vector<std::string> messages = {search.commit(now)};
  indexfiles(rows, indexsummary(report, "", o.warnings), o, plan.font,
             [&](const std::string& name, const std::string& bytes) {
               messages.push_back(writesitefile(plan.out, name, bytes, now.files[name]));
             });
  if (plan.font) {
    messages.push_back(
        writesitefile(plan.out, "favicon.png", favicon(*plan.font), now.files["favicon.png"]));
  }
  if (!o.baseurl.empty()) {
    messages.push_back(
        writesitefile(plan.out, "sitemap.xml", sitemap(plan, now), now.files["sitemap.xml"]));
  }
  for (const std::string& message : messages) {
    if (!message.empty()) return message;
  }
  return "";
}

// The index, the search's files, the icon, the sitemap, the stale files'
// removal, the manifest and the one sync of the whole site, after every
// page: false after a message.
bool finishsite(const SitePlan& plan, SiteRun& work, const SharedFiles& shared, SearchFiles& search,
                SiteReport& report) {
  Manifest now;
  shared.tally(now);
  std::vector<IndexRow> rows;
  const bool ok = tally(plan, work, now, rows, report);
  report.skipped = reportwalk(plan.shelf.walk);
  report.unreadable += keepunrecognised(plan, now);
  if (!ok) return false;
  std::string message = writesitefiles(plan, search, rows, report, now);
  if (message.empty()) {
    // The pages of reviews that could not be read stay as they were.
    removestale(plan.out, plan.before, now, plan.unread, report.unreadable > 0);
    ManifestEntry self;
    message = writesitefile(plan.out, kManifestName, manifestbytes(now), self);
  }
  if (!message.empty()) {
    std::fputs(message.c_str(), stderr);
    return false;
  }
  std::string why;
  if (!syncfilesystem(plan.out, why)) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(plan.out).c_str(), why.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool writesite(const std::string& dir, const std::string& out, SiteReport& report,
               const SiteOptions& options) {
  SitePlan plan;
  if (!plansite(dir, out, options, plan)) return false;
  SharedFiles shared(plan);
  if (const std::string message = shared.start(); !message.empty()) {
    std::fputs(message.c_str(), stderr);
    return false;
  }
  SearchFiles search(out);
  SiteRun work(plan, shared);
  work.pages(search);
  return finishsite(plan, work, shared, search, report);
}

}  // namespace psri::tool
