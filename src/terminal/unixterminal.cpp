// SPDX-License-Identifier: MIT
// The Unix terminal: the controlling terminal through termios, described by
// terminfo, its keys through the decoder, its screen through the writer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/keycodes.hpp"
#include "terminal/fit.hpp"
#include "terminal/keys.hpp"
#include "terminal/locale.hpp"
#include "terminal/screenwriter.hpp"
#include "terminal/sequences.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminfo.hpp"
#include "terminal/ttywrite.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kRepaintKey = 12;  // Ctrl+L

// A sequence kept in a fixed array, so that a signal handler can send it.
struct Bytes {
  std::array<char, 96> data{};
  std::size_t size = 0;
  void append(std::string_view s) noexcept {
    const std::size_t n = s.size() <= data.size() - size ? s.size() : 0;
    std::memcpy(data.data() + size, s.data(), n);
    size += n;
  }
  void clear() noexcept { size = 0; }
  [[nodiscard]] std::string_view view() const noexcept { return {data.data(), size}; }
};

// What the signal handlers need, at namespace scope and set once at start:
// the terminal, its modes as found, whether the program's are on, and what
// puts the screen back (leaving the line-drawing set, the wheel mode and
// the alternate screen where they were entered).
int ttyfd = -1;
struct termios saved {};
volatile sig_atomic_t active = 0;
Bytes leaving;
// The terminal's modes are a stack: entered once, left exactly once. The
// program's modes (the alternate screen, the wheel, the keyboard protocol's
// flags) are not on the terminal: before the first screen, and after a
// restore (a stop the handler saw, the way out). A repaint enters them
// again only then, so that a resize, or a SIGSTOP no handler saw, pushes
// nothing twice.
volatile sig_atomic_t modesout = 1;
// The terminal speaks the keyboard protocol: its flags are pushed each time
// the modes are entered.
volatile sig_atomic_t keyboardwanted = 0;
// The keyboard protocol's flags are pushed now: popped first on the way
// out, while the screen they were pushed on (each has its own) still shows.
volatile sig_atomic_t keyboardpushed = 0;

// Async-signal-safe: only write and tcsetattr.
void restore() noexcept {
  if (!active) return;
  active = 0;
  if (keyboardpushed) {
    (void)writeall(ttyfd, seq::kKeyboardPop.data(), seq::kKeyboardPop.size());
    keyboardpushed = 0;
  }
  (void)writeall(ttyfd, leaving.data.data(), leaving.size);
  ::tcsetattr(ttyfd, TCSAFLUSH, &saved);
  modesout = 1;
}

// Async-signal-safe: only tcsetattr.
void rawmode() noexcept {
  if (ttyfd < 0) return;
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  // No ISIG: Ctrl+C is the key code 3 and stops nothing.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed or pasted while the program starts
  // wait, as they waited in DOS's keyboard buffer, and are read once the
  // first screen is drawn.
  ::tcsetattr(ttyfd, TCSANOW, &raw);
  active = 1;
}

void atexitrestore() noexcept {
  restore();
}

// The terminal went away (a hang-up without the signal, a write refused):
// nothing can be shown or read any more.
[[noreturn]] void terminalgone() noexcept {
  restore();
  std::_Exit(2);
}

class UnixTerminal final : public Terminal {
 public:
  const char* start(const Console& con, const Options& options) noexcept override;
  int waitkey(const Wakeup& wakeup) override;
  void finish() noexcept override { restore(); }
  // The stop handler gives the terminal back and takes it again on SIGCONT.
  void suspend() noexcept override { ::raise(SIGTSTP); }
  void setcodepage(const codepage::CodePage& page) noexcept override {
    if (&page == page_) return;
    page_ = &page;
    if (writer_) writer_->setcodepage(page);
  }
  [[nodiscard]] const char* note() const noexcept override { return note_; }

 private:
  // Sends what is in out_, or ends the program when the terminal is gone.
  void flush() noexcept {
    if (!writeall(ttyfd, out_.view().data(), out_.size())) terminalgone();
    out_.clear();
  }
  [[nodiscard]] Fit measure(int& cols, int& rows) const noexcept;
  // After a resize or a stop: the modes the program entered, and the fit.
  void takeover() noexcept;
  void shownotice(int cols, int rows) noexcept;
  // Shows the emulated screen as it is now.
  void refresh() noexcept;
  void setcaps(const TerminalFacts& facts) noexcept;
  // After the terminal answered the keyboard protocol's query: Esc as a
  // sequence of its own from now on, and after every stop.
  void pushkeyboard() noexcept;

