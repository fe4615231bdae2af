// SPDX-License-Identifier: MIT
// The Windows console: the emulated screen drawn through the console's own
// cells (WriteConsoleOutputW), which every Windows console draws alike,
// and its keys read as input events (ReadConsoleInputW). No escape
// sequence is ever sent.
#include <windows.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/keycodes.hpp"
#include "platform/palette.hpp"
#include "terminal/bells.hpp"
#include "terminal/consolekeys.hpp"
#include "terminal/fit.hpp"
#include "terminal/terminal.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kRepaintKey = 12;  // Ctrl+L

// What puts the console back, kept at namespace scope for the control
// handler (which runs on a thread of its own), the exception filter and
// atexit; set once at start.
HANDLE input = INVALID_HANDLE_VALUE;
HANDLE found = INVALID_HANDLE_VALUE;   // the screen buffer the console showed
HANDLE output = INVALID_HANDLE_VALUE;  // the one drawn on: found, or a new one
bool alternate = false;                // drawing on a screen buffer of our own
DWORD savedinput = 0, savedoutput = 0;
CONSOLE_CURSOR_INFO savedcursor{};
CONSOLE_SCREEN_BUFFER_INFOEX savedinfo{};
bool colorsset = false;
std::atomic<bool> active{false};
// Where a test that asks for it (PSRI_CONSOLE_READBACK names the file) is
// told what the console holds after each draw, and how it was left.
std::FILE* readbackfile = nullptr;

// The window's rectangle in the screen buffer.
SMALL_RECT windowrect() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return {0, 0, kColumns - 1, kRows - 1};
  return info.srWindow;
}

// Blanks the window in the attribute found at start and puts the cursor
// at its top-left corner.
void blankwindow(WORD attribute) noexcept {
  const SMALL_RECT w = windowrect();
  const DWORD width = static_cast<DWORD>(w.Right - w.Left + 1);
  for (SHORT y = w.Top; y <= w.Bottom; ++y) {
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output, L' ', width, {w.Left, y}, &done);
    ::FillConsoleOutputAttribute(output, attribute, width, {w.Left, y}, &done);
  }
  ::SetConsoleCursorPosition(output, {w.Left, w.Top});
}

// Sets the console's colours to the CGA's, keeping its window where it is:
// some consoles take the window's rectangle back one row and column short.
void setcolors(const COLORREF (&table)[16]) noexcept {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!::GetConsoleScreenBufferInfoEx(output, &info)) return;
  const SMALL_RECT window = windowrect();
  info.srWindow = window;
  for (int i = 0; i < 16; ++i) info.ColorTable[i] = table[i];
  if (!::SetConsoleScreenBufferInfoEx(output, &info)) return;
  const SMALL_RECT after = windowrect();
  if (std::memcmp(&after, &window, sizeof window) != 0) {
    ::SetConsoleWindowInfo(output, TRUE, &window);
  }
}

// Safe from any thread, and once only: the modes, colours and cursor as
// they were found, on a blank window.
void restore() noexcept {
  if (!active.exchange(false)) return;
  if (alternate) {
    // The buffer from before comes back as it was, with its own colours.
    ::SetConsoleActiveScreenBuffer(found);
    ::CloseHandle(output);
    output = found;
    alternate = false;
  } else {
    if (colorsset) setcolors(savedinfo.ColorTable);
    blankwindow(savedinfo.wAttributes);
  }
  ::SetConsoleCursorInfo(output, &savedcursor);
  ::SetConsoleMode(output, savedoutput);
  ::SetConsoleMode(input, savedinput);
  if (readbackfile) {
    DWORD in = 0, out = 0;
    CONSOLE_CURSOR_INFO cursor{};
    const bool modes = ::GetConsoleMode(input, &in) && ::GetConsoleMode(output, &out) &&
                       in == savedinput && out == savedoutput;
    const bool shown =
        ::GetConsoleCursorInfo(output, &cursor) && cursor.bVisible == savedcursor.bVisible;
    std::fprintf(readbackfile, "left: modes %s, cursor %s\n", modes ? "as found" : "changed",
                 shown ? "as found" : "changed");
    std::fflush(readbackfile);
  }
}

void atexitrestore() noexcept {
  restore();
}

