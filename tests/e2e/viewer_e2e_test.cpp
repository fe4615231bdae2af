// SPDX-License-Identifier: MIT
// The built viewer in a pseudo-terminal, its screen read back through a
// real terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "model.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/palette.hpp"
#include "ptyrun.hpp"
#include "reviews.hpp"
#include "terminal/terminal.hpp"
#include "viewer/session.hpp"

namespace psri {
namespace {

using test::PtyOptions;
using test::PtyRun;
using test::TempDir;

const std::string kBanner = "\nParvelin Single Review Interface";
const std::string kProgram = PSRI_BINARY;

using test::sample;

// The screen the viewer draws for a file after some key codes, drawn here
// on the emulated console.
const Console& expected(const std::string& file, std::initializer_list<std::uint8_t> codes = {}) {
  static std::unique_ptr<test::Model> m;
  m = test::replay(file, codes);
  return m->view.con;
}

// Every cell shows the console's glyph in its exact CGA colours: a blank
// (written or erased) its background, any other glyph both colours.
void expectscreen(const test::VtScreen& vt, const Console& con, int rows = kRows) {
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const test::VtCell c = vt.cell(x, y);
      const auto fg = palette::kCga[con.attr(x, y) & 15];
      const auto bg = palette::kCga[(con.attr(x, y) >> 4) & 7];
      const char32_t glyph = cp437::display(con.character(x, y));
      ASSERT_EQ(c.glyph == 0 ? U' ' : c.glyph, glyph) << "cell " << x << "," << y;
      if (glyph != U' ') {
        ASSERT_EQ(c.fg, (test::Rgb{fg.r, fg.g, fg.b})) << "cell " << x << "," << y;
      }
      ASSERT_EQ(c.bg, (test::Rgb{bg.r, bg.g, bg.b})) << "cell " << x << "," << y;
    }
  }
}

bool sametermios(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// Cleared, with the cursor shown at the top-left and the line mode back.
// Esc ends the viewer, with status 0.
testing::AssertionResult quits(PtyRun& run) {
  run.send("\x1b");
  if (!run.waitexit()) return testing::AssertionFailure() << "still running after Esc";
  if (!WIFEXITED(run.status()) || WEXITSTATUS(run.status()) != 0) {
    return testing::AssertionFailure() << "ended with wait status " << run.status();
  }
  return testing::AssertionSuccess();
}

void expectrestored(const PtyRun& run) {
  EXPECT_TRUE(sametermios(run.termios(), run.startingtermios()));
  EXPECT_TRUE(run.screen().cursorvisible());
  EXPECT_EQ(run.screen().cursorx(), 1);
  EXPECT_EQ(run.screen().cursory(), 1);
  for (int y = 1; y <= run.screen().rows(); ++y) {
    EXPECT_EQ(run.screen().row(y), std::string(static_cast<std::size_t>(run.screen().cols()), ' '))
        << "row " << y;
  }
  EXPECT_TRUE(run.screen().cell(1, 1).fgdefault);
  EXPECT_TRUE(run.screen().cell(1, 1).bgdefault);
}

// No review.dat, or one that can't be opened as a file: the banner and the
// message, exit status 1, and the terminal untouched.
TEST(ViewerE2E, FailedOpens) {
  const struct {
    const char* name;
    const char* setup;  // in the run's folder
  } cases[] = {
      {"no_review_file", "true"},
      {"directory_named_review_dat", "mkdir REVIEW.DAT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.setup).c_str()), 0) << c.name;
    PtyRun run(kProgram, dir.path());
    ASSERT_TRUE(run.waitexit()) << c.name;
    EXPECT_TRUE(WIFEXITED(run.status())) << c.name;
    EXPECT_EQ(WEXITSTATUS(run.status()), 1) << c.name;
    // The terminal turns the line feeds into CR LF; nothing else is written.
    EXPECT_EQ(run.output(),
              "\r\nParvelin Single Review Interface\r\n Error opening/reading REVIEW.DAT\r\n")
        << c.name;
    EXPECT_TRUE(run.screen().cursorvisible()) << c.name;
    EXPECT_TRUE(sametermios(run.termios(), run.startingtermios())) << c.name;
  }
}

// A spelling of review.dat that is no readable file hides no good one: it is
// passed over for the next spelling.
TEST(ViewerE2E, UnreadableSpellingsArePassedOver) {
  const struct {
    const char* name;
    const char* setup;  // makes review.dat something unreadable; REVIEW.DAT is good
  } cases[] = {
      {"directory", "mkdir review.dat"},
      {"fifo", "mkfifo review.dat"},
      {"symlink_loop", "ln -s review.dat review.dat"},
      {"dangling_symlink", "ln -s nowhere review.dat"},
      {"mode_000", "echo x > review.dat && chmod 000 review.dat"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    const std::string line = "cd '" + dir.path() + "' && " + c.setup;
    ASSERT_EQ(std::system(line.c_str()), 0) << c.name;
    if (geteuid() == 0 && std::string(c.name) == "mode_000") continue;  // root reads it anyway
    PtyRun run(kProgram, dir.path());
    run.settle();
    EXPECT_FALSE(run.exited()) << c.name;
    EXPECT_NE(run.screen().row(1).find("Sample Quest"), std::string::npos) << c.name;
    ASSERT_TRUE(quits(run)) << c.name;
  }
}

TEST(ViewerE2E, SampleScreenScrollingAndEsc) {
  TempDir dir;
  const std::string file = sample();
  dir.write("REVIEW.DAT", file);
  PtyRun run(kProgram, dir.path(), {}, {"ignored", "--arguments"});
  run.settle();
  expectscreen(run.screen(), expected(file));
  EXPECT_FALSE(run.screen().cursorvisible());

  run.send("\x1b[B\x1b[B");  // Down twice, CSI form
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80, 0, 80}));
  run.send("\x1bOB");  // Down, SS3 form
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80, 0, 80, 0, 80}));
  run.send("\x1b[6~");  // PgDn
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 81}));
  run.send("\x03");     // Ctrl+C is a key like any other
  run.send("\x1b[5~");  // PgUp
  run.settle();
  expectscreen(run.screen(), expected(file));
  EXPECT_FALSE(run.exited());

  ASSERT_TRUE(quits(run));
  expectrestored(run);
}