  const Console* shown_ = nullptr;
  const codepage::CodePage* page_ = &codepage::standard();
  Options options_;
  WriterCaps caps_;
  std::optional<ScreenWriter> writer_;  // made in place at start, for the terminal's caps
  OutputBuffer out_;
  KeyDecoder decoder_;
  Bytes entering_;  // the modes entered at start and after a stop, the keyboard's flags aside
  Fit fit_ = Fit::kWhole;
  const char* note_ = nullptr;
  ScanCodes scancodes_;
  int escapewaitms_ = kEscapeWaitMs;
  // The screen as shown where colours are not: a copy the options' nocolor
  // redraws.
  Console plain_;
};

Fit UnixTerminal::measure(int& cols, int& rows) const noexcept {
  struct winsize ws {};
  if (::ioctl(ttyfd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    cols = kColumns;
    rows = kRows;
    return Fit::kWhole;  // a size that can't be told is taken as large enough
  }
  cols = ws.ws_col;
  rows = ws.ws_row;
  return fitfor(cols, rows);
}

// A terminal too small for the screen shows this instead, until it grows.
void UnixTerminal::shownotice(int cols, int rows) noexcept {
  char text[256];
  const char* tmux = std::getenv("TMUX");
  const int n = noticetext(text, sizeof text, cols, rows, "\r\n", tmux && *tmux);
  out_.append(seq::kSgrReset);
  out_.append(seq::kHome);
  out_.append(seq::kEraseDisplay);
  out_.append(std::string_view(text, static_cast<std::size_t>(n)));
  flush();
}

void UnixTerminal::takeover() noexcept {
  if (modesout) {
    out_.append(entering_.view());
    if (keyboardwanted) {
      out_.append(seq::kKeyboardPush);
      keyboardpushed = 1;
    }
    modesout = 0;
  }
  int cols = 0, rows = 0;
  fit_ = measure(cols, rows);
  if (fit_ == Fit::kSmall) shownotice(cols, rows);
  writer_->setrows(shownrows(fit_));
  writer_->invalidate();
  flush();
}

void UnixTerminal::refresh() noexcept {
  if (signals::takerepaint()) takeover();
  if (fit_ == Fit::kSmall) return;
  const Console* screen = shown_;
  if (caps_.mode == ColorMode::kNone) {
    // Without colours, a cell whose glyph its colours hide stays hidden,
    // and what colour alone tells is drawn another way.
    plain_ = *shown_;
    for (std::size_t i = 0; i < plain_.cells.size(); i += 2) {
      if (invisible(plain_.cells[i + 1])) plain_.cells[i] = ' ';
    }
    if (options_.nocolor) options_.nocolor(plain_);
    screen = &plain_;
  }
  writer_->update(*screen, out_);
  if (out_.size() > 0) flush();
}

// What the writer may send: colours by COLORTERM and terminfo, none on a
// monochrome terminal or where NO_COLOR is set; UTF-8 only in a UTF-8
// locale, else 7-bit bytes with the terminal's line-drawing set.
void UnixTerminal::setcaps(const TerminalFacts& facts) noexcept {
  WriterCaps& caps = caps_;
  const char* nocolor = std::getenv("NO_COLOR");
  if ((nocolor && *nocolor) || facts.colors < 8) {
    caps.mode = ColorMode::kNone;
  } else {
    caps.mode = choosecolormode(std::getenv("COLORTERM"), facts.colors);
  }
  caps.erase = facts.erase;
  caps.utf8 = utf8locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (facts.enterlines && facts.leavelines && facts.acspairs) {
    if (facts.enablelines) caps.enablelines = facts.enablelines;
    caps.enterlines = facts.enterlines;
    caps.leavelines = facts.leavelines;
    for (const char* p = facts.acspairs; p[0] && p[1]; p += 2) {
      const auto name = static_cast<unsigned char>(p[0]);
      if (name < caps.lines.size()) caps.lines[name] = p[1];
    }
  }
}

const char* UnixTerminal::start(const Console& con, const Options& options) noexcept {
  ttyfd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyfd < 0) return "no controlling terminal";
  if (!::isatty(ttyfd) || ::tcgetattr(ttyfd, &saved) != 0) {
    return "the controlling terminal can't be set up";
  }
  const TerminalFacts facts = loadterminfo(ttyfd);
  if (!facts.usable) return facts.why;
  note_ = facts.note;
  escapewaitms_ = escapewait(std::getenv("ESCDELAY"));
  for (int i = 0; i < facts.keycount; ++i) {
    const auto& key = facts.keys[static_cast<std::size_t>(i)];
    decoder_.addsequence(key.sequence, key.scancode);
  }
  setcaps(facts);
  writer_.emplace(caps_);
  if (page_ != &codepage::standard()) writer_->setcodepage(*page_);
  if (facts.scrollregion) writer_->setscrollrows(options.scrolltop, options.scrollbottom);
  options_ = options;
  shown_ = &con;

  // In and out again: the alternate screen outermost, the wheel mode inside
  // it, and a line-drawing set a signal may have left on innermost.
  const bool alternate = options.alternatescreen && facts.enteralternate && facts.leavealternate;
  if (alternate) entering_.append(facts.enteralternate);
  if (options.wheelkeys && facts.xtermmouse) entering_.append(seq::kWheelKeysOn);
  if (!caps_.utf8 && caps_.leavelines.size() < leaving.data.size() / 4) {
    leaving.append(caps_.leavelines);
  }
  if (options.wheelkeys && facts.xtermmouse) leaving.append(seq::kWheelKeysOff);
  leaving.append(alternate ? seq::kRestoreKeep : seq::kRestore);
  if (alternate) leaving.append(facts.leavealternate);

  signals::install({restore, rawmode});
  std::atexit(atexitrestore);
  rawmode();
  // Asked once, and not waited for: the first screen goes out at once, and
  // an answer comes in with the keys.
  out_.append(seq::kKeyboardQuery);
  takeover();
  return nullptr;
}