// A close, Ctrl+Break, a logoff or a shutdown: the console first, then the
// system's own ending of the program. Ctrl+C is a key with the input's
// processing off; a console that sends it as an event all the same (Wine's
// on a terminal does) has it ignored, as the key would be.
BOOL WINAPI onconsoleevent(DWORD event) noexcept {
  if (event == CTRL_C_EVENT) return TRUE;
  restore();
  return FALSE;
}

LONG WINAPI oncrash(EXCEPTION_POINTERS*) noexcept {
  restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

void onabort(int) noexcept {
  restore();
  std::_Exit(3);
}

// The console went away: nothing can be shown or read any more.
[[noreturn]] void consolegone() noexcept {
  restore();
  std::_Exit(2);
}

class WinConsole final : public Terminal {
 public:
  const char* start(const Console& con, const Options& options) noexcept override;
  int waitkey(const Wakeup& wakeup) override;
  void finish() noexcept override { restore(); }
  void setcodepage(const codepage::CodePage& page) noexcept override {
    if (&page == page_) return;
    page_ = &page;
    redrawall_ = true;
  }

 private:
  // The window's size and position now; a change draws everything again.
  void measure() noexcept;
  void enteralternate() noexcept;
  void entermodes() noexcept;
  void shownotice(int cols, int rows) noexcept;
  // Writes the rows that differ from what the console shows.
  void refresh() noexcept;
  void readevents() noexcept;
  // Compares what the console holds with what was drawn, for a test that
  // asks for it.
  void readback(int first, int last) noexcept;

  const Console* shown_ = nullptr;
  Options options_;
  Fit fit_ = Fit::kWhole;
  SMALL_RECT window_{};
  bool redrawall_ = true;
  const codepage::CodePage* page_ = &codepage::standard();
  std::array<std::uint8_t, kColumns * kRows * 2> drawn_{};  // cells as the console has them
  std::array<CHAR_INFO, kColumns * kRows> cells_{};
  std::array<std::uint8_t, 64> queue_{};  // codes read and not yet returned
  std::size_t queued_ = 0, taken_ = 0;
  ScanCodes scancodes_;
  BellCount bells_;
};

void WinConsole::measure() noexcept {
  const SMALL_RECT w = windowrect();
  if (std::memcmp(&w, &window_, sizeof w) == 0) return;
  window_ = w;
  const int cols = w.Right - w.Left + 1, rows = w.Bottom - w.Top + 1;
  fit_ = fitfor(cols, rows);
  blankwindow(0x07);
  if (fit_ == Fit::kSmall) shownotice(cols, rows);
  redrawall_ = true;
}

void WinConsole::shownotice(int cols, int rows) noexcept {
  char text[256];
  const int n = noticetext(text, sizeof text, cols, rows, "\n");
  SHORT y = window_.Top;
  for (int start = 0; start < n; ++y) {
    int end = start;
    while (end < n && text[end] != '\n') ++end;
    std::array<wchar_t, 256> line{};
    for (int i = start; i < end; ++i) line[static_cast<std::size_t>(i - start)] = text[i];
    DWORD done = 0;
    ::WriteConsoleOutputCharacterW(output, line.data(), static_cast<DWORD>(end - start),
                                   {window_.Left, y}, &done);
    start = end + 1;
  }
}

void WinConsole::refresh() noexcept {
  measure();
  if (fit_ == Fit::kSmall) return;
  // The console always has its 16 colours, so options_.nocolor is not
  // needed here.
  const Console* screen = shown_;
  const int rows = shownrows(fit_);
  // Each run of rows that changed is written with one call; a key that
  // scrolls the window changes its rows and the meter's, one run.
  int first = 0;  // the run's first row, 1-based; 0 for none
  for (int y = 1; y <= rows + 1; ++y) {
    const std::size_t start = static_cast<std::size_t>((y - 1) * kColumns * 2);
    const bool changed =
        y <= rows && (redrawall_ || std::memcmp(drawn_.data() + start, screen->cells.data() + start,
                                                kColumns * 2) != 0);
    if (changed) {
      if (first == 0) first = y;
      std::memcpy(drawn_.data() + start, screen->cells.data() + start, kColumns * 2);
      for (int x = 0; x < kColumns; ++x) {
        const consolekeys::ConsoleCell c = consolekeys::consolecell(
            screen->cells[start + x * 2], screen->cells[start + x * 2 + 1], *page_);
        CHAR_INFO& info = cells_[static_cast<std::size_t>((y - 1) * kColumns + x)];
        info.Char.UnicodeChar = static_cast<WCHAR>(c.ch);
        info.Attributes = c.attr;
      }
      continue;
    }
    if (first == 0) continue;
    const int last = y - 1;
    SMALL_RECT region{window_.Left, static_cast<SHORT>(window_.Top + first - 1),
                      static_cast<SHORT>(window_.Left + kColumns - 1),
                      static_cast<SHORT>(window_.Top + last - 1)};
    if (!::WriteConsoleOutputW(output, cells_.data(), {kColumns, static_cast<SHORT>(kRows)},
                               {0, static_cast<SHORT>(first - 1)}, &region)) {
      consolegone();
    }
    if (readbackfile) readback(first, last);
    first = 0;
  }
  redrawall_ = false;
  for (int n = bells_.take(screen->bells); n > 0; --n) ::MessageBeep(MB_OK);
}

void WinConsole::readback(int first, int last) noexcept {
  std::array<CHAR_INFO, kColumns * kRows> back{};
  SMALL_RECT region{window_.Left, static_cast<SHORT>(window_.Top + first - 1),
                    static_cast<SHORT>(window_.Left + kColumns - 1),
                    static_cast<SHORT>(window_.Top + last - 1)};
  if (!::ReadConsoleOutputW(output, back.data(), {kColumns, static_cast<SHORT>(kRows)},
                            {0, static_cast<SHORT>(first - 1)}, &region)) {
    std::fprintf(readbackfile, "rows %d-%d: unreadable\n", first, last);
    std::fflush(readbackfile);
    return;
  }
  int chars = 0, attrs = 0;
  for (int i = (first - 1) * kColumns; i < last * kColumns; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (back[k].Char.UnicodeChar != cells_[k].Char.UnicodeChar) ++chars;
    if ((back[k].Attributes & 0xFF) != cells_[k].Attributes) ++attrs;
  }
  std::fprintf(readbackfile, "rows %d-%d: %d characters and %d attributes differ\n", first, last,
               chars, attrs);
  std::fflush(readbackfile);
}

void WinConsole::readevents() noexcept {
  std::array<INPUT_RECORD, 32> records{};
  DWORD count = 0;
  if (!::ReadConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &count)) {
    consolegone();
  }
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType != KEY_EVENT) continue;  // a size change is seen by measure
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    consolekeys::KeyEvent key;
    key.down = k.bKeyDown != 0;
    key.vk = k.wVirtualKeyCode;
    key.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
    key.shift = (k.dwControlKeyState & SHIFT_PRESSED) != 0;
    key.ctrl = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    key.alt = (k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    std::uint8_t codes[2];
    const int n = consolekeys::doscodes(key, codes);
    for (WORD rep = 0; rep < (k.wRepeatCount ? k.wRepeatCount : 1); ++rep) {
      if (queued_ + static_cast<std::size_t>(n) > queue_.size()) break;  // a held key outran us
      for (int c = 0; c < n; ++c) queue_[queued_++] = codes[c];
    }
  }
}