// Down and Up pressed one at a time, each answered alone: every screen is
// exactly the viewer's, at the top, the bottom and between, and a terminal
// grown too small keeps its notice.
TEST(ViewerE2E, KeysOneAtATimeShowTheScreenExactly) {
  TempDir dir;
  const std::string file = test::repeatedrows(sample(), 100);
  dir.write("REVIEW.DAT", file);
  PtyRun run(kProgram, dir.path());
  run.settle();
  const auto model = test::firstview(file);
  const auto press = [&](const char* bytes, std::uint8_t scancode) {
    run.send(bytes);
    run.settle(40, 2000);
    model->keys({0, scancode});
  };
  const struct {
    const char* bytes;
    std::uint8_t scancode;
    int times;
  } steps[] = {
      {"\x1b[A", 72, 2},                      // Up at the top: nothing moves
      {"\x1b[B", 80, 12},                     // down a page and more
      {"\x1b[A", 72, 5},  {"\x1bOB", 80, 3},  // the SS3 form
      {"\x1b[6~", 81, 1},                     // the last page, then Down there
      {"\x1b[B", 80, 2},  {"\x1b[A", 72, 3},
  };
  for (const auto& step : steps) {
    for (int i = 0; i < step.times; ++i) {
      press(step.bytes, step.scancode);
      SCOPED_TRACE(testing::Message() << "after " << testing::PrintToString(step.bytes));
      expectscreen(run.screen(), model->view.con);
    }
  }
  // Too small, the notice stays whatever is pressed; grown again, the view
  // is where the keys took it.
  run.resize(20, 60);
  run.settle(40, 2000);
  press("\x1b[B", 80);
  EXPECT_NE(run.screen().row(1).find("80x25"), std::string::npos) << run.screen().row(1);
  run.resize(25, 80);
  run.settle(40, 2000);
  expectscreen(run.screen(), model->view.con);
  press("\x1b[A", 72);
  expectscreen(run.screen(), model->view.con);
  ASSERT_TRUE(quits(run));
}