void UnixTerminal::pushkeyboard() noexcept {
  if (keyboardwanted) return;
  keyboardwanted = 1;
  out_.append(seq::kKeyboardPush);
  keyboardpushed = 1;
  flush();
}

int UnixTerminal::waitkey(const Wakeup& wakeup) {
  std::uint8_t bytes[256];
  const int fd = static_cast<int>(wakeup.handle);
  for (;;) {
    if (decoder_.available()) {
      const std::uint8_t code = decoder_.next();
      // Ctrl+L (form feed), as a key of its own rather than a scan code:
      // the terminal is cleared and every cell drawn again, mending what
      // another program wrote over the screen. The viewer sees a key that
      // only redraws.
      if (!scancodes_.isscancode(code) && code == kRepaintKey) writer_->invalidate();
      return code;
    }
    refresh();
    pollfd p[2] = {{ttyfd, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    const bool pending = decoder_.pending();
    const long waitms = pending ? escapewaitms_ : wakeup.intervalms;
    struct timespec wait {
      waitms / 1000, (waitms % 1000) * 1000000L
    };
    const int ready = ::ppoll(p, count, waitms >= 0 ? &wait : nullptr, &signals::waitmask());
    if (ready < 0) continue;  // a signal: a resize or a return from a stop
    if (ready == 0) {
      if (!pending) return -1;  // the interval passed
      decoder_.timeout();
      continue;
    }
    if (count == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return -1;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(ttyfd, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.feed(bytes, static_cast<std::size_t>(n));
      if (decoder_.protocolanswered()) pushkeyboard();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      terminalgone();
    }
  }
}

}  // namespace

Terminal& systemterminal() noexcept {
  static UnixTerminal terminal;
  return terminal;
}

int outputcolors() noexcept {
  return terminfocolors(STDOUT_FILENO);
}

// A terminal window stays open after its program ends: nothing to hold.
void holdownconsole() noexcept {}

bool ownconsole() noexcept {
  return false;
}

bool stdoutisterminal() noexcept {
  return ::isatty(STDOUT_FILENO) != 0;
}

bool stdoutsharesstderr() noexcept {
  struct stat out {
  }, err{};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace psri
