// SPDX-License-Identifier: MIT
// The Windows programs under Wine in a pseudo-terminal, where Wine's
// console draws on the terminal as a terminal program would: the screen
// read back through a real terminal emulator, the console's own cells and
// attributes read back by the program (PSRI_CONSOLE_READBACK), and the
// tool's outputs against the Linux build's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model.hpp"
#include "platform/cp437.hpp"
#include "ptyrun.hpp"
#include "reviews.hpp"
#include "viewer/session.hpp"

namespace psri {
namespace {

using test::PtyOptions;
using test::PtyRun;
using test::TempDir;

const std::string kWineRun = PSRI_WINE_RUN;
const std::string kPrefix = PSRI_WINEPREFIX;
const std::string kViewer = PSRI_WINDOWS_VIEWER;
const std::string kWinTool = PSRI_WINDOWS_TOOL;
const std::string kTool = PSRI_TOOL;

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using psri::test::sample;

PtyRun startwine(const TempDir& dir, const std::string& program,
                 const std::vector<std::string>& args = {}, PtyOptions options = {}) {
  options.env.push_back("PSRI_CONSOLE_READBACK=readback.txt");
  std::vector<std::string> all{kPrefix, program};
  all.insert(all.end(), args.begin(), args.end());
  return PtyRun(kWineRun, dir.path(), options, all);
}

// Whether rows 1 to rows of the terminal show the console's glyphs.
bool sameglyphs(const test::VtScreen& vt, const Console& con, int rows, std::string& first) {
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const char32_t want = cp437::display(con.character(x, y));
      const char32_t got = vt.cell(x, y).glyph == 0 ? U' ' : vt.cell(x, y).glyph;
      if (got != want) {
        first = "cell " + std::to_string(x) + "," + std::to_string(y) + ": row shows '" +
                vt.row(y) + "'";
        return false;
      }
    }
  }
  return true;
}

// Waits until the terminal shows what is wanted; Wine's console draws on
// the terminal in its own time.
bool comestoshow(PtyRun& run, const std::function<bool()>& shown, int maxms = 30000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxms);
  while (!shown()) {
    if (std::chrono::steady_clock::now() > until) return false;
    run.settle(50, 200);
  }
  return true;
}

void expectglyphs(PtyRun& run, const Console& con, int rows = kRows) {
  std::string first;
  EXPECT_TRUE(comestoshow(run, [&] { return sameglyphs(run.screen(), con, rows, first); }))
      << first;
}