// A 3 GiB file whose names never end: every length and position stays free
// of overflow (the sanitizer build runs this too), and the screen comes up
// with the whole file read as names and no text.
TEST(ViewerE2E, HugeFileWithoutANameEnd) {
  TempDir dir;
  dir.write("REVIEW.DAT", "087.50910 68.51507140310Reviewer");
  const std::string grow = "truncate -s 3G '" + dir.path() + "/REVIEW.DAT'";
  ASSERT_EQ(std::system(grow.c_str()), 0);
  PtyRun run(kProgram, dir.path());
  for (int waited = 0; waited < 120 && run.screen().row(1).find("Game:") == std::string::npos;
       ++waited) {
    run.settle(500, 1000);
  }
  ASSERT_FALSE(run.exited());
  EXPECT_NE(run.screen().row(1).find("Reviewer"), std::string::npos) << run.screen().row(1);
  run.send("\x1b[6~\x1b");
  ASSERT_TRUE(run.waitexit());
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
}

// Ctrl+L mends a screen another program wrote over; the view stays.
TEST(ViewerE2E, CtrlLRepaintsEveryCell) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  PtyRun run(kProgram, dir.path());
  run.settle();
  run.send("\x1b[B");
  run.settle();
  std::vector<std::string> before;
  for (int y = 1; y <= 25; ++y) before.push_back(run.screen().row(y));
  const test::VtCell corner = run.screen().cell(1, 1);
  run.scribble("\x1b[0m\x1b[5;10HMessage from root: hello\r\n\x1b[1;1Hxx");
  run.settle();
  ASSERT_NE(run.screen().row(5), before[4]);
  run.send("\x0c");
  run.settle();
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(run.screen().row(y), before[y - 1]) << "row " << y;
  EXPECT_EQ(run.screen().cell(1, 1).fg, corner.fg);
  EXPECT_FALSE(run.screen().cursorvisible());
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit());
}

// Esc as the very first key, on a screen large enough or showing the
// notice: the terminal is left cleared and as it was found.
TEST(ViewerE2E, EscAsTheFirstKey) {
  const struct {
    const char* name;
    int rows, cols;
  } cases[] = {{"whole_screen", 25, 80}, {"notice", 20, 60}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("review.dat", sample());
    PtyOptions options;
    options.rows = c.rows;
    options.cols = c.cols;
    PtyRun run(kProgram, dir.path(), options);
    run.settle();
    ASSERT_TRUE(quits(run)) << c.name;
    expectrestored(run);
  }
}

TEST(ViewerE2E, StandardOutputRedirected) {
  TempDir dir;
  const std::string file = sample();
  dir.write("REVIEW.DAT", file);
  PtyOptions options;
  options.stdoutfile = dir.path() + "/out.txt";
  PtyRun run(kProgram, dir.path(), options);
  run.settle();
  expectscreen(run.screen(), expected(file));
  ASSERT_TRUE(quits(run));
  EXPECT_EQ(dir.read("out.txt"), kBanner);
}

TEST(ViewerE2E, EscapeSequencesInTheFileShowAsGlyphs) {
  TempDir dir;
  const std::string file =
      "0808080808081507140310"
      "\x1b]0;pwned\x07\x13"
      "\x1b[2J\x13"
      "\x1b[31mred\x1b[0m \x1b]2;title\x07 \x1b[?25h\x9b"
      "A\r\n";
  dir.write("REVIEW.DAT", file);
  PtyRun run(kProgram, dir.path());
  run.settle();
  expectscreen(run.screen(), expected(file));
  // The game name's ESC shows as its glyph, the arrow, and the frame stays.
  EXPECT_EQ(run.screen().cell(11, 1).glyph, U'←');
  EXPECT_EQ(run.screen().cell(1, 25).glyph, U'└');
  EXPECT_FALSE(run.screen().cursorvisible());
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit());
  EXPECT_EQ(run.output().find("pwned"), run.output().rfind("pwned"));  // only as glyphs
  EXPECT_EQ(run.output().find("\x1b]"), std::string::npos);
}

class ViewerSignals : public ::testing::TestWithParam<int> {};

TEST_P(ViewerSignals, RestoreTheTerminal) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  PtyRun run(kProgram, dir.path());
  run.settle();
  ASSERT_FALSE(run.screen().cursorvisible());
  ASSERT_FALSE(sametermios(run.termios(), run.startingtermios()));
  run.signal(GetParam());
  ASSERT_TRUE(run.waitexit());
  EXPECT_TRUE(WIFSIGNALED(run.status()));
  EXPECT_EQ(WTERMSIG(run.status()), GetParam());
  expectrestored(run);
}