const char* WinConsole::start(const Console& con, const Options& options) noexcept {
  // The console itself, whatever standard input and output were sent to,
  // as the controlling terminal is on Unix.
  input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  found = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  output = found;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return "no console";
  if (!::GetConsoleMode(input, &savedinput) || !::GetConsoleMode(output, &savedoutput)) {
    return "the console can't be set up";
  }
  savedinfo.cbSize = sizeof savedinfo;
  if (!::GetConsoleScreenBufferInfoEx(output, &savedinfo) ||
      !::GetConsoleCursorInfo(output, &savedcursor)) {
    return "the console's screen can't be read";
  }
  options_ = options;
  shown_ = &con;
  if (const char* file = std::getenv("PSRI_CONSOLE_READBACK"); file && *file) {
    readbackfile = std::fopen(file, "ab");
  }

  active = true;
  ::SetConsoleCtrlHandler(onconsoleevent, TRUE);
  ::SetUnhandledExceptionFilter(oncrash);
  std::signal(SIGABRT, onabort);
  std::atexit(atexitrestore);

  if (options.alternatescreen) enteralternate();
  entermodes();
  window_ = {-1, -1, -1, -1};
  measure();
  return nullptr;
}

// The console's alternate screen: a screen buffer of the program's own,
// the window's size, shown for the run; the one from before comes back at
// the end. Where one can't be made, the screen is drawn on the buffer found.
void WinConsole::enteralternate() noexcept {
  HANDLE own =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  const SMALL_RECT w = savedinfo.srWindow;
  if (own == INVALID_HANDLE_VALUE) return;
  ::SetConsoleScreenBufferSize(
      own, {static_cast<SHORT>(w.Right - w.Left + 1), static_cast<SHORT>(w.Bottom - w.Top + 1)});
  if (::SetConsoleActiveScreenBuffer(own)) {
    output = own;
    alternate = true;
  } else {
    ::CloseHandle(own);
  }
}

