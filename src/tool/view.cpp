// SPDX-License-Identifier: MIT
#include "tool/view.hpp"

#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/cp437.hpp"
#include "screen/panels.hpp"
#include "terminal/terminal.hpp"
#include "tool/text.hpp"

namespace psri::tool {

namespace {

constexpr std::uint8_t kTab = 9;            // the next review
constexpr std::uint8_t kShiftTabScan = 15;  // after a 0: the previous one
constexpr int kErrorRow = 21;               // the meter's row
constexpr std::uint8_t kErrorColor = 0x4F;  // white on red
// Without inotify the file is looked at this often.
constexpr int kPollMs = 300;

bool reviewname(const std::string& name) {
  if (name.size() != 10) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != "review.dat"[i]) return false;
  }
  return true;
}

// Follows one file on disk: wakes the key wait when it may have changed.
class FileWatch {
 public:
  ~FileWatch() { close(); }

  void follow(const std::string& path) {
    close();
    path_ = path;
    const std::size_t slash = path.rfind('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
#ifdef __linux__
    // The folder is watched, not the file, so that an editor's save by
    // rename (a new file moved over the old) is seen too.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 &&
        ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
#endif
    stamp_ = stamp();
  }

  [[nodiscard]] Terminal::Wakeup wakeup() const {
    return {fd_, fd_ >= 0 ? -1 : kPollMs};
  }

  // After a wakeup: whether the file may have changed.
  bool changed() {
#ifdef __linux__
    if (fd_ >= 0) {
      bool ours = false;
      alignas(inotify_event) std::array<char, 4096> buffer;
      ssize_t n;
      while ((n = ::read(fd_, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
          if (e->len > 0 && name_ == e->name) ours = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      return ours;
    }
#endif
    const Stamp now = stamp();
    const bool differs = now.mtime != stamp_.mtime || now.mtimens != stamp_.mtimens ||
                         now.size != stamp_.size || now.inode != stamp_.inode;
    stamp_ = now;
    return differs;
  }

 private:
  struct Stamp {
    long long mtime = 0, mtimens = 0, size = -1, inode = 0;
  };
  [[nodiscard]] Stamp stamp() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string path_, name_;
  int fd_ = -1;
  Stamp stamp_;
};

// The first pack error of a source, as the line shows it.
std::string firsterror(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    if (!d.error) continue;
    std::string where = "line " + std::to_string(d.line);
    if (d.column > 0) where += ":" + std::to_string(d.column);
    return where + ": " + d.message;
  }
  return "the source can't be packed";
}

// Shows the error across the meter's row, in place of the meter: the row
// the key loop draws again on every pass, so the text, the frame and the
// bars stay as they are, and it is where the author's eye goes after an
// edit. The meter comes back with the first good version.
void showerror(Console& con, const std::string& message) {
  const std::string text = " " + printable(message);
  std::string_view rest(text);
  for (int x = 2; x <= kColumns - 1; ++x) {
    std::uint8_t byte = ' ';
    if (!rest.empty()) {
      char32_t cp = 0;
      rest.remove_prefix(utf8::decode(rest, cp));
      const int b = cp437::from_unicode(cp);
      byte = b > 0 ? static_cast<std::uint8_t>(b) : '?';
    }
    const auto at = static_cast<std::size_t>(((kErrorRow - 1) * kColumns + (x - 1)) * 2);
    con.cells[at] = byte;
    con.cells[at + 1] = kErrorColor;
  }
}

class ViewForesight final : public SessionForesight {
 public:
  ViewForesight(const Session& s, const std::string& error) noexcept
      : SessionForesight(s), error_(error) {}

 protected:
  void overdraw(Console& con) noexcept override {
    if (error_.empty()) return;
    try {
      showerror(con, error_);
    } catch (...) {
      // Without memory for the line, the screen drawn ahead lacks it; the
      // update after the key draws it as it draws any difference.
    }
  }

 private:
  const std::string& error_;
};

struct Viewer {
  std::vector<std::string> paths;
  Reading reading = Reading::kAuto;
  std::size_t current = 0;
  std::unique_ptr<Session> s = std::make_unique<Session>();
  std::string bytes;  // what the shown version was made from
  std::string error;  // the current source's first error; empty when it packs
  FileWatch watch;

  // Loads the review at paths[current] into the session. keep: a reload of
  // the same review, which keeps the view, clamped as a key would clamp
  // it; and an error then keeps the last good version on the screen.
  bool load(bool keep, std::string& why, std::vector<Diagnostic>& diagnostics) {
    Input in;
    if (!readinput(paths[current], kMaxReviewBytes, false, in, why)) return false;
    if (keep && in.bytes == bytes && error.empty()) return true;
    Loaded loaded = loadinput(in, reading);
    diagnostics = loaded.diagnostics;
    if (!loaded.review) {
      why = firsterror(loaded.diagnostics);
      return false;
    }
    const std::int32_t offset = s->outoffset;
    s->header = loaded.review->session.header;
    s->form = loaded.review->session.form;
    s->revlength = loaded.review->session.revlength;
    drawscreen(*s);
    if (keep) s->outoffset = clampview(offset, s->revlength);
    bytes = std::move(in.bytes);
    error.clear();
    return true;
  }

  void reload() {
    std::string why;
    std::vector<Diagnostic> diagnostics;
    if (load(true, why, diagnostics)) return;
    if (why != error) ++s->con.bells;  // once for each new failure
    error = why;
  }

  void switchto(std::size_t next) {
    current = next;
    watch.follow(paths[current]);
    std::string why;
    std::vector<Diagnostic> diagnostics;
    s->outoffset = 0;
    bytes.clear();
    error.clear();
    if (!load(false, why, diagnostics)) {
      ++s->con.bells;
      error = paths[current] + ": " + why;
    }
  }
};

}  // namespace

std::vector<std::string> reviewfiles(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return {path};
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(
           path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Anything of the name but a folder is taken: one that is no readable
    // file (a FIFO, a broken link) is then reported, not silently left out.
    if (!it->is_directory(ec) && reviewname(it->path().filename().string())) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  if (found.empty()) why = "no review file (review.dat in any case) in it";
  return found;
}

int view(const std::vector<std::string>& paths, Reading reading) {
  static Terminal terminal;
  Viewer v;
  v.paths = paths;
  v.reading = reading;
  {
    // The first review is read before the screen is touched: an error now
    // ends the view as any other command's would.
    std::string why;
    std::vector<Diagnostic> diagnostics;
    if (!v.load(false, why, diagnostics)) {
      reportdiagnostics(paths[0], diagnostics);
      if (diagnostics.empty()) {
        std::fprintf(stderr, "psri-tool: %s: %s\n", printable(paths[0]).c_str(),
                     printable(why).c_str());
        return 2;
      }
      return 1;
    }
  }
  v.watch.follow(paths[0]);
  if (const char* why = terminal.start(v.s->con, kWindowTop, kWindowBottom)) {
    std::fprintf(stderr, "psri-tool: no usable terminal: %s\n", why);
    return 2;
  }
  // The first view, as psri shows it before any key. Down and Up are drawn
  // ahead as in psri, with the error line over each pass as below.
  v.s->outoffset = 0;
  ViewForesight foresight(*v.s, v.error);
  terminal.foresee(&foresight);
  bool afterzero = false;
  for (;;) {
    drawview(*v.s);
    if (!v.error.empty()) showerror(v.s->con, v.error);
    const int code = terminal.waitkey(v.watch.wakeup());
    if (code < 0) {
      if (v.watch.changed()) v.reload();
      continue;
    }
    const bool scan = afterzero;
    afterzero = code == 0 && !afterzero;
    if (paths.size() > 1 && !scan && code == kTab) {
      v.switchto((v.current + 1) % paths.size());
      continue;
    }
    if (paths.size() > 1 && scan && code == kShiftTabScan) {
      v.switchto((v.current + paths.size() - 1) % paths.size());
      continue;
    }
    if (applykey(*v.s, static_cast<std::uint8_t>(code))) break;
  }
  terminal.foresee(nullptr);
  terminal.finish();
  return 0;
}

}  // namespace psri::tool