// Every signal whose default action ends the program, real-time ones too.
INSTANTIATE_TEST_SUITE_P(Signals, ViewerSignals,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV,
                                           SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR,
                                           SIGIO, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGBUS, SIGFPE,
                                           SIGILL, SIGPIPE, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX),
                         [](const auto& info) {
                           if (info.param >= SIGRTMIN) {
                             return "RTMIN_plus_" + std::to_string(info.param - SIGRTMIN);
                           }
                           return std::string(sigabbrev_np(info.param));
                         });

// A stop and a continue: whatever the terminal was set to meanwhile, the
// viewer is back in raw mode with every cell drawn again. The harness runs
// the viewer as a session leader, an orphaned process group, where the
// kernel drops SIGTSTP's stop: the viewer must go on in raw mode at once.
TEST(ViewerE2E, StopAndContinueRestoreRawModeAndRepaint) {
  const struct {
    const char* name;
    int stop;    // 0: none, only a continue
    bool reset;  // the terminal is reset and SIGCONT sent, as a shell does
  } cases[] = {{"sigstop", SIGSTOP, true},
               {"sigttou", SIGTTOU, true},
               {"sigtstp", SIGTSTP, true},
               {"sigcont_alone", 0, true},
               {"sigtstp_orphaned", SIGTSTP, false}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    PtyRun run(kProgram, dir.path());
    run.settle();
    const std::string before = run.screen().row(1);
    const struct termios raw = run.termios();
    ASSERT_FALSE(sametermios(raw, run.startingtermios()));
    if (c.stop != 0) run.signal(c.stop);
    run.settle(100);
    if (c.reset) {
      // The shell puts line mode and echo back.
      run.settermios(run.startingtermios());
      run.signal(SIGCONT);
    }
    run.settle();
    EXPECT_TRUE(sametermios(run.termios(), raw)) << c.name;
    EXPECT_EQ(run.screen().row(1), before) << c.name;
    EXPECT_FALSE(run.screen().cursorvisible()) << c.name;
    run.send("\x1b[B");
    run.settle();
    ASSERT_TRUE(quits(run)) << c.name;
    expectrestored(run);
  }
}

TEST(ViewerE2E, SmallTerminalShowsANoticeUntilItGrows) {
  TempDir dir;
  const std::string file = sample();
  dir.write("REVIEW.DAT", file);
  PtyOptions options;
  options.rows = 20;
  options.cols = 60;
  PtyRun run(kProgram, dir.path(), options);
  run.settle();
  EXPECT_NE(run.screen().row(1).find("80x25"), std::string::npos) << run.screen().row(1);
  run.send("\x1b[B");  // keys still work while the notice shows
  run.settle();
  run.resize(25, 80);
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80}));
  // Larger still: the screen stays at the top-left corner, the rest blank.
  run.resize(30, 100);
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80}));
  EXPECT_EQ(run.screen().row(30), std::string(100, ' '));
  ASSERT_TRUE(quits(run));
  expectrestored(run);
}

// A terminal of 24 rows shows every row but the frame's bottom edge, cell
// for cell, and follows resizes to 25 rows and back at once.
TEST(ViewerE2E, TwentyFourRowsShowAllButTheBottomEdge) {
  TempDir dir;
  const std::string file = test::repeatedrows(sample(), 100);
  dir.write("REVIEW.DAT", file);
  PtyOptions options;
  options.rows = kShortRows;
  PtyRun run(kProgram, dir.path(), options);
  run.settle();
  const auto model = test::firstview(file);
  expectscreen(run.screen(), model->view.con, kShortRows);
  const struct {
    const char* bytes;
    std::uint8_t scancode;
    int rows;  // the terminal's before the key
  } steps[] = {
      {"\x1b[B", 80, 24}, {"\x1b[B", 80, 24},  {"\x1b[6~", 81, 25}, {"\x1b[A", 72, 25},
      {"\x1b[A", 72, 24}, {"\x1b[5~", 73, 24}, {"\x1b[B", 80, 25},  {"\x1b[B", 80, 24},
  };
  for (const auto& step : steps) {
    if (step.rows != run.screen().rows()) {
      run.resize(step.rows, kColumns);
      run.settle();
      SCOPED_TRACE(testing::Message() << "resized to " << step.rows);
      expectscreen(run.screen(), model->view.con, step.rows);
    }
    run.send(step.bytes);
    run.settle();
    model->keys({0, step.scancode});
    SCOPED_TRACE(testing::Message()
                 << step.rows << " rows, after " << testing::PrintToString(step.bytes));
    expectscreen(run.screen(), model->view.con, step.rows);
  }
  ASSERT_TRUE(quits(run));
  expectrestored(run);
}