// Raw input: no line editing or echo, Ctrl+C a key, size changes reported;
// output as cells only, so no processing is needed; the CGA palette, and
// the cursor hidden.
void WinConsole::entermodes() noexcept {
  ::SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  ::SetConsoleMode(output, savedoutput & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
  COLORREF cga[16];
  for (std::size_t i = 0; i < 16; ++i) {
    cga[i] = RGB(palette::kCga[i].r, palette::kCga[i].g, palette::kCga[i].b);
  }
  setcolors(cga);
  colorsset = true;
  CONSOLE_CURSOR_INFO hidden = savedcursor;
  hidden.bVisible = FALSE;
  ::SetConsoleCursorInfo(output, &hidden);
}

int WinConsole::waitkey(const Wakeup& wakeup) {
  for (;;) {
    if (taken_ < queued_) {
      const std::uint8_t code = queue_[taken_++];
      if (taken_ == queued_) taken_ = queued_ = 0;
      // Ctrl+L draws every cell again, as on a terminal.
      if (!scancodes_.isscancode(code) && code == kRepaintKey) redrawall_ = true;
      return code;
    }
    refresh();
    HANDLE handles[2] = {input, reinterpret_cast<HANDLE>(wakeup.handle)};
    const DWORD count = wakeup.handle != -1 ? 2 : 1;
    const DWORD wait = wakeup.intervalms >= 0 ? static_cast<DWORD>(wakeup.intervalms) : INFINITE;
    const DWORD ready = ::WaitForMultipleObjects(count, handles, FALSE, wait);
    if (ready == WAIT_TIMEOUT || ready == WAIT_OBJECT_0 + 1) return -1;
    if (ready != WAIT_OBJECT_0) consolegone();
    readevents();
  }
}

}  // namespace

Terminal& systemterminal() noexcept {
  static WinConsole console;
  return console;
}

// The console is the program's own when no other process shares it (a
// shell would); its input must be the console, or nobody is there to press
// a key.
bool ownconsole() noexcept {
  DWORD processes[2];
  DWORD mode = 0;
  return ::GetConsoleProcessList(processes, 2) == 1 &&
         ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

void holdownconsole() noexcept {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!ownconsole() || !::GetConsoleMode(in, &mode)) return;
  static constexpr char kPrompt[] = "Press any key to close this window.";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kPrompt, sizeof kPrompt - 1, &written, nullptr);
  ::SetConsoleMode(in, ENABLE_EXTENDED_FLAGS);
  ::FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD r{};
    DWORD count = 0;
    if (!::ReadConsoleInputW(in, &r, 1, &count) || count == 0) break;
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) break;
  }
  ::SetConsoleMode(in, mode);
}

bool stdoutisterminal() noexcept {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Both on a console, or both the same file.
bool stdoutsharesstderr() noexcept {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode) && ::GetConsoleMode(err, &mode)) return true;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!::GetFileInformationByHandle(out, &a) || !::GetFileInformationByHandle(err, &b)) {
    return false;
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A console shows the 16 colours; escape sequences reach it as colours
// where the program turned its VT processing on.
int outputcolors() noexcept {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? 16 : -1;
}

}  // namespace psri