// Every draw the program read back holds the cells and attributes it
// wrote, and the console was left with the modes and cursor it had.
void expectreadback(const TempDir& dir) {
  std::istringstream lines(dir.read("readback.txt"));
  std::string line;
  int draws = 0;
  bool left = false;
  while (std::getline(lines, line)) {
    if (line.rfind("rows ", 0) == 0) {
      ++draws;
      EXPECT_NE(line.find(": 0 characters and 0 attributes differ"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, "left: modes as found, cursor as found");
      left = true;
    }
  }
  EXPECT_GT(draws, 0);
  EXPECT_TRUE(left);
}

TEST(WindowsE2E, KeysShowTheEmulatedScreenAndEscRestores) {
  TempDir dir;
  const std::string file = test::repeatedrows(sample(), 100);
  dir.write("REVIEW.DAT", file);
  PtyRun run = startwine(dir, kViewer);
  const auto model = test::firstview(file);
  expectglyphs(run, model->view.con);
  const struct {
    const char* name;
    const char* bytes;
    std::initializer_list<std::uint8_t> codes;
  } steps[] = {
      {"Down", "\x1b[B", {0, 80}},
      {"Down", "\x1b[B", {0, 80}},
      {"Up", "\x1b[A", {0, 72}},
      {"PgDn", "\x1b[6~", {0, 81}},
      {"PgUp", "\x1b[5~", {0, 73}},
      {"P", "p", {'p'}},
      {"P", "P", {'P'}},
      {"H", "h", {'h'}},
      {"Q", "q", {'q'}},
      {"I", "i", {'i'}},
      {"Ctrl+L", "\x0c", {12}},
      {"Ctrl+C", "\x03", {3}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    run.send(step.bytes);
    model->keys(step.codes);
    expectglyphs(run, model->view.con);
  }
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  for (int y = 1; y <= kRows; ++y) {
    EXPECT_EQ(run.screen().row(y), std::string(kColumns, ' ')) << "row " << y;
  }
  expectreadback(dir);
}

// Wine's console takes the terminal's size at the start: 80x24 shows all
// but the bottom edge, anything smaller the notice.
TEST(WindowsE2E, WindowSizes) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  const auto model = test::firstview(sample());
  {
    PtyOptions options;
    options.rows = 24;
    PtyRun run = startwine(dir, kViewer, {}, options);
    expectglyphs(run, model->view.con, 24);
    run.send("\x1b[B");
    model->keys({0, 80});
    expectglyphs(run, model->view.con, 24);
    run.send("\x1b");
    ASSERT_TRUE(run.waitexit(30000));
    EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  }
  {
    PtyOptions options;
    options.rows = 20;
    options.cols = 60;
    PtyRun run = startwine(dir, kViewer, {}, options);
    EXPECT_TRUE(comestoshow(run, [&] {
      return run.screen().row(1).find("terminal is 60x20; psri needs 80x24") != std::string::npos;
    })) << run.screen().row(1);
    run.send("\x1b[B");  // any key but Esc: the notice stays
    run.send("\x1b");
    ASSERT_TRUE(run.waitexit(30000));
    EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  }
}

// No review file: the banner and the message, status 1. No console (as
// from a service or a GUI parent): the one-line message, status 2.
// Started in a console of its own (as a double-click in Explorer starts
// it; under Wine, a program in a terminal with no Windows shell), the
// viewer keeps the window until a key, so that its message can be read;
// started from a shell (cmd), it ends at once.
TEST(WindowsE2E, NoReviewFileAndNoConsole) {
  TempDir dir;
  PtyRun run = startwine(dir, kViewer);
  ASSERT_TRUE(comestoshow(run, [&] {
    return run.output().find("Press any key to close this window.") != std::string::npos;
  })) << run.output();
  EXPECT_FALSE(run.exited());
  EXPECT_NE(run.output().find("Error opening/reading REVIEW.DAT"), std::string::npos);
  run.send("x");
  ASSERT_TRUE(run.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(run.status()), 1);
  EXPECT_NE(run.output().find("Parvelin Single Review Interface"), std::string::npos);

  PtyRun shell = startwine(dir, "cmd.exe", {"/c", kViewer});
  ASSERT_TRUE(shell.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(shell.status()), 1);
  EXPECT_EQ(shell.output().find("Press any key"), std::string::npos);

  dir.write("REVIEW.DAT", sample());
  const std::string line = "cd '" + dir.path() + "' && setsid '" + kWineRun + "' '" + kPrefix +
                           "' '" + kViewer + "' </dev/null >out.txt 2>err.txt";
  const int status = std::system(line.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_EQ(dir.read("err.txt"), "psri: no usable terminal: no console\r\n");
}

// psri-tool.exe double-clicked, in a window of its own with nothing to
// type into, tells what to drop on it and keeps the window until a key;
// from a shell, a usage error as everywhere.
TEST(WindowsE2E, ToolDoubleClickedShowsAGuide) {
  TempDir dir;
  PtyRun run = startwine(dir, kWinTool);
  ASSERT_TRUE(comestoshow(run, [&] {
    return run.output().find("Press any key to close this window.") != std::string::npos;
  })) << run.output();
  EXPECT_NE(run.output().find("drop it on psri-tool.exe"), std::string::npos) << run.output();
  run.send("x");
  ASSERT_TRUE(run.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  PtyRun shell = startwine(dir, "cmd.exe", {"/c", kWinTool});
  ASSERT_TRUE(shell.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(shell.status()), 2);
  EXPECT_EQ(shell.output().find("drop it on"), std::string::npos);
}

// psri-tool view on a source that is edited while it shows it.
TEST(WindowsE2E, ToolViewFollowsAnEditedSource) {
  TempDir dir;
  const std::string source = readfile(std::string(PSRI_EXAMPLES) + "/sample-review.txt");
  dir.write("review.txt", source);
  PtyRun run = startwine(dir, kWinTool, {"view", "review.txt"});
  ASSERT_TRUE(comestoshow(run, [&] {
    return run.screen().row(1).find("Game: Sample Quest") != std::string::npos;
  })) << run.screen().row(1);
  std::string renamed = source;
  renamed.replace(renamed.find("Sample Quest"), 12, "Edited Quest");
  dir.write("review.txt", renamed);
  EXPECT_TRUE(comestoshow(run, [&] {
    return run.screen().row(1).find("Game: Edited Quest") != std::string::npos;
  })) << run.screen().row(1);
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  expectreadback(dir);
}

// A review file dropped on psri-tool.exe (its path as the only argument)
// opens the view.
TEST(WindowsE2E, ToolOpensADroppedPath) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  PtyRun run = startwine(dir, kWinTool, {"REVIEW.DAT"});
  ASSERT_TRUE(comestoshow(run, [&] {
    return run.screen().row(1).find("Game: Sample Quest") != std::string::npos;
  })) << run.screen().row(1);
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit(30000));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
}

// A folder dropped on the program: the label names each review by its
// path in Windows' separators.
TEST(WindowsE2E, ToolLabelsReviewsInWindowsSeparators) {
  TempDir dir;
  for (const char* folder : {"two/a", "two/b"}) {
    std::filesystem::create_directories(dir.path() + "/" + folder);
    dir.write(std::string(folder) + "/REVIEW.DAT", sample());
  }
  std::string windows = "Z:" + dir.path() + "/two";
  std::replace(windows.begin(), windows.end(), '/', '\\');
  PtyRun run = startwine(dir, kWinTool, {windows});
  const std::string label = "1/2 " + windows + "\\a\\REVIEW.DAT";
  EXPECT_TRUE(comestoshow(run, [&] {
    return run.screen().row(21).find(label) != std::string::npos;
  })) << run.screen().row(21);
  run.send("\x1b");
  ASSERT_TRUE(run.waitexit(30000));
}

// The same commands on the same inputs give the same bytes and statuses
// from both builds.
TEST(WindowsE2E, ToolOutputsMatchTheLinuxBuild) {
  TempDir dir;
  dir.write("REVIEW.DAT", sample());
  dir.write("source.txt", readfile(std::string(PSRI_EXAMPLES) + "/sample-review.txt"));
  dir.write("small.dat", readfile(std::string(PSRI_GOLDEN) + "/small.dat"));
  const std::string sample = readfile(std::string(PSRI_EXAMPLES) + "/sample-review.txt");
  dir.write("cz.txt", "codepage: 852\n" + sample.substr(0, sample.find("\n\n") + 2) +
                          "Příběh o statečném rytíři, který hledá ztracený klíč.\n");
  const char* const commands[] = {
      "pack cz.txt -o OUT",
      "check --json cz.txt >OUT",
      "render cz.txt --codepage 852 --png OUT",
      "render cz.txt --ansi --colors=16 >OUT",
      "pack source.txt -o OUT",
      "unpack REVIEW.DAT -o OUT",
      "new --codepage 852 Hra -o OUT",
      "unpack small.dat -o OUT",
      "check --json REVIEW.DAT small.dat >OUT",
      "render REVIEW.DAT --png OUT",
      "render small.dat --png OUT --narrow",
      "render REVIEW.DAT --row 20 --html OUT",
      "render small.dat --ansi --colors=256 >OUT",
      "render REVIEW.DAT --pages --ansi --colors=truecolor >OUT",
  };
  const auto run = [&](const std::string& program, std::string command, const char* out) {
    command.replace(command.find("OUT"), 3, out);
    const std::string line = "cd '" + dir.path() + "' && " + program + " " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string wine = "'" + kWineRun + "' '" + kPrefix + "' '" + kWinTool + "'";
  for (const char* command : commands) {
    const int linux = run("'" + kTool + "'", command, "linux.out");
    const int windows = run(wine, command, "windows.out");
    EXPECT_EQ(windows, linux) << command;
    EXPECT_NE(linux, 2) << command;
    // A source is written with the platform's line ends.
    std::string want = dir.read("linux.out");
    if (std::string(command).rfind("unpack", 0) == 0 || std::string(command).rfind("new", 0) == 0) {
      for (std::size_t at = 0; (at = want.find('\n', at)) != std::string::npos; at += 2) {
        want.insert(at, "\r");
      }
    }
    EXPECT_TRUE(dir.read("windows.out") == want) << command << ": bytes differ";
  }
}

// check and site work on many reviews at once, on every core, as the Linux
// build does: each run's whole output, many times over, so that a thread
// that fails now and then is seen.
TEST(WindowsE2E, ToolWorksOnManyReviewsAtOnce) {
  TempDir dir;
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && mkdir c && for i in $(seq 600); do cp '" +
                         std::string(PSRI_EXAMPLES) + "/REVIEW.DAT' c/$i.DAT; done")
                            .c_str()),
            0);
  const std::string wine = "'" + kWineRun + "' '" + kPrefix + "' '" + kWinTool + "'";
  const auto run = [&](const std::string& program, const std::string& command) {
    const std::string line =
        "cd '" + dir.path() + "' && " + program + " " + command + " > out 2>&1";
    const int status = std::system(line.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out"));
  };
  const auto linux = run("'" + kTool + "'", "check --json c/*.DAT");
  for (int round = 0; round < 4; ++round) {
    EXPECT_TRUE(run(wine, "check --json c/*.DAT") == linux) << "check, round " << round;
    const auto site = run(wine, "site c -o site" + std::to_string(round));
    EXPECT_EQ(site.first, 0) << site.second;
    EXPECT_EQ(site.second.find("fault"), std::string::npos) << site.second;
  }
}