// Below 24 rows or 80 columns, a notice says what there is, what is needed
// and how to leave; inside tmux, that its status line takes a row.
TEST(ViewerE2E, SmallTerminalNoticeNamesTheSizes) {
  for (const bool tmux : {true, false}) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    PtyOptions options;
    options.rows = 23;
    options.env = {tmux ? "TMUX=/tmp/tmux-0/default,1234,0" : "TMUX="};
    PtyRun run(kProgram, dir.path(), options);
    run.settle();
    EXPECT_EQ(run.screen().row(1).rfind(
                  "terminal is 80x23; psri needs 80x24 (80x25 shows the bottom edge)", 0),
              0u)
        << run.screen().row(1);
    EXPECT_EQ(run.screen().row(2).find("tmux status line") != std::string::npos, tmux);
    EXPECT_EQ(run.screen().row(tmux ? 3 : 2).rfind("Esc quits.", 0), 0u) << tmux;
    run.send("\x1b");
    ASSERT_TRUE(run.waitexit());
  }
}

// Outside a UTF-8 locale only 7-bit bytes go out: the frame in the
// terminal's line-drawing set, the text window's letters as they are, every
// other glyph its ASCII stand-in. Without colours (a monochrome terminal,
// NO_COLOR) no colour is sent and bright text is bold.
TEST(ViewerE2E, LocalesAndMonochromeTerminals) {
  // Without colours the rating bars' squares that aren't filled take shapes
  // of their own: the sample's Graphics of 8 and Music of 7.5.
  const std::string colored[2] = {"■■■■■■■■■■", "■■■■■■■■■■"};
  const std::string mono[2] = {"■■■■■■■■··", "■■■■■■■½··"};
  const std::string monoascii[2] = {"########..", "#######/.."};
  const struct {
    const char* name;
    std::string term, locale, env;
    bool ascii, colors;
    const std::string* bars;
  } cases[] = {
      {"c_locale", "xterm-256color", "C", "", true, true, nullptr},
      {"posix_locale", "xterm-256color", "POSIX", "", true, true, nullptr},
      {"vt100", "vt100", "C.UTF-8", "", false, false, mono},
      {"vt100_c_locale", "vt100", "C", "", true, false, monoascii},
      {"xterm_mono", "xterm-mono", "C.UTF-8", "", false, false, mono},
      {"no_color", "xterm-256color", "C.UTF-8", "NO_COLOR=1", false, false, mono},
      {"empty_no_color", "xterm-256color", "C.UTF-8", "NO_COLOR=", false, true, colored},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    PtyOptions options;
    options.term = c.term;
    options.locale = c.locale;
    options.colorterm = "";
    if (!c.env.empty()) options.env.push_back(c.env);
    PtyRun run(kProgram, dir.path(), options);
    run.settle();
    const std::string& out = run.output();
    const bool highbytes =
        std::any_of(out.begin(), out.end(), [](char ch) { return (ch & 0x80) != 0; });
    EXPECT_EQ(highbytes, !c.ascii) << c.name;
    // The frame's corner and edge, drawn as lines either way.
    EXPECT_EQ(run.screen().cell(1, 1).glyph, U'┌') << c.name;
    EXPECT_EQ(run.screen().cell(2, 1).glyph, U'─') << c.name;
    EXPECT_EQ(run.screen().cell(1, 2).glyph, U'│') << c.name;
    EXPECT_NE(run.screen().row(2).find("SAMPLE QUEST - the review"), std::string::npos) << c.name;
    EXPECT_NE(run.screen().row(21).find(c.ascii ? "Funkee Scroll-o-Meter: ["
                                                : "Funkee Scroll-φ-Meter: ▐"),
              std::string::npos)
        << c.name << ": " << run.screen().row(21);
    const bool colorsent = out.find("\x1b[38;") != std::string::npos ||
                           out.find(";31") != std::string::npos ||
                           out.find("[31") != std::string::npos;
    EXPECT_EQ(colorsent, c.colors) << c.name;
    for (int bar = 0; c.bars && bar < 2; ++bar) {
      std::string cells;
      for (int x = 13; x <= 22; ++x) cells += test::utf8(run.screen().cell(x, 23 + bar).glyph);
      EXPECT_EQ(cells, c.bars[bar]) << c.name << ", bar " << bar;
    }
    if (!c.colors) {
      EXPECT_TRUE(run.screen().cell(4, 2).bold) << c.name;    // S, a white capital
      EXPECT_FALSE(run.screen().cell(16, 2).bold) << c.name;  // -, cyan
      EXPECT_TRUE(run.screen().cell(1, 1).fgdefault) << c.name;
    }
    ASSERT_TRUE(quits(run)) << c.name;
  }
}

