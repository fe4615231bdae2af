// SPDX-License-Identifier: MIT
#include "tool/view.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "containers/shelf.hpp"
#include "files/filewatch.hpp"
#include "platform/keycodes.hpp"
#include "reviewfile/check.hpp"
#include "reviewfile/text.hpp"
#include "screen/panels.hpp"
#include "terminal/terminal.hpp"
#include "viewer/screenoptions.hpp"
#include "viewer/session.hpp"

namespace psri::tool {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kTab = 9;            // the next review
constexpr std::uint8_t kErrorColor = 0x4F;  // white on red
constexpr std::uint8_t kLabelColor = 0x1F;  // white on blue
// The error row's text: what fits inside the frame after a blank.
constexpr std::size_t kErrorWidth = 76;
// How long the row says which review is showing, or how to quit.
constexpr auto kLabelTime = std::chrono::seconds(2);
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlZ = 26;

// The first pack error of a source, short enough for the row: its line and
// the message up to its first explanation, which names the mistake (line 9:
// unknown colour 'yelow'). check tells all of it.
std::string shorterror(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    if (!d.error) continue;
    const std::string first = d.message.substr(0, d.message.find("; "));
    std::string text = (d.line > 0 ? "line " + std::to_string(d.line) + ": " : "") + first;
    return cutright(printable(text), kErrorWidth);
  }
  return "the source can't be packed";
}

// A review's path as the label shows it: the part on disk in the
// platform's separators (Windows' backslash), the part inside a container
// in the container's own.
std::string shownpath(const std::string& path) {
#ifdef _WIN32
  const std::string host = hostfile(path);
  std::string out = path;
  const std::size_t disk = host.empty() ? path.size() : std::min(host.size(), path.size());
  std::replace(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(disk), '/', '\\');
  return out;
#else
  return path;
#endif
}

struct Viewer {
  std::vector<std::string> paths;
  Reading reading = Reading::kAuto;
  CodePageChoice choice;
  Terminal* terminal = nullptr;
  std::size_t current = 0;
  std::unique_ptr<psri::Review> review = std::make_unique<psri::Review>();
  std::unique_ptr<View> view = std::make_unique<View>();
  std::string bytes;  // what the shown version was made from
  std::string error;  // the current review's error, as the row shows it; empty when none
  FileWatch watch;
  Clock::time_point labeluntil{};  // the row names the review until then
  Clock::time_point hintuntil{};   // the row says how to quit until then
  bool labelshown = false;         // the row names the review, or the hint shows, now
  // A key has moved the view since the review was switched to: a reload
  // then keeps the view where the keys put it, clamped as a key would
  // clamp it; before any key it stays at the top, as the viewer opens.
  bool keyed = false;

  // Loads the review at paths[current]. keep: a reload of the same review,
  // which keeps the view, clamped as a key would clamp it; an error then
  // keeps the last good version on the screen. Returns false and sets why
  // when the file can't be read at all.
  bool load(bool keep, std::string& why) {
    Input in;
    if (!readpath(paths[current], kMaxReviewBytes, false, in, why)) {
      why = cutleft(printable(paths[current] + ": " + why), kErrorWidth);
      return false;
    }
    if (keep && in.bytes == bytes && error.empty()) return true;
    const Loaded loaded = loadinput(in, reading, {}, choice);
    if (!loaded.review) {
      why = shorterror(loaded.diagnostics);
      return true;
    }
    terminal->setcodepage(*loaded.review->codepage);
    const std::int32_t offset = view->outoffset;
    *review = loaded.review->loaded;
    drawscreen(*review, *view);
    if (keep && keyed) view->outoffset = clampview(offset, review->revlength);
    bytes = std::move(in.bytes);
    // A file that plainly is no review (a text, a licence) is shown as the
    // viewer would show it, and said to be none.
    if (const char* none = notareview(*loaded.review)) why = cutright(none, kErrorWidth);
    return true;
  }

  // Loads again after a change, ringing the bell once for each new error.
  void reload(bool keep) {
    std::string why;
    (void)load(keep, why);
    if (!why.empty() && why != error) ++view->con.bells;
    error = why;
    showmessage();
  }

  void switchto(std::size_t next) {
    current = next;
    // A review inside an archive or image changes with the file it lies in.
    const std::string host = hostfile(paths[current]);
    watch.follow(host.empty() ? paths[current] : host);
    view->outoffset = 0;
    keyed = false;
    bytes.clear();
    error.clear();
    // The last review's screen is no version of this one.
    *review = psri::Review{};
    drawscreen(*review, *view);
    labeluntil = Clock::now() + kLabelTime;
    reload(false);
  }