// Folder names that Windows' usual path handling changes (a trailing dot
// or space) and a path past MAX_PATH are walked and read as on Linux.
TEST(WindowsE2E, ToolWalksNamesThatWindowsWouldChange) {
  TempDir dir;
  std::string deep = "shelf";
  for (int i = 0; i < 24; ++i) deep += "/folder-name-" + std::to_string(i);
  ASSERT_GT(deep.size(), 300u);
  for (const std::string& folder :
       {std::string("shelf/notes."), std::string("shelf/old "), std::string("shelf/a. b."), deep}) {
    std::filesystem::create_directories(dir.path() + "/" + folder);
    dir.write(folder + "/REVIEW.DAT", sample());
  }
  const std::string wine = "'" + kWineRun + "' '" + kPrefix + "' '" + kWinTool + "'";
  const auto check = [&](const std::string& program, const char* out) {
    const std::string line =
        "cd '" + dir.path() + "' && " + program + " check --json shelf >" + out + " 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(check(wine, "windows.out"), 0) << dir.read("windows.out");
  EXPECT_EQ(check("'" + kTool + "'", "linux.out"), 0);
  const std::string got = dir.read("windows.out");
  EXPECT_EQ(got, dir.read("linux.out"));
  for (const char* folder : {"notes.", "old ", "a. b.", "folder-name-23"}) {
    EXPECT_NE(got.find(std::string(folder) + "/REVIEW.DAT"), std::string::npos) << folder;
  }
}

// The Windows build reads the shelf of disk images and archives, and the
// table of hostile containers, as the Linux build does: the same listing,
// the same messages (in the order each system lists a folder, on a console
// that ends lines with CR LF), the same statuses.
TEST(WindowsE2E, ToolReadsTheShelfAndTheHostileTableAsLinuxDoes) {
  TempDir dir;
  const std::string make =
      "'" + std::string(PSRI_MAKE_SHELF) + "' '" + kTool + "' '" + dir.path() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string wine = "'" + kWineRun + "' '" + kPrefix + "' '" + kWinTool + "'";
  const auto run = [&](const std::string& program, const std::string& command, const char* out) {
    const std::string line = "cd '" + dir.path() + "' && " + program + " " + command + " >" + out +
                             ".out 2>" + out + ".err";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto messages = [&](const char* out) {
    std::istringstream in(dir.read(std::string(out) + ".err"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  for (const char* command : {"check shelf", "check hostile", "check empty",
                              "unpack shelf/pair.zip/disk1.img/GAMES/review.dat"}) {
    const int linux = run("'" + kTool + "'", command, "linux");
    int windows = run(wine, command, "windows");
    // Wine, started while other tests start it, now and then ends a
    // program before it runs (status 1, no output): once more.
    if (windows != linux && dir.read("windows.out").empty() && dir.read("windows.err").empty()) {
      windows = run(wine, command, "windows");
    }
    EXPECT_EQ(windows, linux) << command;
    // A source is written with Windows' line ends.
    std::string want = dir.read("linux.out");
    if (std::string(command).rfind("unpack", 0) == 0) {
      for (std::size_t at = 0; (at = want.find('\n', at)) != std::string::npos; at += 2) {
        want.insert(at, "\r");
      }
    }
    EXPECT_EQ(dir.read("windows.out"), want) << command;
    EXPECT_EQ(messages("windows"), messages("linux")) << command;
  }
  // The archives are read, not refused.
  EXPECT_NE(dir.read("windows.out").find("graphics: 8"), std::string::npos);
}

}  // namespace
}  // namespace psri