// On a terminal without colours a rating of 3 reads as three filled
// squares and seven empty ones, and the meter's filled part stays visible.
TEST(ViewerE2E, MonochromeRatingAndMeterReadWithoutColour) {
  TempDir dir;
  // Ratings 8, 7, 5, 4, 3, 2: the fifth, Sound F/X, is 3.
  std::string file = "0807050403021507140310Critic\x13Game\x13";
  for (int r = 0; r < 60; ++r) file += "row " + std::to_string(r) + "\r\n";
  dir.write("REVIEW.DAT", file);
  PtyOptions options;
  options.term = "vt100";
  options.colorterm = "";
  PtyRun run(kProgram, dir.path(), options);
  run.settle();
  std::string bar;
  for (int x = 63; x <= 72; ++x) bar += test::utf8(run.screen().cell(x, 23).glyph);
  EXPECT_EQ(bar, "■■■·······");
  run.send("\x1b[6~");
  run.settle();
  std::string meter;
  for (int x = 28; x <= 76; ++x) meter += test::utf8(run.screen().cell(x, 21).glyph);
  EXPECT_EQ(meter.find("·"), std::string::npos) << "the last page fills the meter: " << meter;
  run.send("\x1b[5~\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
  run.settle();
  meter.clear();
  for (int x = 28; x <= 76; ++x) meter += test::utf8(run.screen().cell(x, 21).glyph);
  EXPECT_EQ(meter.rfind("■", 0), 0u) << meter;
  EXPECT_NE(meter.find("·"), std::string::npos) << meter;
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit());
}

// --help and --version alone answer on standard output without touching
// the terminal; other arguments are not read, and where no review.dat is
// found a line on standard error says so.
TEST(ViewerE2E, Arguments) {
  const struct {
    const char* name;
    std::string args;
    bool review;  // a review.dat in the folder
    int status;
    std::string out, err;  // out: its start
  } cases[] = {
      {"help", "--help", true, 0, "Usage: psri\n", ""},
      {"version", "--version", false, 0, "psri " PSRI_VERSION "\nCopyright (C) 2026", ""},
      {"a_file_name", "some/REVIEW.DAT", false, 1,
       kBanner + "\n Error opening/reading REVIEW.DAT\n",
       "psri: arguments are not read; psri shows review.dat in the current folder "
       "(psri-tool view FILE shows any file)\n"},
      {"help_and_more", "--help x", false, 1, kBanner + "\n Error opening", "psri: arguments"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.review) dir.write("REVIEW.DAT", sample());
    const std::string command = "cd " + dir.path() + " && setsid " + kProgram + " " + c.args +
                                " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
    EXPECT_EQ(dir.read("out.txt").rfind(c.out, 0), 0u) << c.name << ": " << dir.read("out.txt");
    EXPECT_EQ(dir.read("err.txt").rfind(c.err, 0), 0u) << c.name << ": " << dir.read("err.txt");
    if (c.err.empty()) {
      EXPECT_EQ(dir.read("err.txt"), "") << c.name;
    }
  }
  // With a review.dat, arguments change nothing: the viewer shows it.
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  PtyRun run(kProgram, dir.path(), PtyOptions{}, {"other.dat"});
  run.settle();
  expectscreen(run.screen(), expected(sample()));
  ASSERT_TRUE(quits(run));
  expectrestored(run);
}

