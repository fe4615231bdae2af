// SPDX-License-Identifier: MIT
#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "terminal/keys.hpp"
#include "terminal/screenwriter.hpp"
#include "terminal/sequences.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminfo.hpp"

namespace psri {

namespace {

// Long enough for the rest of an escape sequence to arrive over ssh, short
// enough that Esc on its own feels immediate.
constexpr int kEscapeWaitMs = 25;

using seq::kRestore;  // sent on every way out
// rmacs, where the writer uses the line-drawing set; set once at start.
std::array<char, 32> leavelinesbytes{};
std::size_t leavelinessize = 0;

// The state the signal handlers need lives at namespace scope, set once.
int ttyfd = -1;
struct termios saved {};
volatile sig_atomic_t active = 0;

const Console* shown = nullptr;
ScreenWriter* writer = nullptr;
OutputBuffer output;
KeyDecoder decoder;
bool toosmall = false;
// The code just returned was the 0 before a scan code.
bool scancodenext = false;
constexpr std::uint8_t kRepaintKey = 12;  // Ctrl+L

// Keys drawn ahead. While the program waits, the screens that Down and Up
// would bring are worked out, and what brings the terminal to each is made
// ready with a writer of its own, a copy of the one in use. When the key
// comes alone, that output is sent at once and its writer becomes the one in
// use; the program then handles the key as ever, and its update finds the
// terminal already showing the screen. A key costs the time to recognise it
// and one write, instead of the whole drawing done with cold caches after
// the wait. Should the screen still differ, that update draws the
// difference, as after any key.
struct Ahead {
  std::array<std::uint8_t, 2> codes;
  ScreenWriter* writer = nullptr;
  OutputBuffer output;
  bool ready = false;
};
std::array<Ahead, 2> ahead{
    {{{0, scan::kDown}, nullptr, {}, false}, {{0, scan::kUp}, nullptr, {}, false}}};
Console aheadscreen;
Foresight* foresight = nullptr;
bool foreseen = false;  // ahead holds what the current state brings

void writeall(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(ttyfd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{ttyfd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: only write and tcsetattr.
void restore() noexcept {
  if (!active) return;
  active = 0;
  // A signal in the middle of drawing may leave the line-drawing set on.
  if (leavelinessize > 0) writeall(leavelinesbytes.data(), leavelinessize);
  writeall(kRestore.data(), kRestore.size());
  ::tcsetattr(ttyfd, TCSAFLUSH, &saved);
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
  ::tcsetattr(ttyfd, TCSAFLUSH, &raw);
  active = 1;
}

void atexitrestore() noexcept {
  restore();
}

bool largeenough() noexcept {
  struct winsize ws {};
  if (::ioctl(ttyfd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return true;  // a size that can't be told is taken as large enough
  }
  return ws.ws_col >= kColumns && ws.ws_row >= kRows;
}

// A terminal too small for the screen shows this instead, until it grows.
void shownotice() noexcept {
  output.clear();
  output.append(seq::kSgrReset);
  output.append(seq::kHome);
  output.append(seq::kEraseDisplay);
  output.append("psri needs 80x25");
  writeall(output.view().data(), output.size());
}

// Shows the emulated screen as it is now.
void refresh() noexcept {
  if (signals::takerepaint()) {
    const bool small = !largeenough();
    if (small) shownotice();
    writer->invalidate();
    toosmall = small;
    foreseen = false;  // drawn for a terminal that has changed since
  }
  if (toosmall) return;
  output.clear();
  writer->update(*shown, output);
  if (output.size() > 0) {
    writeall(output.view().data(), output.size());
    foreseen = false;
  }
}

void drawahead() noexcept {
  foreseen = true;
  for (Ahead& a : ahead) {
    a.ready = false;
    if (!foresight || toosmall) continue;
    if (!foresight->screenafter(a.codes.data(), a.codes.size(), aheadscreen)) continue;
    *a.writer = *writer;
    a.output.clear();
    a.writer->update(aheadscreen, a.output);
    a.ready = a.output.size() > 0;
  }
}

// Sends the output drawn ahead for the codes just read, when they are one
// of those keys and nothing else.
void sendahead() noexcept {
  if (!foreseen) return;
  foreseen = false;
  for (Ahead& a : ahead) {
    if (!a.ready || !decoder.holds(a.codes.data(), a.codes.size())) continue;
    writeall(a.output.view().data(), a.output.size());
    std::swap(writer, a.writer);
    return;
  }
}

// What the writer may send: colours by COLORTERM and terminfo, none on a
// monochrome terminal or where NO_COLOR is set; UTF-8 only in a UTF-8
// locale, else 7-bit bytes with the terminal's line-drawing set.
WriterCaps writercaps(const TerminalFacts& facts) noexcept {
  WriterCaps caps;
  const char* nocolor = std::getenv("NO_COLOR");
  if ((nocolor && *nocolor) || facts.colors < 8) {
    caps.mode = ColorMode::kNone;
  } else {
    caps.mode = choosecolormode(std::getenv("COLORTERM"), facts.colors);
  }
  caps.erase = facts.erase;
  std::setlocale(LC_CTYPE, "");
  caps.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (facts.enterlines && facts.leavelines && facts.acspairs) {
    if (facts.enablelines) caps.enablelines = facts.enablelines;
    caps.enterlines = facts.enterlines;
    caps.leavelines = facts.leavelines;
    if (!caps.utf8 && caps.leavelines.size() <= leavelinesbytes.size()) {
      std::memcpy(leavelinesbytes.data(), caps.leavelines.data(), caps.leavelines.size());
      leavelinessize = caps.leavelines.size();
    }
    for (const char* p = facts.acspairs; p[0] && p[1]; p += 2) {
      const auto name = static_cast<unsigned char>(p[0]);
      if (name < caps.lines.size()) caps.lines[name] = p[1];
    }
  }
  return caps;
}

}  // namespace

const char* Terminal::start(const Console& con, int scrolltop, int scrollbottom) noexcept {
  ttyfd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyfd < 0) return "no controlling terminal";
  if (!::isatty(ttyfd) || ::tcgetattr(ttyfd, &saved) != 0) {
    return "the controlling terminal can't be set up";
  }
  const TerminalFacts facts = loadterminfo(ttyfd);
  if (!facts.usable) return "the terminal type (TERM) is unknown or can't place the cursor";
  for (int i = 0; i < facts.keycount; ++i) {
    const auto& key = facts.keys[static_cast<std::size_t>(i)];
    decoder.addsequence(key.sequence, key.scancode);
  }

  static ScreenWriter screenwriter(writercaps(facts));
  writer = &screenwriter;
  if (facts.scrollregion) writer->setscrollrows(scrolltop, scrollbottom);
  static std::array<ScreenWriter, 2> aheadwriters{screenwriter, screenwriter};
  for (std::size_t i = 0; i < ahead.size(); ++i) ahead[i].writer = &aheadwriters[i];
  shown = &con;

  signals::install({restore, rawmode});
  std::atexit(atexitrestore);
  rawmode();
  toosmall = !largeenough();
  if (toosmall) shownotice();
  return nullptr;
}

std::uint8_t Terminal::getch() {
  int code;
  while ((code = waitkey({})) < 0) {
  }
  return static_cast<std::uint8_t>(code);
}

int Terminal::waitkey(const Wakeup& wakeup) {
  std::uint8_t bytes[256];
  for (;;) {
    if (decoder.available()) {
      foreseen = false;
      const std::uint8_t code = decoder.next();
      // Ctrl+L (form feed), as a key of its own rather than a scan code:
      // the terminal is cleared and every cell drawn again, mending what
      // another program wrote over the screen. The viewer sees a key that
      // only redraws.
      if (code == kRepaintKey && !scancodenext) writer->invalidate();
      scancodenext = code == 0 && !scancodenext;
      return code;
    }
    refresh();
    if (!foreseen && !decoder.pending()) drawahead();
    pollfd p[2] = {{ttyfd, POLLIN, 0}, {wakeup.fd, POLLIN, 0}};
    const nfds_t count = wakeup.fd >= 0 ? 2 : 1;
    const bool pending = decoder.pending();
    const long waitms = pending ? kEscapeWaitMs : wakeup.intervalms;
    struct timespec wait {
      waitms / 1000, (waitms % 1000) * 1000000L
    };
    const int ready = ::ppoll(p, count, waitms >= 0 ? &wait : nullptr, &signals::waitmask());
    if (ready < 0) continue;  // a signal: a resize or a return from a stop
    if (ready == 0) {
      if (!pending) {
        foreseen = false;
        return -1;  // the interval passed
      }
      decoder.timeout();
      continue;
    }
    if (count == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      foreseen = false;
      return -1;
    }
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(ttyfd, bytes, sizeof bytes);
    if (n > 0) {
      decoder.feed(bytes, static_cast<std::size_t>(n));
      sendahead();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal went away (a hang-up without the signal): nothing can
      // be shown or read any more.
      restore();
      std::_Exit(2);
    }
  }
}

void Terminal::foresee(Foresight* f) noexcept {
  foresight = f;
  foreseen = false;
}

void Terminal::finish() noexcept {
  restore();
}

}  // namespace psri