  // The row: which review this is for a while after a change of review,
  // else the error, if there is one.
  void showmessage() {
    const bool hint = Clock::now() < hintuntil;
    labelshown = hint || (paths.size() > 1 && Clock::now() < labeluntil);
    if (hint) {
      setmessage(*view, " Esc quits", kLabelColor);
    } else if (labelshown) {
      const std::string label = std::to_string(current + 1) + "/" + std::to_string(paths.size()) +
                                " " + printable(shownpath(paths[current]));
      setmessage(*view, " " + cutleft(label, kErrorWidth), kLabelColor);
    } else if (!error.empty()) {
      setmessage(*view, " " + error, kErrorColor);
    } else {
      clearmessage(*view);
    }
  }

  // Says for a while that Esc quits: for a key a reader may try to quit
  // with (Ctrl+C, or q where the view can go no further).
  void hintquit() {
    hintuntil = Clock::now() + kLabelTime;
    showmessage();
  }

  // The watch's wakeup, and, while the label shows, the end of its time:
  // at once when that has passed since it was drawn.
  [[nodiscard]] Terminal::Wakeup wakeup() const {
    Terminal::Wakeup w = watch.wakeup();
    if (labelshown) {
      const auto until = std::max(labeluntil, hintuntil);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      const int ms = left > 0 ? static_cast<int>(left) + 1 : 0;
      if (w.intervalms < 0 || ms < w.intervalms) w.intervalms = ms;
    }
    return w;
  }

  // The first of the paths that can be read, or false when none can.
  bool first(std::string& why) {
    for (current = 0; current < paths.size(); ++current) {
      Input in;
      std::string unreadable;
      if (readpath(paths[current], kMaxReviewBytes, false, in, unreadable)) return true;
      if (why.empty()) why = paths[current] + ": " + unreadable;
    }
    current = 0;
    return false;
  }
};

}  // namespace

int view(const std::vector<std::string>& paths, Reading reading, const CodePageChoice& choice) {
  Viewer v;
  v.paths = paths;
  v.reading = reading;
  v.choice = choice;
  {
    // A review that can't be read at all is an error before the screen is
    // touched; one that can be read and doesn't pack yet shows its error.
    std::string why;
    if (!v.first(why)) {
      std::fprintf(stderr, "psri-tool: %s\n", printable(why).c_str());
      return 2;
    }
  }
  // view writes no file: a signal past the file size limit ends it as any
  // fatal signal does, the terminal given back first.
  keepfilesizesignal();
  Terminal& terminal = systemterminal();
  v.terminal = &terminal;
  if (const char* why = terminal.start(v.view->con, screenoptions(true))) {
    std::fprintf(stderr, "psri-tool: no usable terminal: %s\n", why);
    return 2;
  }
  v.watch.handoff();
  v.switchto(v.current);
  ScanCodes scancodes;
  for (;;) {
    drawview(*v.review, *v.view);
    const int code = terminal.waitkey(v.wakeup());
    if (code < 0) {
      if (v.watch.changed()) v.reload(true);
      v.showmessage();
      continue;
    }
    const bool scancode = scancodes.isscancode(code);
    if (paths.size() > 1 && !scancode && code == kTab) {
      v.switchto((v.current + 1) % paths.size());
      continue;
    }
    if (paths.size() > 1 && scancode && code == scan::kShiftTab) {
      v.switchto((v.current + paths.size() - 1) % paths.size());
      continue;
    }
    // Ctrl+Z suspends view as it does a pager, back on the shell's fg; the
    // viewer itself (psri) takes it as a key, as DOS gave it.
    if (!scancode && code == kCtrlZ) {
      terminal.suspend();
      continue;
    }
    const std::int32_t before = v.view->outoffset;
    if (applykey(*v.review, *v.view, static_cast<std::uint8_t>(code))) break;
    v.keyed = true;
    // Keys a reader may try to quit with: Ctrl+C and q anywhere, and Q where
    // it, the viewer's PgDn, moves nothing more.
    const bool quitlike = !scancode && (code == kCtrlC || code == 'q' ||
                                        (code == 'Q' && before == v.view->outoffset &&
                                         v.view->outoffset == lastpage(v.review->revlength)));
    if (quitlike) v.hintquit();
  }
  terminal.finish();
  if (const char* note = terminal.note()) std::fprintf(stderr, "psri-tool: %s\n", note);
  return 0;
}

}  // namespace psri::tool