// Without colours, a cell its colours hide (a 75-column line's CR) stays
// hidden: a blank, not its glyph.
TEST(ViewerE2E, HiddenCellsStayHiddenWithoutColour) {
  const struct {
    const char* term;
    std::vector<std::string> env;
  } cases[] = {{"vt100", {}}, {"xterm-256color", {"NO_COLOR=1"}}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("REVIEW.DAT",
              "0807060504031507140311Critic\x13Game\x13" + std::string(75, 'x') + "\r\n");
    PtyOptions options;
    options.term = c.term;
    options.env = c.env;
    PtyRun run(kProgram, dir.path(), options);
    run.settle();
    EXPECT_EQ(run.screen().row(2).find("\u266a"), std::string::npos)
        << c.term << run.screen().row(2);
    EXPECT_NE(run.screen().row(2).find(std::string(75, 'x') + " "), std::string::npos) << c.term;
    run.send("\x1b");
    ASSERT_TRUE(run.waitexit());
  }
}

TEST(ViewerE2E, UnusableTerminalTypes) {
  const struct {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb", "TERM 'dumb' can't place the cursor"},
      {"no-such-terminal-type", "TERM 'no-such-terminal-type' is unknown"},
      {"", "TERM is not set"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    PtyOptions options;
    options.term = c.term;
    PtyRun run(kProgram, dir.path(), options);
    ASSERT_TRUE(run.waitexit()) << c.term;
    EXPECT_TRUE(WIFEXITED(run.status())) << c.term;
    EXPECT_EQ(WEXITSTATUS(run.status()), 2) << c.term;
    EXPECT_EQ(run.output(), "\r\nParvelin Single Review Interface\r\npsri: no usable terminal: " +
                                std::string(c.says) + "\r\n");
    EXPECT_TRUE(sametermios(run.termios(), run.startingtermios()));
  }
}

// Emulators a server's terminfo may lack are drawn as xterm-256color, and
// the viewer says so once it has given the terminal back.
TEST(ViewerE2E, EmulatorsMissingFromTerminfo) {
  for (const char* term : {"xterm-ghostty", "alacritty", "foot"}) {
    TempDir dir;
    const std::string file = sample();
    dir.write("REVIEW.DAT", file);
    PtyOptions options;
    options.term = term;
    PtyRun run(kProgram, dir.path(), options);
    run.settle();
    expectscreen(run.screen(), expected(file));
    run.send("\x1b[B");
    run.settle();
    expectscreen(run.screen(), expected(file, {0, 80}));
    ASSERT_TRUE(quits(run)) << term;
    const std::string note =
        "psri: TERM '" + std::string(term) + "' is not in terminfo; drew as xterm-256color\r\n";
    EXPECT_EQ(run.output().substr(run.output().size() - note.size()), note) << term;
  }
}

// A bell in a name rings once when the names are printed, and a repaint
// rings none again.
TEST(ViewerE2E, BellsInTheNamesRingOnce) {
  TempDir dir;
  dir.write("REVIEW.DAT", std::string("0807060504031507140311Cri\atic\x13G\a\ame\x13text\r\n"));
  PtyRun run(kProgram, dir.path());
  run.settle();
  const auto bells = [&] { return std::count(run.output().begin(), run.output().end(), '\a'); };
  EXPECT_EQ(bells(), 3);
  run.send("\x0c");  // Ctrl+L
  run.settle();
  run.signal(SIGWINCH);
  run.settle();
  EXPECT_EQ(bells(), 3);
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit());
}

// Keys DOS gives codes the loop does nothing with: a character whose glyph
// sits among the control codes, Alt+letter, Ctrl and Alt with the cursor
// and page keys. The screen stays, and the viewer goes on until Esc.
TEST(ViewerE2E, KeysThatOnlyRedraw) {
  TempDir dir;
  const std::string file = sample();
  dir.write("REVIEW.DAT", file);
  PtyRun run(kProgram, dir.path());
  run.settle();
  for (const char* key :
       {"\xe2\x86\x90", "\x1bx", "\x1b[1;5A", "\x1b[6;5~", "\x1b[5;5~", "\x1b[1;3B", "\x1b[1;5B"}) {
    run.send(key);
    run.settle(100);
    ASSERT_FALSE(run.exited()) << key;
    expectscreen(run.screen(), expected(file));
  }
  run.send("\x1b[1;2B");  // Shift+Down is Down
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80}));
  ASSERT_TRUE(quits(run));
}

// Keys typed before the first screen are not lost: they are read once it
// is drawn, as DOS's keyboard buffer kept them.
TEST(ViewerE2E, KeysTypedAheadAreKept) {
  TempDir dir;
  const std::string file = test::repeatedrows(sample(), 100);
  dir.write("REVIEW.DAT", file);
  PtyRun run(kProgram, dir.path());
  run.send("\x1b[B\x1b[B\x1b[B");
  run.settle();
  expectscreen(run.screen(), expected(file, {0, 80, 0, 80, 0, 80}));
  ASSERT_TRUE(quits(run));
}

// A cursor key whose bytes arrive apart, within ESCDELAY, is the key; a
// lone Esc still ends the viewer.
TEST(ViewerE2E, EscDelayWaitsForTheRestOfAKey) {
  TempDir dir;
  const std::string file = sample();
  dir.write("REVIEW.DAT", file);
  PtyOptions options;
  options.env = {"ESCDELAY=600"};
  PtyRun run(kProgram, dir.path(), options);
  run.settle();
  run.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  run.send("[B");
  run.settle();
  ASSERT_FALSE(run.exited());
  expectscreen(run.screen(), expected(file, {0, 80}));
  ASSERT_TRUE(quits(run));
}

// A terminal that answers the progressive keyboard protocol's query is
// asked for Esc as CSI 27 u, which ends the viewer with no wait, and given
// its modes back on the way out; one that does not answer is not asked.
TEST(ViewerE2E, KeyboardProtocol) {
  for (const bool answers : {true, false}) {
    TempDir dir;
    dir.write("REVIEW.DAT", sample());
    PtyRun run(kProgram, dir.path());
    run.settle();
    EXPECT_NE(run.output().find("\x1b[?u"), std::string::npos);
    if (answers) {
      run.send("\x1b[?0u");
      run.settle();
      EXPECT_NE(run.output().find("\x1b[>1u"), std::string::npos);
      // A resize and a stop no handler sees push nothing again; a stop the
      // handler sees pops, and the continue pushes once more.
      run.resize(24, 80);
      run.settle();
      run.signal(SIGSTOP);
      run.signal(SIGCONT);
      run.settle();
      run.signal(SIGTSTP);
      run.settle();
      run.signal(SIGCONT);
      run.settle();
      run.send("\x1b[27u");
    } else {
      run.send("\x1b");
    }
    ASSERT_TRUE(run.waitexit()) << answers;
    EXPECT_EQ(WEXITSTATUS(run.status()), 0);
    const std::size_t pop = run.output().find("\x1b[<u");
    EXPECT_EQ(pop != std::string::npos, answers);
    if (answers) {
      EXPECT_LT(pop, run.output().rfind("\x1b[2J")) << "popped before the screen is left";
      const auto count = [&](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t at = run.output().find(s); at != std::string::npos;
             at = run.output().find(s, at + 1)) {
          ++n;
        }
        return n;
      };
      EXPECT_EQ(count("\x1b[>1u"), 2u);
      EXPECT_EQ(count("\x1b[<u"), 2u);
      EXPECT_LT(run.output().rfind("\x1b[>1u"), run.output().rfind("\x1b[<u"));
    }
    expectrestored(run);
  }
}

TEST(ViewerE2E, NoControllingTerminal) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  const std::string command =
      "cd " + dir.path() + " && setsid " + kProgram + " </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(dir.read("out.txt"), kBanner);
  const std::string err = dir.read("err.txt");
  EXPECT_EQ(err.rfind("psri: no usable terminal", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

  // Both into one file: the message starts a line of its own.
  const std::string shared =
      "cd " + dir.path() + " && setsid " + kProgram + " </dev/null >log.txt 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(shared.c_str())), 2);
  EXPECT_EQ(dir.read("log.txt").rfind(std::string(kBanner) + "\npsri: no usable terminal", 0), 0u)
      << dir.read("log.txt");
}

}  // namespace
}  // namespace psri
