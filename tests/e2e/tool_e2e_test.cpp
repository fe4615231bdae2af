// SPDX-License-Identifier: MIT
// psri-tool as a user runs it: exit statuses, messages, and output files
// that are written whole or left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ptyrun.hpp"
#include "reviewfile/reviewsource.hpp"

namespace {

using psri::test::TempDir;

const std::string kTool = PSRI_TOOL;
const std::string kExamples = PSRI_EXAMPLES;

using Result = psri::test::ShellResult;

using psri::test::runshell;

const std::string kGood =
    "graphics: 8\nmusic: 7.5\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 8.5\n"
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: lightgreen\n"
    "reviewer: Demo Critic\ngame: Sample Quest\n\nHello.\n";

TEST(ToolE2E, PackWritesAndFailedPackLeavesTheOutputAlone) {
  TempDir dir;
  dir.write("good.txt", kGood);
  Result r = runshell(dir, kTool + " pack good.txt -o REVIEW.DAT");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string written = dir.read("REVIEW.DAT");
  EXPECT_EQ(written.substr(0, 14), "087.50910068.5");

  const std::string bad[] = {
      "graphics: 12\n",
      "music: 7.25\n",
      "capitals: 123\n",
      "game: " + std::string(30, 'x') + "\n",
      "reviewer: caf\xc3\xa9 \xe2\x82\xac\n",
  };
  for (const std::string& line : bad) {
    const std::string key = line.substr(0, line.find(':') + 1);
    std::string src = kGood;
    const std::size_t at = src.find(key);
    src.replace(at, src.find('\n', at) + 1 - at, line);
    dir.write("bad.txt", src);
    r = runshell(dir, kTool + " pack bad.txt -o REVIEW.DAT");
    EXPECT_EQ(r.status, 1) << line << r.out;
    EXPECT_NE(r.out.find("bad.txt:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": error: "), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("REVIEW.DAT"), written) << line;
  }
  // No temporary file is left behind.
  r = runshell(dir, "LC_ALL=C ls");
  EXPECT_EQ(r.out, "REVIEW.DAT\nbad.txt\ngood.txt\n");
}

TEST(ToolE2E, UnreadableInputAndUnwritableOutput) {
  TempDir dir;
  dir.write("good.txt", kGood);
  EXPECT_EQ(runshell(dir, kTool + " pack missing.txt -o R.DAT").status, 2);
  EXPECT_EQ(runshell(dir, kTool + " pack good.txt -o no/such/dir/R.DAT").status, 2);
  EXPECT_EQ(runshell(dir, kTool + " check missing.dat").status, 2);
  EXPECT_EQ(runshell(dir, "mkdir d && " + kTool + " check d").status, 2);
  EXPECT_EQ(runshell(dir, kTool + " unpack missing.dat").status, 2);
  EXPECT_EQ(runshell(dir, kTool + " frobnicate").status, 2);
  EXPECT_EQ(runshell(dir, kTool).status, 2);
}

TEST(ToolE2E, CheckStatusAndUnpackRoundTrip) {
  TempDir dir;
  const std::string sample = kExamples + "/REVIEW.DAT";
  Result r = runshell(dir, kTool + " check '" + sample + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Sample Quest"), std::string::npos);

  dir.write("odd.dat",
            "??7.50910 68.5"
            "1507140310"
            "a\x13"
            "b\x13"
            "x\ry\r\n");
  r = runshell(dir, kTool + " check odd.dat");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("warning: offset 0:"), std::string::npos) << r.out;

  r = runshell(dir, kTool + " unpack '" + sample + "' -o src.txt && " + kTool +
                        " pack src.txt -o again.dat && cmp again.dat '" + sample + "'");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ToolE2E, HelpForEachCommand) {
  TempDir dir;
  for (const char* command : {"--help", "pack --help", "check --help", "unpack --help"}) {
    const Result r = runshell(dir, kTool + " " + command);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("usage: psri-tool"), std::string::npos) << command;
  }
}

}  // namespace

// Outputs: a regular file is replaced whole, keeping its mode, through a
// symlink too; anything else that exists is written into, never replaced;
// a directory is an error; '-' is standard output.
TEST(ToolE2E, OutputPaths) {
  struct Case {
    const char* name;
    std::string setup;    // shell commands run first
    std::string command;  // the tool's arguments
    int status;
    std::string check;  // a shell command that must succeed afterwards
    const char* says;   // part of the message, or ""
  };
  const Case cases[] = {
      {"device_is_written_into_not_replaced", "", "pack good.txt -o /dev/full", 2,
       "test -c /dev/full", "psri-tool: /dev/full: No space left on device"},
      {"symlink_is_followed",
       "echo old > target.dat && chmod 600 target.dat && ln -s target.dat link.dat",
       "pack good.txt -o link.dat", 0,
       "test -L link.dat && test \"$(stat -c %a target.dat)\" = 600 && "
       "cmp -s target.dat expected.dat",
       ""},
      {"mode_is_kept", "echo old > out.dat && chmod 640 out.dat", "pack good.txt -o out.dat", 0,
       "test \"$(stat -c %a out.dat)\" = 640 && cmp -s out.dat expected.dat", ""},
      {"fifo_is_written_into", "mkfifo pipe && (cat pipe > fromfifo.dat &) && sleep 0.2",
       "pack good.txt -o pipe", 0, "sleep 0.2 && test -p pipe && cmp -s fromfifo.dat expected.dat",
       ""},
      {"folder_gets_the_spelling_psri_opens_there", "mkdir d && echo old > d/review.dat",
       "pack good.txt -o d", 0, "cmp -s d/review.dat expected.dat && ! test -e d/REVIEW.DAT", ""},
      {"folder_gets_capitals_without_one", "mkdir d", "pack good.txt -o d/", 0,
       "cmp -s d/REVIEW.DAT expected.dat", ""},
      {"unpack_into_a_folder", "mkdir d", "unpack expected.dat -o d", 0,
       "cmp -s d/review.txt good.txt", ""},
      {"directory_is_an_error", "mkdir -p d/REVIEW.DAT", "pack good.txt -o d", 2,
       "test -d d/REVIEW.DAT", "psri-tool: d/REVIEW.DAT: Is a directory"},
      {"dash_is_standard_output", "", "pack good.txt -o - > piped.dat", 0,
       "cmp -s piped.dat expected.dat", ""},
      {"dash_input_is_standard_input", "", "pack - -o stdin.dat < good.txt", 0,
       "cmp -s stdin.dat expected.dat", ""},
      {"dev_stdout_is_written_into", "", "pack good.txt -o /dev/stdout > viadev.dat", 0,
       "cmp -s viadev.dat expected.dat", ""},
      {"hard_link_keeps_both_names", "echo old > h1.dat && ln h1.dat h2.dat",
       "pack good.txt -o h1.dat", 0,
       "cmp -s h1.dat expected.dat && cmp -s h2.dat expected.dat && "
       "test \"$(stat -c %h h1.dat)\" = 2",
       ""},
      {"default_output_is_never_replaced", "echo old > review.dat", "pack good.txt", 1,
       "test \"$(cat review.dat)\" = old && ! test -e REVIEW.DAT",
       "psri-tool: review.dat exists; -o review.dat or --force replaces it"},
      {"default_output_is_the_spelling_psri_opens", "echo old > review.dat", "pack good.txt -f", 0,
       "cmp -s review.dat expected.dat && ! test -e REVIEW.DAT", ""},
      {"default_output_without_one_is_capitals", "", "pack good.txt", 0,
       "cmp -s REVIEW.DAT expected.dat", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("good.txt", kGood);
    ASSERT_EQ(runshell(dir, kTool + " pack good.txt -o expected.dat").status, 0);
    if (!c.setup.empty()) {
      ASSERT_EQ(runshell(dir, c.setup).status, 0) << c.name;
    }
    const Result r = runshell(dir, kTool + " " + c.command);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    EXPECT_EQ(runshell(dir, c.check).status, 0) << c.name;
    EXPECT_EQ(runshell(dir, "ls -aR | grep -c -e XXXXXX -e psri-tmp-").out, "0\n")
        << c.name << ": a temporary file was left";
  }
}

// An output keeps its owner where the writer may keep it (root), and a file
// the caller may not write is refused unless --force is given.
TEST(ToolE2E, OutputOwnerAndPermission) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  TempDir dir;
  dir.write("good.txt", kGood);
  ASSERT_EQ(runshell(dir,
                     "chmod 777 . && echo old > theirs.dat && chown nobody:nogroup theirs.dat && "
                     "chmod 640 theirs.dat")
                .status,
            0);
  Result r = runshell(dir, kTool + " pack good.txt -o theirs.dat");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(runshell(dir, "stat -c '%U %G %a' theirs.dat").out, "nobody nogroup 640\n");

  // As nobody, a file of root's with mode 644 is not nobody's to write.
  ASSERT_EQ(runshell(dir, "echo old > roots.dat && chmod 644 roots.dat").status, 0);
  const std::string asnobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  r = runshell(dir, asnobody + kTool + " pack good.txt -o roots.dat");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("psri-tool: roots.dat: Permission denied (--force replaces it)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read("roots.dat"), "old\n");
  r = runshell(dir, asnobody + kTool + " pack --force good.txt -o roots.dat");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(dir.read("roots.dat"), "old\n");
}

// Every write is checked: a full disk behind standard output is an error.
TEST(ToolE2E, FullStandardOutputIsAnError) {
  TempDir dir;
  dir.write("good.txt", kGood);
  ASSERT_EQ(runshell(dir, kTool + " pack good.txt -o R.DAT").status, 0);
  for (const std::string args :
       {"check R.DAT", "check --json R.DAT", "unpack R.DAT", "render R.DAT --ansi",
        "render R.DAT --html -", "--help", "--version", "pack --help"}) {
    const Result r = runshell(dir, "(" + kTool + " " + args + " > /dev/full)");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find("psri-tool: standard output: No space left on device"), std::string::npos)
        << args << ": " << r.out;
  }
}

// A usage error is one line naming it and one pointing to the help.
TEST(ToolE2E, UsageErrors) {
  struct Case {
    std::string args;
    std::string first;  // the first line
    std::string help;   // the command the pointer names
  };
  const Case cases[] = {
      {"pack -x good.txt", "psri-tool: unknown option '-x'", "pack "},
      {"pack good.txt -o", "psri-tool: option '-o' needs a value", "pack "},
      {"check", "psri-tool: check needs a FILE", "check "},
      {"unpack a b", "psri-tool: unpack takes one FILE", "unpack "},
      {"render good.txt", "psri-tool: render needs one of --png, --html and --ansi", "render "},
      {"render good.txt --ansi --row x", "psri-tool: --row takes a text row from 0 to 105",
       "render "},
      {"render good.txt --ansi --colors=7", "psri-tool: --colors takes 16, 256 or truecolor",
       "render "},
      {"render good.txt --ansi --pagez", "psri-tool: unknown option '--pagez'", "render "},
      {"site . -o ./", "psri-tool: -o names the collection's own folder: give the site another",
       "site "},
      {"frobnicate", "psri-tool: unknown command 'frobnicate'", ""},
      {"", "psri-tool: no command given", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("good.txt", kGood);
    const Result r = runshell(dir, kTool + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, c.first + "\nTry 'psri-tool " + c.help + "--help'.\n") << c.args;
  }
  TempDir dir;
  for (const char* v : {"--version", "-V"}) {
    const Result r = runshell(dir, kTool + " " + v);
    EXPECT_EQ(r.status, 0);
    // GNU's form: the version, the copyright and the licence.
    EXPECT_EQ(r.out.rfind(std::string("psri-tool ") + PSRI_VERSION +
                              "\nCopyright (C) 2026 the psri authors\nLicense MIT: ",
                          0),
              0u)
        << r.out;
  }
}

// Errors say why, with the name they concern, and no byte of a name or a
// file reaches the terminal as a control.
TEST(ToolE2E, MessagesSayWhyAndShowNoControls) {
  struct Case {
    const char* name;
    std::string source;  // written as src.txt; empty: none
    std::string args;
    std::string says;
    int status;
  };
  std::string title = kGood;
  title.insert(0, "\x1b]0;PWNED\a: 1\n");
  std::string twice = kGood;
  twice.insert(0, "gr\x1b[31maphics: 8\n");
  std::string name = kGood;
  name.replace(name.find("Demo Critic"), 11, "Demo\x1b[2J");
  std::string c1 = kGood +
                   "a \xc2\x9b"
                   "31m\n";
  std::string bidi = kGood +
                     "a \xe2\x80\xae"
                     "b\n";
  std::string bom = "\xef\xbb\xbf" + kGood;
  std::string pink = kGood;
  pink.replace(pink.find("capitals: white"), 15, "capitals: pink");
  const Case cases[] = {
      {"directory", "", "render --ansi /etc", "psri-tool: /etc: Is a directory", 2},
      {"no_review_in_a_folder", "", "check .",
       "psri-tool: .: no review file (review.dat in any case) in it", 2},
      {"missing", "", "check nothing.dat", "psri-tool: nothing.dat: No such file or directory", 2},
      {"not_regular", "", "check /dev/null", "psri-tool: /dev/null: not a regular file", 2},
      {"osc_in_a_key", title, "pack src.txt -o R.DAT", "unknown key '\\x1b]0;pwned\\x07'", 1},
      {"csi_in_a_key", twice, "pack src.txt -o R.DAT", "unknown key 'gr\\x1b[31maphics'", 1},
      {"escape_in_a_name", name, "pack src.txt -o R.DAT", "the control character U+001B", 1},
      {"c1_character", c1, "pack src.txt -o R.DAT", "U+009B", 1},
      {"bidi_override", bidi, "pack src.txt -o R.DAT", "U+202E", 1},
      {"byte_order_mark", bom, "pack src.txt -o R.DAT", "", 0},
      {"colour_names_listed", pink, "pack src.txt -o R.DAT",
       "the names are black, blue, green, cyan, red, magenta, brown, lightgrey", 1},
      {"control_in_a_file_name", kGood, "pack 'x\x1b[2Jy' -o R.DAT",
       "psri-tool: x\\x1b[2Jy: No such file", 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.source.empty()) dir.write("src.txt", c.source);
    const Result r = runshell(dir, kTool + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    for (const char ch : r.out) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 || b == '\n')
          << c.name << ": control byte " << int(b) << " in " << r.out;
    }
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << c.name;
    EXPECT_EQ(r.out.find("\xe2\x80\xae"), std::string::npos) << c.name;
  }
}

// check takes several files, each warning line names its file, the status
// is the worst; --json gives one document per file; a source is read too.
TEST(ToolE2E, CheckSeveralFilesJsonAndSources) {
  TempDir dir;
  dir.write("good.txt", kGood);
  ASSERT_EQ(runshell(dir, kTool + " pack good.txt -o good.dat").status, 0);
  dir.write("odd.dat",
            "??7.50910 68.5"
            "1507140310"
            "a\x13"
            "b\x13");
  std::string longname = kGood;
  longname.replace(longname.find("Demo Critic"), 11, std::string(26, 'r'));
  dir.write("long.txt", longname);

  Result r = runshell(dir, kTool + " check good.dat odd.dat");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("good.dat: "), std::string::npos);
  EXPECT_NE(r.out.find("\nodd.dat: warning: offset 0:"), std::string::npos) << r.out;
  EXPECT_EQ(runshell(dir, kTool + " check good.dat missing.dat odd.dat").status, 2);

  // A source is packed in memory and explained as its file would be.
  r = runshell(dir, kTool + " check good.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  std::string asfile = runshell(dir, kTool + " check good.dat").out;
  for (std::size_t at = 0; (at = asfile.find("good.dat: ", at)) != std::string::npos;) {
    asfile.replace(at, 8, "good.txt");
  }
  EXPECT_EQ(r.out, asfile);
  r = runshell(dir, kTool + " check --review good.txt");
  EXPECT_EQ(r.status, 1) << r.out;  // as a review file it is nonsense
  dir.write("bad.txt", "graphics: 12\n\ntext\n");
  r = runshell(dir, kTool + " check bad.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bad.txt:1:11: error: rating '12' is over 10; a rating runs from 0 to 10"),
            std::string::npos)
      << r.out;

  // A reviewer name that runs over the frame is warned of, by pack and check.
  r = runshell(dir, kTool + " pack long.txt -o long.dat");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("long.txt:12:28: warning: the reviewer name has 26 bytes"),
            std::string::npos)
      << r.out;
  r = runshell(dir, kTool + " check long.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("long.dat: warning: offset 24: the reviewer name has 26 bytes"),
            std::string::npos)
      << r.out;

  r = runshell(dir, kTool + " check --json good.dat odd.dat 2>/dev/null");
  std::vector<nlohmann::json> docs;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const std::size_t end = r.out.find('\n', start);
    docs.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    start = end + 1;
  }
  ASSERT_EQ(docs.size(), 2u) << r.out;
  EXPECT_EQ(docs[0]["file"], "good.dat");
  EXPECT_EQ(docs[0]["fields"][1]["field"], "music");
  EXPECT_EQ(docs[0]["fields"][1]["offset"], 2);
  EXPECT_EQ(docs[0]["fields"][1]["bytes"], "37 2E 35");
  EXPECT_EQ(docs[0]["fields"][1]["value"], 7.5);
  EXPECT_EQ(docs[0]["fields"][11]["text"], "Demo Critic");
  EXPECT_EQ(docs[0]["text"]["rows"], 1);
  EXPECT_TRUE(docs[0]["warnings"].empty());
  EXPECT_FALSE(docs[1]["warnings"].empty());
}

// A reviewer name of 200 bytes: every line of the listing is whole.
TEST(ToolE2E, CheckListsLongNamesWhole) {
  TempDir dir;
  std::string file =
      "087.50910 68.5"
      "1507140310";
  for (int i = 0; i < 100; ++i) file += "\xc4\xb3";  // 200 bytes of ─ and │
  file +=
      "\x13"
      "Game\x13";
  dir.write("long.dat", file);
  const Result r = runshell(dir, kTool + " check long.dat");
  EXPECT_NE(r.out.find("(200 bytes)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("game name"), std::string::npos) << r.out;
}

// unpack writes every byte a source can't show as an escape, and pack reads
// it back: the round trip is byte-exact and the output holds no control.
TEST(ToolE2E, UnpackEscapesBytesAndRoundTrips) {
  const std::string files[] = {
      std::string("\x1b"
                  "c7.50910 68.5") +
          "1507140310" +
          "a\x13"
          "b\x13"
          "text\r\n",
      std::string("\xff\x0e"
                  "7.50910 68.5") +
          "15\x1b\x07"
          "140310" +
          "a\x13"
          "b\x13",
      std::string("087.50910 68.5") + "1507140310" +
          std::string("a\x01\x1b\x00"
                      "b\x13",
                      6) +
          "\"q\\\"\x13",
      // Names of more than 29 bytes, which the viewer shows in part.
      std::string("087.50910 68.5") + "1507140310" + std::string(40, 'r') + "\x13" +
          std::string(70, '\0') + "g\x13",
      // The byte 0 in the text.
      std::string("087.50910 68.5") + "1507140310" + "a\x13" + "b\x13" +
          std::string("x\0y\r\n\0", 6),
  };
  for (const std::string& file : files) {
    TempDir dir;
    dir.write("in.dat", file);
    Result r = runshell(dir, "(" + kTool + " unpack in.dat > src.txt)");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string source = dir.read("src.txt");
    for (const char ch : source) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 || b == '\n') << "control byte " << int(b) << " in " << source;
    }
    r = runshell(dir, kTool + " pack src.txt -o again.dat && cmp in.dat again.dat");
    EXPECT_EQ(r.status, 0) << source << r.out;
  }
}

// check --json gives one record a line for every input: one that can't be
// read, or doesn't pack, with its error; a name that isn't UTF-8 with its
// bytes as well.
TEST(ToolE2E, CheckJsonRecordsEveryInput) {
  TempDir dir;
  dir.write("good.txt", kGood);
  dir.write("bad.txt", "graphics: 12\n\ntext\n");
  ASSERT_EQ(runshell(dir, kTool + " pack good.txt -o $(printf 'n\\377.dat')").status, 0);
  const Result r = runshell(
      dir, "(" + kTool + " check --json missing.dat bad.txt $(printf 'n\\377.dat') 2>/dev/null)");
  EXPECT_EQ(r.status, 2) << r.out;
  std::vector<nlohmann::json> docs;
  for (std::size_t start = 0; start < r.out.size();) {
    const std::size_t end = r.out.find('\n', start);
    docs.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    start = end + 1;
  }
  ASSERT_EQ(docs.size(), 3u) << r.out;
  EXPECT_EQ(docs[0]["file"], "missing.dat");
  EXPECT_EQ(docs[0]["error"], "No such file or directory");
  EXPECT_EQ(docs[1]["file"], "bad.txt");
  EXPECT_EQ(docs[1]["diagnostics"][0]["line"], 1);
  EXPECT_EQ(docs[2]["file_bytes"], "6eff2e646174");
  EXPECT_FALSE(docs[0].contains("file_bytes"));
  EXPECT_TRUE(docs[2].contains("fields"));

  // A NUL in a name of a source is named as an escape.
  std::string nul = kGood;
  nul.replace(nul.find("game: Sample"), 12, std::string("game: Sam\0ple", 14));
  dir.write("nul.txt", nul);
  const Result p = runshell(dir, kTool + " pack nul.txt -o nul.dat");
  EXPECT_NE(p.out.find("'\\x00' is the control byte 0"), std::string::npos) << p.out;
}

// Inputs are bounded in type and size before they are read.
TEST(ToolE2E, BoundedInputs) {
  TempDir dir;
  dir.write("good.txt", kGood);
  ASSERT_EQ(runshell(dir, kTool + " pack good.txt -o R.DAT").status, 0);
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"render R.DAT --png x.png --font /dev/zero", "psri-tool: /dev/zero: not a regular file"},
      {"render R.DAT --png x.png --font fifo", "psri-tool: fifo: not a regular file"},
      {"render R.DAT --png x.png --font big",
       "psri-tool: big: larger than the 4 MiB this input may have"},
      {"pack big -o x.dat", "psri-tool: big: larger than the 4 MiB this input may have"},
      {"check fifo", "psri-tool: fifo: not a regular file"},
  };
  ASSERT_EQ(runshell(dir, "mkfifo fifo && truncate -s 64M big").status, 0);
  for (const auto& c : cases) {
    const Result r = runshell(dir, "timeout 10 " + kTool + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  EXPECT_EQ(runshell(dir, "test -e x.png || test -e x.dat").status, 1);

  // A 64 GiB file without a name's end: every command reads no more than
  // its first 4 MiB, and check tells its true size.
  ASSERT_EQ(runshell(dir, "mkdir -p tree/a && truncate -s 64G tree/a/REVIEW.DAT").status, 0);
  Result r = runshell(dir, "timeout 20 " + kTool + " check tree/a/REVIEW.DAT");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("tree/a/REVIEW.DAT: 68719476736 bytes, code page 437"), std::string::npos)
      << r.out;
  for (const char* command : {"unpack tree/a/REVIEW.DAT -o /dev/null", "site tree -o site",
                              "render tree/a/REVIEW.DAT --ansi --colors=16 >/dev/null"}) {
    r = runshell(dir, "timeout 20 " + kTool + " " + command);
    EXPECT_NE(r.status, 124) << command << " took too long";
  }
  // A stream that goes on past the bound ends with a message.
  for (const char* command : {"check - </dev/zero", "unpack - </dev/zero",
                              "check --review - </dev/zero", "pack - </dev/zero"}) {
    r = runshell(dir, "timeout 10 " + kTool + " " + command);
    EXPECT_EQ(r.status, 2) << command << ": " << r.out;
    EXPECT_NE(r.out.find("psri-tool: -: "), std::string::npos) << command << ": " << r.out;
    EXPECT_NE(r.out.find("4 MiB"), std::string::npos) << command << ": " << r.out;
  }
}

// A site's pages are named from their folders, so that a run after reviews
// came and went keeps every other page's name and bytes; the pages of its
// own that it no longer makes go, a stranger's file stays, and a symbolic
// link where a file is to be written is refused.
TEST(ToolE2E, SiteNamesLast) {
  TempDir dir;
  const std::string header = "087.50910 68.51507140310Critic\x13";
  ASSERT_EQ(runshell(dir,
                     "mkdir -p disk/issue01/orbital disk/issue01/tunnel disk/issue02 disk/a_b "
                     "disk/a+b disk/index")
                .status,
            0);
  dir.write("disk/issue01/orbital/REVIEW.DAT", header + "Orbital\x13text\r\n");
  dir.write("disk/issue01/tunnel/review.dat", header + "Tunnel\x13text\r\n");
  dir.write("disk/a_b/REVIEW.DAT", header + "Underscore\x13text\r\n");
  dir.write("disk/a+b/REVIEW.DAT", header + "Plus\x13text\r\n");
  dir.write("disk/index/REVIEW.DAT", header + "Index\x13text\r\n");
  ASSERT_EQ(runshell(dir, kTool + " site disk -o site").status, 0);
  const std::string first = runshell(dir, "ls site").out;
  EXPECT_NE(first.find("issue01_orbital.html\n"), std::string::npos) << first;
  EXPECT_NE(first.find("issue01_tunnel.html\n"), std::string::npos) << first;
  // a_b and a+b come to one name: both get their folder's hash; so does a
  // folder that would be the index.
  EXPECT_EQ(runshell(dir, "ls site | grep -c '^a_b-[0-9a-f]\\{8\\}\\.html$'").out, "2\n") << first;
  EXPECT_EQ(runshell(dir, "ls site | grep -c '^index-[0-9a-f]\\{8\\}\\.html$'").out, "1\n")
      << first;
  const std::string orbital = dir.read("site/issue01_orbital.html");
  const std::string indexpage = runshell(dir, "cd site && ls index-*.html | tr -d '\\n'").out;
  const std::string farpage = dir.read("site/" + indexpage);
  // A page's links to its neighbours, which change with them.
  const auto withoutlinks = [](std::string page) {
    const std::size_t nav = page.find("<nav");
    return nav == std::string::npos ? page : page.erase(nav, page.find("</nav>") + 6 - nav);
  };

  // One review added, one removed; a stranger's file in OUT.
  dir.write("disk/issue02/REVIEW.DAT", header + "Second\x13text\r\n");
  ASSERT_EQ(runshell(dir, "rm -r disk/issue01/tunnel && echo mine > site/notes.html").status, 0);
  ASSERT_EQ(runshell(dir, kTool + " site disk -o site").status, 0);
  const std::string second = runshell(dir, "ls site").out;
  EXPECT_NE(second.find("issue02.html\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("issue01_tunnel.html"), std::string::npos) << "a stale page stayed";
  EXPECT_NE(second.find("notes.html\n"), std::string::npos) << "a stranger's file went";
  // Orbital's next review is another; a page whose neighbours stayed is
  // the same bytes, and so is the rest of every page.
  EXPECT_NE(dir.read("site/issue01_orbital.html"), orbital);
  EXPECT_EQ(withoutlinks(dir.read("site/issue01_orbital.html")), withoutlinks(orbital));
  EXPECT_EQ(dir.read("site/" + indexpage), farpage) << indexpage;
  EXPECT_EQ(second.find("issue01_tunnel.dat"), std::string::npos) << "a stale download stayed";
  EXPECT_NE(second.find("issue02.dat\n"), std::string::npos) << second;
  EXPECT_EQ(dir.read("site/issue02.dat"), header + "Second\x13text\r\n");
  EXPECT_NE(dir.read("site/.psri-site.json").find("\"issue02.html\""), std::string::npos);

  // A planted link is refused, index.html too, and its target untouched.
  ASSERT_EQ(
      runshell(dir, "echo victim > victim && rm site/index.html && ln -s ../victim site/index.html")
          .status,
      0);
  const Result r = runshell(dir, kTool + " site disk -o site");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("site/index.html: a symbolic link; not written"), std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read("victim"), "victim\n");
}

// Names and outputs a command can't make sense of are usage errors before
// anything is written.
TEST(ToolE2E, OutputsThatCantBeMade) {
  TempDir dir;
  dir.write("good.txt", kGood);
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"render good.txt --pages --png /dev/null", "--pages writes a file per page"},
      {"render good.txt --pages --png -", "--pages writes a file per page"},
      {"site . -o -", "site writes a folder"},
  };
  for (const auto& c : cases) {
    const Result r = runshell(dir, kTool + " " + c.args + " </dev/null");
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  EXPECT_EQ(runshell(dir, "ls").out, "good.txt\n");
}

// psri-tool view, in a pseudo-terminal read back through libvterm.
namespace view {

using psri::test::PtyOptions;
using psri::test::PtyRun;
using psri::test::VtScreen;

const std::string kViewer = PSRI_BINARY;

std::string readexample(const std::string& name) {
  TempDir none;
  const Result r = runshell(none, "cat '" + kExamples + "/" + name + "'");
  return r.out;
}

// Every cell alike: glyph, foreground and background.
void expectscreen(const VtScreen& a, const VtScreen& b, const std::string& what) {
  for (int y = 1; y <= 25; ++y) {
    ASSERT_EQ(a.row(y), b.row(y)) << what << ", row " << y;
    for (int x = 1; x <= 80; ++x) {
      const auto ca = a.cell(x, y), cb = b.cell(x, y);
      ASSERT_TRUE(ca.fg == cb.fg && ca.bg == cb.bg) << what << ", cell " << x << "," << y;
    }
  }
}

// Whether the row comes to show text within maxms, reading the output meanwhile.
bool comestoshow(PtyRun& run, int row, const std::string& text, int maxms = 8000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxms);
  while (run.screen().row(row).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    run.settle(50, 100);
  }
  return true;
}

PtyRun startview(const TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> args{"view"};
  args.insert(args.end(), paths.begin(), paths.end());
  return PtyRun(kTool, dir.path(), PtyOptions{}, args);
}

// A review file in another folder, under another name, shows exactly as psri
// shows it, after the same keys.
TEST(ToolView, ShowsWhatPsriShows) {
  TempDir here, there;
  here.write("REVIEW.DAT", readexample("REVIEW.DAT"));
  ASSERT_EQ(runshell(there, "mkdir other").status, 0);
  there.write("other/mine.review", readexample("REVIEW.DAT"));
  PtyRun psri(kViewer, here.path());
  PtyRun tool = startview(there, {"other/mine.review"});
  psri.settle();
  tool.settle();
  expectscreen(psri.screen(), tool.screen(), "first view");
  for (const std::string key : {"\x1b[B", "\x1b[B", "\x1b[6~", "\x1b[A", "P", "\x1b[5~", "Q"}) {
    psri.send(key);
    tool.send(key);
    psri.settle();
    tool.settle();
    expectscreen(psri.screen(), tool.screen(), "after a key");
  }
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  // view writes neither the banner nor anything else outside the screen.
  EXPECT_EQ(tool.output().find("Parvelin"), std::string::npos);
  psri.send("\x1b");
  ASSERT_TRUE(psri.waitexit());
}

// A source is packed in memory and shown as its file would be; edits in
// place and by rename are shown with the view kept; a broken edit keeps
// the last good version with its first error over the meter and one bell;
// the mended one shows again.
TEST(ToolView, FollowsItsSourceWhileItIsWritten) {
  TempDir dir;
  const std::string source = readexample("sample-review.txt");
  dir.write("review.txt", source);
  dir.write("packed.dat", readexample("REVIEW.DAT"));
  PtyRun packed = startview(dir, {"packed.dat"});
  PtyRun tool = startview(dir, {"review.txt"});
  packed.settle();
  tool.settle();
  expectscreen(packed.screen(), tool.screen(), "a source");
  packed.send("\x1b");
  tool.send("\x1b[B\x1b[B\x1b[B");
  tool.settle();
  const std::string row2 = tool.screen().row(2);

  std::string renamed = source;
  renamed.replace(renamed.find("game: Sample Quest"), 18, "game: Renamed Quest");
  dir.write("review.new", renamed);
  ASSERT_EQ(runshell(dir, "mv review.new review.txt").status, 0);
  EXPECT_TRUE(comestoshow(tool, 1, "Game: Renamed Quest")) << tool.screen().row(1);
  EXPECT_EQ(tool.screen().row(2), row2) << "the view moved";

  std::string inplace = renamed;
  inplace.replace(inplace.find("Renamed Quest"), 13, "Edited Quest!");
  ASSERT_EQ(runshell(dir, "cat > review.txt <<'END'\n" + inplace + "END").status, 0);
  EXPECT_TRUE(comestoshow(tool, 1, "Game: Edited Quest!")) << tool.screen().row(1);

  const std::size_t bells = std::count(tool.output().begin(), tool.output().end(), '\a');
  std::string broken = inplace;
  broken.replace(broken.find("graphics: 8"), 11, "graphics: 12");
  dir.write("review.txt", broken);
  EXPECT_TRUE(comestoshow(tool, 21, "rating '12' is over 10")) << tool.screen().row(21);
  tool.settle();
  EXPECT_FALSE(tool.exited());
  EXPECT_NE(tool.screen().row(21).find("line "), std::string::npos);
  EXPECT_NE(tool.screen().row(1).find("Game: Edited Quest!"), std::string::npos);
  EXPECT_EQ(tool.screen().row(2), row2) << "the text is kept";
  EXPECT_EQ(std::count(tool.output().begin(), tool.output().end(), '\a'), bells + 1);
  // A Down while the error shows moves the text and leaves the error line
  // as it is: the line is part of every pass, so the meter's dots are never
  // sent in between.
  const std::size_t sent = tool.output().size();
  tool.send("\x1b[B");
  tool.settle();
  EXPECT_NE(tool.screen().row(2), row2);
  EXPECT_NE(tool.screen().row(21).find("rating '12' is over 10"), std::string::npos);
  EXPECT_EQ(tool.output().find("\u00b7\u00b7", sent), std::string::npos);
  tool.send("\x1b[A");
  tool.settle();
  EXPECT_EQ(tool.screen().row(2), row2);

  dir.write("review.txt", inplace);
  EXPECT_TRUE(comestoshow(tool, 21, "Funkee Scroll-φ-Meter:")) << tool.screen().row(21);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  ASSERT_TRUE(packed.waitexit());
  EXPECT_EQ(runshell(dir, "ls").out, "packed.dat\nreview.txt\n") << "view writes nothing";
}

// Every way an edit reaches the file is seen: the folder made anew, a
// symlink's target saved by rename elsewhere, a save amid a flood of other
// files, a file readable again, a write left open.
TEST(ToolView, SeesEveryWayAFileChanges) {
  const struct {
    const char* name;
    std::string setup;  // before view starts; d/review.txt (or link.txt) is viewed
    const char* viewed;
    std::string edit;  // writes the source with the game renamed, from new.txt
  } cases[] = {
      {"folder_removed_and_made_again", "", "d/review.txt",
       "rm -rf d && mkdir d && sleep 0.5 && cp new.txt d/review.txt"},
      {"folder_moved_away_and_made_again", "", "d/review.txt",
       "mv d d.old && mkdir d && sleep 0.5 && cp new.txt d/review.txt"},
      {"symlink_target_saved_by_rename",
       "mkdir e && mv d/review.txt e/ && ln -s ../e/review.txt d/link.txt", "d/link.txt",
       "cp new.txt e/review.tmp && mv e/review.tmp e/review.txt"},
      {"save_amid_many_files", "", "d/review.txt",
       "(seq 1 17000 | sed 's|^|d/f|' | xargs touch) & cp new.txt d/review.txt; wait"},
      {"readable_again", "", "d/review.txt",
       "chmod 000 d/review.txt && sleep 0.5 && cat new.txt > d/review.txt && sleep 0.5 && "
       "chmod 644 d/review.txt"},
      {"write_left_open", "", "d/review.txt", "(cat new.txt; sleep 3) > d/review.txt &"},
      {"link_pointed_elsewhere", "mkdir a b && mv d/review.txt b/ && ln -s ../b/review.txt a/l.txt",
       "a/l.txt", "mkdir c && cp new.txt c/other.txt && ln -sfn ../c/other.txt a/l.txt"},
      {"middle_link_of_a_chain",
       "mkdir e f && mv d/review.txt f/ && ln -s ../e/mid.txt d/l.txt && "
       "ln -s ../f/review.txt e/mid.txt",
       "d/l.txt", "mkdir g && cp new.txt g/r.txt && ln -sfn ../g/r.txt e/mid.txt"},
      {"folder_link_pointed_elsewhere", "mkdir r1 && mv d/review.txt r1/ && ln -s r1 top",
       "top/review.txt", "mkdir r2 && cp new.txt r2/review.txt && ln -sfn r2 top"},
      {"folder_moved_and_made_anew", "mkdir -p top/d && mv d/review.txt top/d/r.txt", "top/d/r.txt",
       "mv top old && mkdir -p top/d && cp new.txt top/d/r.txt"},
      {"folder_moved_and_written_later", "mkdir -p top/d && mv d/review.txt top/d/r.txt",
       "top/d/r.txt", "mv top old && mkdir -p top/d && sleep 0.5 && cp new.txt top/d/r.txt"},
  };
  const std::string source = readexample("sample-review.txt");
  std::string renamed = source;
  renamed.replace(renamed.find("game: Sample Quest"), 18, "game: Renamed Quest");
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(runshell(dir, "mkdir d").status, 0);
    dir.write("d/review.txt", source);
    dir.write("new.txt", renamed);
    if (!c.setup.empty()) {
      ASSERT_EQ(runshell(dir, c.setup).status, 0) << c.name;
    }
    PtyRun tool = startview(dir, {c.viewed});
    tool.settle();
    ASSERT_NE(tool.screen().row(1).find("Game: Sample Quest"), std::string::npos) << c.name;
    ASSERT_EQ(runshell(dir, "(" + c.edit + ")").status, 0) << c.name;
    EXPECT_TRUE(comestoshow(tool, 1, "Game: Renamed Quest"))
        << c.name << ": " << tool.screen().row(1) << "\n"
        << tool.screen().row(21);
    tool.send("\x1b");
    ASSERT_TRUE(tool.waitexit()) << c.name;
  }
}

// A folder: every review.dat in it, in any case, at any depth, in order of
// their paths; Tab and Shift+Tab move between them.
TEST(ToolView, NextAndPreviousInAFolder) {
  TempDir dir;
  const std::string header = "087.50910 68.51507140310Critic\x13";
  ASSERT_EQ(runshell(dir, "mkdir -p disk/a disk/b/deep disk/c").status, 0);
  dir.write("disk/a/REVIEW.DAT", header + "Alpha\x13text\r\n");
  dir.write("disk/b/deep/review.dat", header + "Beta\x13text\r\n");
  dir.write("disk/c/Review.Dat", header + "Gamma\x13text\r\n");
  dir.write("disk/c/notes.txt", "not a review");
  PtyRun tool = startview(dir, {"disk"});
  const auto game = [&] {
    tool.settle();
    const std::string row = tool.screen().row(1);
    for (const char* g : {"Alpha", "Beta", "Gamma"}) {
      if (row.find(std::string("Game: ") + g) != std::string::npos) return std::string(g);
    }
    return row;
  };
  // For a while after each change of review, the meter's row says which
  // one this is; then the meter comes back.
  EXPECT_TRUE(comestoshow(tool, 21, "1/3 disk/a/REVIEW.DAT")) << tool.screen().row(21);
  EXPECT_EQ(game(), "Alpha");
  tool.send("\t");
  EXPECT_TRUE(comestoshow(tool, 21, "2/3 disk/b/deep/review.dat")) << tool.screen().row(21);
  EXPECT_EQ(game(), "Beta");
  EXPECT_TRUE(comestoshow(tool, 21, "Funkee Scroll")) << tool.screen().row(21);
  tool.send("\t");
  EXPECT_EQ(game(), "Gamma");
  tool.send("\t");
  EXPECT_EQ(game(), "Alpha");
  tool.send("\x1b[Z");  // Shift+Tab
  EXPECT_EQ(game(), "Gamma");
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
}

// Each review in the code page guessed from its bytes, the frame too, as
// a machine with that code page loaded drew it; without UTF-8, their
// letters plain.
TEST(ToolView, ShowsEachReviewInItsCodePage) {
  TempDir dir;
  ASSERT_EQ(runshell(dir, "mkdir -p disk/a disk/b").status, 0);
  const auto review = [&](const char* page, const char* game, const char* text, const char* file) {
    const std::string made =
        runshell(dir, kTool + " new --codepage " + page + " '" + game + "'").out;
    dir.write("source.txt", made.substr(0, made.find("\n\n") + 2) + text + "\n");
    ASSERT_EQ(runshell(dir, kTool + " pack source.txt -o " + file).status, 0);
  };
  review("852", "Výběr", "Příběh o statečném rytíři, který hledá ztracený klíč. Hra je výborná.",
         "disk/a/REVIEW.DAT");
  review("866", "Ключ", "Храбрый рыцарь ищет потерянный ключ. Игра очень хорошая.",
         "disk/b/REVIEW.DAT");
  for (const bool utf8 : {true, false}) {
    PtyOptions options;
    if (!utf8) options.locale = "C";
    PtyRun tool(kTool, dir.path(), options, {"view", "--codepage", "auto", "disk"});
    EXPECT_TRUE(comestoshow(tool, 1, utf8 ? "Game: Výběr" : "Game: Vyber")) << tool.screen().row(1);
    EXPECT_TRUE(comestoshow(tool, 2, utf8 ? "Příběh o statečném" : "Pribeh o statecnem"))
        << tool.screen().row(2);
    tool.send("\t");
    EXPECT_TRUE(comestoshow(tool, 1, utf8 ? "Game: Ключ" : "Game: Kluc")) << tool.screen().row(1);
    tool.send("\x1b");
    ASSERT_TRUE(tool.waitexit());
    EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  }
}

// A file that is plainly no review (a licence dropped on the program) is
// shown as the viewer shows it, and the message row says it is none.
TEST(ToolView, AFileThatIsNoReviewIsSaidSo) {
  TempDir dir;
  dir.write("LICENSE", "MIT License\n\nPermission is hereby granted, free of charge.\n");
  PtyRun tool = startview(dir, {"LICENSE"});
  EXPECT_TRUE(comestoshow(tool, 21, "not a review file")) << tool.screen().row(21);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
}

// A path that can't be read is an error before the screen is touched.
TEST(ToolView, UnreadablePathsAreErrorsFirst) {
  TempDir dir;
  ASSERT_EQ(runshell(dir, "mkdir empty").status, 0);
  const struct {
    std::string path, says;
    int status;
  } cases[] = {
      {"missing.dat", "psri-tool: missing.dat: No such file or directory", 2},
      {"empty", "psri-tool: empty: no review file", 2},
  };
  for (const auto& c : cases) {
    PtyRun tool = startview(dir, {c.path});
    ASSERT_TRUE(tool.waitexit()) << c.path;
    EXPECT_EQ(WEXITSTATUS(tool.status()), c.status) << c.path;
    EXPECT_NE(tool.output().find(c.says), std::string::npos) << c.path << ": " << tool.output();
    EXPECT_EQ(tool.output().find('\x1b'), std::string::npos)
        << c.path << ": the screen was touched";
  }
}

// A source that doesn't pack yet opens the view all the same: its first
// error, short enough for the row, over an empty screen, until it packs.
TEST(ToolView, StartsOnABrokenSourceAndWaitsForItToPack) {
  TempDir dir;
  const std::string source = readexample("sample-review.txt");
  std::string broken = source;
  broken.replace(broken.find("graphics: 8"), 11, "graphics: 12");
  dir.write("review.txt", broken);
  PtyRun tool = startview(dir, {"review.txt"});
  tool.settle();
  EXPECT_FALSE(tool.exited());
  const std::string row = tool.screen().row(21);
  EXPECT_NE(row.find(" line "), std::string::npos) << row;
  EXPECT_NE(row.find(": rating '12' is over 10 "), std::string::npos) << row;
  EXPECT_EQ(tool.screen().row(1).find("Sample Quest"), std::string::npos);
  dir.write("review.txt", source);
  EXPECT_TRUE(comestoshow(tool, 1, "Game: Sample Quest")) << tool.screen().row(1);
  EXPECT_NE(tool.screen().row(21).find("Funkee Scroll"), std::string::npos);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
}

// view draws on the alternate screen with the wheel sent as Up and Down, and
// gives the shell's screen and the wheel back on the way out; psri does
// neither.
TEST(ToolView, AlternateScreenAndWheelModeEnteredAndLeft) {
  TempDir dir;
  dir.write("REVIEW.DAT", readexample("REVIEW.DAT"));
  PtyRun tool("/bin/sh", dir.path(), PtyOptions{},
              {"-c", "echo shell text; exec " + kTool + " view REVIEW.DAT"});
  tool.settle();
  EXPECT_NE(tool.screen().row(1).find("Game: Sample Quest"), std::string::npos);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  const std::string& out = tool.output();
  const std::size_t enter = out.find("\x1b[?1049h"), wheel = out.find("\x1b[?1007h");
  const std::size_t wheeloff = out.rfind("\x1b[?1007l"), leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(wheel, std::string::npos);
  ASSERT_NE(wheeloff, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(enter, wheel);
  EXPECT_LT(wheeloff, leave);
  EXPECT_EQ(tool.screen().row(1).substr(0, 10), "shell text");
  EXPECT_TRUE(tool.screen().cursorvisible());

  PtyRun psri(kViewer, dir.path());
  psri.settle();
  psri.send("\x1b");
  ASSERT_TRUE(psri.waitexit());
  EXPECT_EQ(psri.output().find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(psri.output().find("\x1b[?1007"), std::string::npos);
}

// In a folder whose first review can't be read, view starts with the first
// that can; the unreadable one shows its error when it is reached.
TEST(ToolView, FolderStartsWithTheFirstReadableReview) {
  TempDir dir;
  const std::string header = "087.50910 68.51507140310Critic\x13";
  ASSERT_EQ(runshell(dir, "mkdir -p disk/a disk/b && ln -s nowhere disk/a/REVIEW.DAT").status, 0);
  dir.write("disk/b/REVIEW.DAT", header + "Beta\x13text\r\n");
  PtyRun tool = startview(dir, {"disk"});
  EXPECT_TRUE(comestoshow(tool, 21, "2/2 disk/b/REVIEW.DAT")) << tool.screen().row(21);
  EXPECT_NE(tool.screen().row(1).find("Game: Beta"), std::string::npos) << tool.screen().row(1);
  tool.send("\t");
  EXPECT_TRUE(comestoshow(tool, 21, "disk/a/REVIEW.DAT: No such file or directory"))
      << tool.screen().row(21);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
}

}  // namespace view

namespace psri::tool {
namespace {

using psri::test::PtyOptions;
using psri::test::PtyRun;

const std::string kShortSource =
    "graphics: 8\nmusic: 7\nplayability: 9\nscrolling: 6\nsound: 5\noverall: 8\n"
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\n"
    "meter: yellow on blue\nreviewer: Critic\ngame: Short One\n\n"
    "FIRST row of a short review.\nAnd a second.\n";

bool rowshows(PtyRun& run, int row, const std::string& text) {
  return ::view::comestoshow(run, row, text);
}

// A short review stays where the keys put it when its source is saved: at
// the top until a key has moved it, at the window's bottom after.
TEST(ToolView, ShortReviewHoldsItsPlaceAcrossSaves) {
  TempDir dir;
  dir.write("review.txt", kShortSource);
  PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
  ASSERT_TRUE(rowshows(tool, 2, "FIRST row"));
  std::string edited = kShortSource;
  edited.replace(edited.find("FIRST"), 5, "FIRST!");
  dir.write("review.txt", edited);
  ASSERT_TRUE(rowshows(tool, 2, "FIRST! row")) << tool.screen().row(2);
  tool.send("\x1b[B");  // the first key: the text jumps to the window's bottom
  ASSERT_TRUE(rowshows(tool, 19, "FIRST! row")) << tool.screen().row(19);
  dir.write("review.txt", kShortSource);
  ASSERT_TRUE(rowshows(tool, 19, "FIRST row")) << tool.screen().row(19);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
}

// Paths with no command, as a file dropped on the program gives them, are
// viewed; a name that is neither a command nor a path is a usage error.
TEST(ToolView, APathAloneIsViewed) {
  TempDir dir;
  dir.write("review.txt", kShortSource);
  PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"review.txt"});
  EXPECT_TRUE(rowshows(tool, 1, "Game: Short One"));
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  const Result r = runshell(dir, kTool + " nosuch");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "psri-tool: unknown command 'nosuch'\nTry 'psri-tool --help'.\n");
}

// The short form of a mistake over the meter, as the README shows it.
TEST(ToolView, ShortErrorNamesTheMistake) {
  TempDir dir;
  std::string source = "# a comment\n# another\n" + kShortSource;
  source.replace(source.find("capitals: white"), 15, "capitals: yelow");
  dir.write("review.txt", source);
  PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
  const std::string shown = "line 9: unknown colour 'yelow'";
  EXPECT_TRUE(rowshows(tool, 21, shown + " ")) << tool.screen().row(21);
  TempDir none;
  EXPECT_NE(runshell(none, "cat '" + kExamples + "/../README.md'").out.find("`" + shown + "`"),
            std::string::npos);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
}

// Ctrl+C, and q where the view can go no further, say how to quit, and
// nothing else changes.
TEST(ToolView, QuitLikeKeysSayEscQuits) {
  // Ctrl+C and q anywhere; Q, the viewer's PgDn, where it moves no more.
  for (const auto& [key, last] :
       {std::pair{"\x03", false}, std::pair{"q", false}, std::pair{"Q", true}}) {
    TempDir dir;
    dir.write("review.txt", kShortSource);
    PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
    tool.settle();
    if (last) tool.send("\x1b[6~");  // the last page, which Q keeps
    tool.settle();
    const std::string text = tool.screen().row(19);
    tool.send(key);
    EXPECT_TRUE(rowshows(tool, 21, "Esc quits")) << key << ": " << tool.screen().row(21);
    if (last) {
      EXPECT_EQ(tool.screen().row(19), text) << key;
    }
    EXPECT_FALSE(tool.exited()) << key;
    // It goes after its while, and the meter is back.
    EXPECT_TRUE(rowshows(tool, 21, "Scroll")) << key << ": " << tool.screen().row(21);
    tool.send("\x1b");
    ASSERT_TRUE(tool.waitexit()) << key;
    EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
  }
}

// Ctrl+Z suspends view as it does a pager: the terminal given back, and on
// the shell's fg taken again and drawn.
TEST(ToolView, CtrlZSuspendsAndComesBack) {
  TempDir dir;
  dir.write("review.txt", kShortSource);
  PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
  tool.settle();
  const std::size_t before = tool.output().size();
  tool.send("\x1a");
  tool.settle();
  EXPECT_FALSE(tool.exited());
  tool.signal(SIGCONT);  // the shell's fg (a test's pty has no job control to stop it)
  tool.settle();
  const std::string after = tool.output().substr(before);
  const std::size_t leave = after.find("\x1b[?1049l");
  EXPECT_NE(leave, std::string::npos);
  EXPECT_NE(after.find("\x1b[?1049h", leave), std::string::npos);
  EXPECT_TRUE(rowshows(tool, 2, "FIRST row")) << tool.screen().row(2);
  tool.send("\x1b");
  ASSERT_TRUE(tool.waitexit());
  EXPECT_EQ(WEXITSTATUS(tool.status()), 0);
}

// The stops of a program in the background leave the alternate screen and
// show the cursor, as a stop from the keyboard does; a signal past the file
// size limit ends view with the terminal given back.
TEST(ToolView, StopsAndTheFileSizeSignalGiveTheTerminalBack) {
  for (const int sig : {SIGTTOU, SIGTTIN}) {
    TempDir dir;
    dir.write("review.txt", kShortSource);
    PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
    tool.settle();
    const std::size_t before = tool.output().size();
    tool.signal(sig);
    tool.settle();
    const std::string after = tool.output().substr(before);
    const std::size_t leave = after.find("\x1b[?1049l");
    EXPECT_NE(leave, std::string::npos) << sig;
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << sig;
    EXPECT_NE(after.find("\x1b[?1049h", leave), std::string::npos) << sig << ": entered again";
    tool.send("\x1b");
    ASSERT_TRUE(tool.waitexit()) << sig;
  }
  TempDir dir;
  dir.write("review.txt", kShortSource);
  PtyRun tool(PSRI_TOOL, dir.path(), PtyOptions{}, {"view", "review.txt"});
  tool.settle();
  tool.signal(SIGXFSZ);
  ASSERT_TRUE(tool.waitexit());
  EXPECT_TRUE(WIFSIGNALED(tool.status()));
  EXPECT_TRUE(tool.screen().cursorvisible());
  EXPECT_NE(tool.output().rfind("\x1b[?1049l"), std::string::npos);
}

}  // namespace
}  // namespace psri::tool

namespace {

// A review file in the shell: REV FOLDER GAME writes FOLDER/REVIEW.DAT.
const std::string kReviewShell =
    "rev() { mkdir -p \"$1\" && printf '087.50910 68.51507140310Critic\\023%s\\023text\\r\\n' "
    "\"$2\" > \"$1/REVIEW.DAT\"; }; ";

// check works on many files at once, and says each one's findings in the
// arguments' order: its listing with the messages where both go to one
// place, and its records where they go apart. Enough files to fill more
// than one batch, among them files that are no review, one missing and a
// folder.
TEST(ToolE2E, CheckSaysEachFileInTheArgumentsOrder) {
  TempDir dir;
  ASSERT_EQ(runshell(dir, kReviewShell + "rev d D && mkdir r && for i in $(seq 1000 2199); do "
                                         "if [ $((i % 97)) = 0 ]; then : > r/$i.DAT; "
                                         "else cp d/REVIEW.DAT r/$i.DAT; fi; done")
                .status,
            0);
  std::string args, expected;
  for (int i = 1000; i < 2200; ++i) {
    const std::string name = "r/" + std::to_string(i) + ".DAT";
    args += " " + name;
    expected += name + "\n";
    if (i == 1500) {
      args += " missing";
      expected += "missing\n";
    }
    if (i == 2100) {
      args += " d";
      expected += "d/REVIEW.DAT\n";
    }
  }
  const struct {
    const char* how;
    std::string command;
  } cases[] = {
      {"listing",
       "(" + kTool + " check" + args + " 2>&1) | sed 's/^psri-tool: //' | cut -d: -f1 | uniq"},
      {"json", "(" + kTool + " check --json" + args +
                   " 2>/dev/null) | grep -o '\"file\":\"[^\"]*\"' | cut -d'\"' -f4"},
  };
  for (const auto& c : cases) EXPECT_EQ(runshell(dir, c.command).out, expected) << c.how;
}

// What site must never do with a collection from elsewhere and a folder a
// web server reads: write, delete or publish outside its bounds, hang, or
// lose a page silently. Each case sets a tree up, runs site, and checks
// with the shell; `site` is the tool's command, `asnobody` runs a command
// as an unprivileged user (root reads a folder of mode 000).
TEST(ToolE2E, SitePublishesSafely) {
  const std::string site = kTool + " site";
  // Makes the site in o look as an older version's: another script, its
  // pages loading it.
  const std::string kOlderScript =
      "old=$(cd o && ls page-*.js) && mv o/$old o/page-00000000.js && "
      "sed -i \"s/$old/page-00000000.js/\" o/.psri-site.json o/*.html";
  const std::string asnobody =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const struct {
    const char* name;
    std::string setup;
    std::string command;
    int status;
    std::string check;  // a shell line that must succeed afterwards
  } cases[] = {
      {"temporary_names_cannot_be_planted",
       "rev c/a A && mkdir o && echo victim > victim && python3 -c 'import os\n"
       "for p in range(os.getpid(), os.getpid() + 4000): "
       "os.symlink(\"../victim\", \"o/.search-t.js.%d.tmp\" % p)'",
       site + " c -o o", 0,
       "[ \"$(cat victim)\" = victim ] && [ -f o/search-t.js ] && [ ! -L o/search-t.js ]"},
      {"stale_temporaries_of_ours_are_removed",
       "rev c/a A && mkdir o && echo x > o/a.html.psri-tmp-Ab12Cd && echo mine > o/notes.backup1",
       site + " c -o o", 0, "[ ! -e o/a.html.psri-tmp-Ab12Cd ] && [ -e o/notes.backup1 ]"},
      {"links_out_of_the_collection_are_skipped",
       "mkdir -p c/x c/y c/z && ln -s /etc/passwd c/x/REVIEW.DAT && "
       "ln -s /proc/self/environ c/y/REVIEW.DAT && ln -s /etc c/z/etc && rev c/ok Ok",
       "SECRET=hunter2 " + site + " c -o o", 1,
       "[ ! -e o/x.dat ] && [ ! -e o/y.dat ] && ! grep -r hunter2 o && ! grep -rq root: o && "
       "[ -e o/ok.html ]"},
      {"followed_links_still_read_no_kernel_file",
       "mkdir -p c/y && ln -s /proc/self/environ c/y/REVIEW.DAT && rev c/ok Ok",
       "SECRET=hunter2 " + site + " c -o o --follow-links", 1, "! grep -r hunter2 o"},
      {"an_unreadable_folder_is_reported_and_its_pages_kept",
       "rev c/a A && rev c/b/deep B && chmod -R a+rwX . && " + asnobody + site +
           " c -o o && "
           "chmod 000 c/b",
       asnobody + site + " c -o o", 1,
       "chmod 755 c/b && [ -e o/b_deep.html ] && [ -e o/b_deep.dat ] && "
       "grep -q b_deep.html o/.psri-site.json"},
      {"a_tree_too_deep_is_reported",
       "mkdir -p c && (cd c && for i in $(seq 300); do mkdir d && cd d; done) && rev c/ok Ok",
       site + " c -o o", 1, "[ -e o/ok.html ]"},
      {"a_fifo_at_the_manifest_is_refused_at_once",
       "rev c/a A && mkdir o && mkfifo o/.psri-site.json", "timeout 20 " + site + " c -o o", 2,
       "[ -p o/.psri-site.json ]"},
      {"a_fifo_at_the_index_is_refused_at_once", "rev c/a A && mkdir o && mkfifo o/index.html",
       "timeout 20 " + site + " c -o o", 2, "[ -p o/index.html ]"},
      {"a_link_or_fifo_at_a_new_review_s_names_is_refused",
       "rev c/a A && rev c/b B && mkdir o && echo victim > victim && "
       "ln -s ../victim o/a.html && mkfifo o/b.dat",
       "(timeout 20 " + site + " c -o o 2>err.txt)", 2,
       "[ \"$(cat victim)\" = victim ] && [ -L o/a.html ] && [ -p o/b.dat ] && "
       "grep -q 'a.html: a symbolic link; not written' err.txt && "
       "grep -q 'b.dat: not a regular file; not written' err.txt"},
      {"a_hard_link_in_out_is_replaced_not_written_through",
       "rev c/a A && mkdir o && echo outside > outside && ln outside o/index.html && "
       "ln outside o/a.html",
       site + " c -o o", 0, "[ \"$(cat outside)\" = outside ] && grep -q Reviews o/index.html"},
      {"a_manifest_edited_to_name_a_users_file_deletes_nothing",
       "rev c/a A && " + site +
           " c -o o && echo mine > o/user.html && "
           "sed -i 's/\"index.html\"/\"user.html\"/' o/.psri-site.json",
       site + " c -o o", 0, "[ \"$(cat o/user.html)\" = mine ]"},
      {"an_invalid_manifest_warns_and_removes_nothing",
       "rev c/a A && rev c/b B && " + site + " c -o o && rm -r c/b && echo '{' > o/.psri-site.json",
       "(" + site + " c -o o 2>err.txt)", 0,
       "[ -e o/b.html ] && grep -q 'psri-site.json: warning: ' err.txt"},
      // A second run, which replaces every file through a temporary one,
      // ended while its temporaries are there.
      {"a_fatal_signal_leaves_no_temporary_file",
       "for i in $(seq 2000); do rev c/i$((i / 100))/r$i R$i || exit 1; done && " + site +
           " c -o o",
       site + " c -o o -j 8 & until ls -a o | grep -q psri-tmp || ! kill -0 $!; do :; done; " +
           "kill -TERM $!; wait $!; [ $? -eq 143 ]",
       0, "! ls -a o | grep -e psri-tmp -e '[.]tmp$'"},
      // A first run, whose new files are whole before they have a name,
      // ended once pages are there: nothing half written is left.
      {"a_fatal_signal_in_a_first_run_leaves_only_whole_files",
       "for i in $(seq 2000); do rev c/i$((i / 100))/r$i R$i || exit 1; done",
       site + " c -o o -j 8 & until ls o 2>/dev/null | grep -q html || ! kill -0 $!; do :; done; " +
           "kill -TERM $!; wait $!; [ $? -eq 143 ]",
       0,
       "! ls -a o | grep -e psri-tmp -e '[.]tmp$' && ls o/*.html >/dev/null && "
       "for f in o/*.html; do [ \"$(tail -c 8 \"$f\")\" = '</html>' ] || exit 1; done"},
      {"a_stale_page_its_owner_changed_is_kept",
       "rev c/x X && rev c/y Y && " + site +
           " c -o o && rm -r c/x && sed -i 's/<html/<HTML/' o/x.html",
       site + " c -o o", 0, "grep -q '<HTML' o/x.html && [ ! -e o/x.dat ]"},
      {"short_names_are_removed_when_their_review_goes",
       "rev c/x X && rev c/y Y && " + site + " c -o o && rm -r c/x", site + " c -o o", 0,
       "[ ! -e o/x.html ] && [ ! -e o/x.dat ] && [ -e o/y.dat ]"},
      {"out_inside_the_collection_is_never_walked",
       "rev c X && " + site + " c -o c/o && " + site + " c -o c/o", site + " c -o c/o", 0,
       "[ $(ls c/o/*.html | wc -l) -eq 2 ]"},
      // A page is removed only when its review was seen gone.
      {"a_container_that_can_t_be_opened_keeps_its_pages",
       "rev c/z/x X && rev c/z/y Y && (cd c && zip -qr pair.zip z && rm -r z) && "
       "chmod -R a+rwX . && " +
           asnobody + site + " c -o o && chmod 000 c/pair.zip",
       asnobody + site + " c -o o", 1,
       "chmod 644 c/pair.zip && [ -e o/pair.zip_z_x.html ] && [ -e o/pair.zip_z_y.dat ]"},
      {"a_review_that_can_t_be_read_keeps_its_pages",
       "rev c/a A && rev c/b B && chmod -R a+rwX . && " + asnobody + site +
           " c -o o && chmod 000 c/b/REVIEW.DAT",
       asnobody + site + " c -o o", 1, "[ -e o/b.html ] && [ -e o/b.dat ] && [ -e o/a.html ]"},
      // The script an older run's pages load stays while one of them does.
      {"a_kept_page_keeps_the_script_it_loads",
       "rev c/a A && rev c/b B && chmod -R a+rwX . && " + asnobody + site + " c -o o && " +
           kOlderScript + " && chmod 000 c/b/REVIEW.DAT",
       asnobody + site + " c -o o", 1,
       "[ -e o/page-00000000.js ] && grep -q page-00000000.js o/b.html && "
       "! grep -q page-00000000.js o/a.html"},
      {"a_script_no_page_loads_is_removed",
       "rev c/a A && rev c/b B && " + site + " c -o o && " + kOlderScript, site + " c -o o", 0,
       "[ ! -e o/page-00000000.js ] && [ $(ls o/page-*.js | wc -l) = 1 ]"},
      {"a_disk_image_no_longer_recognised_keeps_its_pages",
       "rev r A && mkdir c && mkfs.fat -C -F 12 c/disk.img 1440 >/dev/null && mmd -i c/disk.img "
       "::/G && "
       "mcopy -i c/disk.img r/REVIEW.DAT ::/G/REVIEW.DAT && " +
           site +
           " c -o o && [ -e o/disk.img_G.html ] && "
           "dd if=/dev/zero of=c/disk.img bs=512 count=1 conv=notrunc status=none",
       "(" + site + " c -o o 2>err.txt)", 1,
       "[ -e o/disk.img_G.html ] && [ -e o/disk.img_G.dat ] && grep -q 'c/disk.img: ' err.txt"},
      {"two_spellings_in_one_folder_are_two_pages",
       "rev c/a A && rev t B && mv t/REVIEW.DAT c/a/review.dat", site + " c -o o", 0,
       "[ $(ls o/*.html | wc -l) -eq 3 ] && grep -q '>A<' o/index.html && "
       "grep -q '>B<' o/index.html && [ -e o/a.html ]"},
      {"controls_in_a_member_s_name_reach_no_terminal_and_no_page",
       "rev c/ok Ok && python3 -c 'import zipfile\n"
       "z = zipfile.ZipFile(\"c/t.zip\", \"w\")\n"
       "z.writestr(\"\\x1b]0;pwned\\x07.zip\", b\"PK\\x03\\x04broken\")\n"
       "z.writestr(\"\\x1b[31m/REVIEW.DAT\", b\"\\x01\" * 5000000)'",
       "(" + site + " c -o o 2>err.txt)", 1,
       "grep -q 'pwned' err.txt && ! grep -q $'\\x1b' err.txt && ! grep -rq $'\\x1b' o"},
      {"a_review_larger_than_the_bound_is_not_published",
       "rev c/big Big && head -c 5000000 /dev/zero >> c/big/REVIEW.DAT && rev c/ok Ok",
       site + " c -o o", 1, "[ ! -e o/big.dat ] && [ -e o/ok.dat ]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const Result setup = runshell(dir, kReviewShell + c.setup);
    ASSERT_EQ(setup.status, 0) << c.name << ": " << setup.out;
    const Result r = runshell(dir, kReviewShell + c.command);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    const Result check = runshell(dir, c.check);
    EXPECT_EQ(check.status, 0) << c.name << ": " << check.out << "\n" << r.out;
    (void)runshell(dir, "chmod -R u+rwX . 2>/dev/null");
  }
}

// A second run redoes only the reviews whose files would come out
// otherwise: one whose file changed, the neighbours whose links name it,
// one whose files were changed by hand, all of them for an option their
// pages show. What it leaves is byte for byte a fresh run's. A file
// written has a new inode: each is put in place whole.
TEST(ToolE2E, SiteRedoesOnlyWhatChanged) {
  const std::string site = kTool + " site c -o ";
  const struct {
    const char* name;
    std::string change;
    std::string options;
    const char* written;  // the reviews' files the second run writes
  } cases[] = {
      {"nothing", "true", "", ""},
      {"the_shared_script_removed", "rm o/page-*.js", "", ""},
      {"a_review's_text", "printf 'more\\r\\n' >> c/c/REVIEW.DAT", "", "c.dat c.html c.png"},
      {"a_game's_name_its_neighbours_show", "rev c/c Gammas", "",
       "b.html c.dat c.html c.png d.html"},
      {"a_code_page_given", "true", " --codepage 850",
       "a.html a.png b.html b.png c.html c.png d.html d.png"},
      {"a_page_edited_by_hand", "echo mine >> o/b.html", "", "b.html"},
      {"a_picture_removed", "rm o/d.png", "", "d.png"},
      {"a_review_added", "rev c/bb Bee", "", "b.html bb.dat bb.html bb.png c.html"},
      {"the_site's_title", "true", " --title Mag", "a.html b.html c.html d.html"},
  };
  const auto inodes = [](TempDir& dir) {
    std::map<std::string, std::string> found;
    std::istringstream in(
        runshell(dir, "cd o && for f in *.html *.dat *.png; do echo $f $(stat -c %i $f); done")
            .out);
    for (std::string name, inode; in >> name >> inode;) found[name] = inode;
    return found;
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(
        runshell(dir, kReviewShell +
                          "rev c/a Alpha && rev c/b Beta && rev c/c Gamma && rev c/d Delta && " +
                          site + "o")
            .status,
        0);
    ASSERT_EQ(runshell(dir, kReviewShell + c.change).status, 0) << c.name;
    // Taken after the change: a file it removed may come back under the
    // same inode number.
    const auto before = inodes(dir);
    const Result r = runshell(dir, site + "o" + c.options);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
    std::string written;
    for (const auto& [name, inode] : inodes(dir)) {
      const auto was = before.find(name);
      if (name != "index.html" && name != "favicon.png" &&
          (was == before.end() || was->second != inode)) {
        written += (written.empty() ? "" : " ") + name;
      }
    }
    EXPECT_EQ(written, c.written) << c.name;
    ASSERT_EQ(runshell(dir, site + "fresh" + c.options).status, 0) << c.name;
    const Result diff = runshell(dir, "diff -r o fresh");
    EXPECT_EQ(diff.status, 0) << c.name << ": " << diff.out;
  }
}

}  // namespace

namespace {

std::string projectfile(const std::string& name) {
  TempDir none;
  return runshell(none, "cat '" + kExamples + "/../" + name + "'").out;
}

// The messages the README and the manual show are, letter for letter, what
// the tool prints.
// The README's source is the sample's, and its picture of the sample is
// what the command under it writes.
TEST(ToolE2E, ReadmeShowsWhatTheToolMakes) {
  const std::string readme = view::readexample("../README.md");
  std::string shown;  // the indented lines after "The source is UTF-8 text"
  std::size_t at = readme.find("\n    graphics: ", readme.find("### The source"));
  for (; at != std::string::npos && readme.compare(at, 5, "\n    ") == 0;) {
    const std::size_t end = readme.find('\n', at + 1);
    shown += readme.substr(at + 5, end - at - 5) + "\n";
    at = end;
  }
  std::string header;
  const std::string sample = view::readexample("sample-review.txt");
  for (std::size_t line = 0; line < sample.find("\n\n");) {
    const std::size_t end = sample.find('\n', line);
    if (sample[line] != '#') header += sample.substr(line, end - line + 1);
    line = end + 1;
  }
  EXPECT_EQ(shown, header);
  TempDir dir;
  ASSERT_EQ(runshell(dir, kTool + " render '" + kExamples + "/REVIEW.DAT' --png s.png").status, 0);
  EXPECT_TRUE(dir.read("s.png") == view::readexample("../docs/sample-screen.png"))
      << "docs/sample-screen.png is not what render writes";
}

TEST(ToolE2E, DocumentedMessagesAreWhatTheToolPrints) {
  std::string bad = kGood;
  bad.replace(bad.find("capitals: white"), 15, "capitals: yelow");
  bad.replace(bad.find("music: 7.5"), 10, "music: 7.55");
  std::string wide = kGood + std::string(76, 'w') + "\n";
  const struct {
    const char* name;
    std::string setup, command, says;
    bool manual;  // said in psri-tool(1) too
  } cases[] = {
      {"pack_keeps_an_existing_file", "echo old > REVIEW.DAT", "pack good.txt",
       "psri-tool: REVIEW.DAT exists; -o REVIEW.DAT or --force replaces it", false},
      {"a_rating_named_first", "", "check bad.txt",
       "rating '7.55' has two decimals; a rating has at most one", false},
      {"a_colour_named_first", "", "check bad.txt", "unknown colour 'yelow'", false},
      {"the_width_rule", "", "check wide.txt", psri::tool::kLineRule, true},
      {"a_container_without_a_review", "echo hello > readme.txt && zip -q empty.zip readme.txt",
       "unpack empty.zip",
       "psri-tool: empty.zip: an archive or disk image with no review file in it", false},
      {"a_container_without_a_review_in_the_manual",
       "echo hello > readme.txt && zip -q e.zip readme.txt", "unpack e.zip",
       "an archive or disk image with no review file in it", true},
      {"a_disk_image_no_longer_one",
       "mkdir -p c r && printf '087.50910 68.51507140310Critic\\023G\\023text\\r\\n' > "
       "r/REVIEW.DAT && mkfs.fat -C -F 12 c/issue05.img 1440 >/dev/null && "
       "mmd -i c/issue05.img ::/G && mcopy -i c/issue05.img r/REVIEW.DAT ::/G/REVIEW.DAT && " +
           kTool +
           " site c -o o && dd if=/dev/zero of=c/issue05.img bs=512 count=1 "
           "conv=notrunc status=none",
       "site c -o o",
       "psri-tool: c/issue05.img: not an archive or disk image that can be read, where the last "
       "run found reviews; their pages are kept",
       false},
  };
  // Both as running text: a sentence may be broken over lines, a list's
  // lines indented.
  const auto running = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') {
        out += text[i];
        continue;
      }
      out += ' ';
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
  };
  const std::string readme = running(projectfile("README.md"));
  const std::string manual = running(projectfile("docs/psri-tool.1.in"));
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("good.txt", kGood);
    dir.write("bad.txt", bad);
    dir.write("wide.txt", wide);
    if (!c.setup.empty()) {
      ASSERT_EQ(runshell(dir, c.setup).status, 0) << c.name;
    }
    const Result r = runshell(dir, kTool + " " + c.command);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(readme.find(c.says), std::string::npos) << c.name << ": not in the README";
    if (c.manual) {
      EXPECT_NE(manual.find(c.says), std::string::npos) << c.name << ": not in psri-tool(1)";
    }
  }
}

}  // namespace

namespace {

// What a reader of an archive site, and a search engine, gets of it: its
// name, each page's summary, picture, icon and address; the author's
// warnings kept from readers unless asked for; paths left out as asked;
// files that are no review files given no page.
TEST(ToolE2E, SiteForReadersAndSearchEngines) {
  TempDir dir;
  const std::string setup = kReviewShell +
                            "rev c/a Alpha && rev c/skip Skipped && mkdir -p c/t && "
                            "echo 'just text' > c/t/REVIEW.DAT && mkdir -p c/z && "
                            "printf '087.50910 68.50007140310Critic\\023Zeta\\023text\\r\\n' > "
                            "c/z/REVIEW.DAT";
  ASSERT_EQ(runshell(dir, setup).status, 0);
  const Result r =
      runshell(dir, kTool +
                        " site c -o o --title 'Disk Mag 94' --base-url https://example.org/mag "
                        "--exclude skip");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 reviews written to o/index.html, 1 not review, skipped, 1 with warnings"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("psri-tool: c/t/REVIEW.DAT: not a review file: it ends inside the header"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("psri-tool: c/z/REVIEW.DAT: warning: "), std::string::npos) << r.out;
  const std::string index = dir.read("o/index.html");
  // The files skipped are the publisher's business, not the readers'.
  EXPECT_EQ(index.find("not review"), std::string::npos);
  const std::string page = dir.read("o/a.html");
  const struct {
    const std::string& text;
    const char* holds;
  } holds[] = {
      {index, "<title>Disk Mag 94</title>"},
      {index, "<h1>Disk Mag 94</h1>"},
      {index, "<link rel=\"icon\" type=\"image/png\" href=\"favicon.png\">"},
      {index, "<img src=\"a.png\" width=\"180\" height=\"100\" loading=\"lazy\" alt=\"\">"},
      {page, "<title>Alpha - Disk Mag 94</title>"},
      {page,
       "<meta name=\"description\" content=\"Alpha, reviewed by Critic: Graphics 8, Music 7.5"},
      {page, "<meta property=\"og:image\" content=\"https://example.org/mag/a.png\">"},
      {page, "<link rel=\"canonical\" href=\"https://example.org/mag/a.html\">"},
      {page, "<link rel=\"icon\" type=\"image/png\" href=\"favicon.png\">"},
  };
  for (const auto& h : holds) EXPECT_NE(h.text.find(h.holds), std::string::npos) << h.holds;
  EXPECT_EQ(index.find("<span class=\"warn\""), std::string::npos) << "a warning published";
  EXPECT_EQ(index.find("Skipped"), std::string::npos) << "an excluded path published";
  // The script, the style and the glyphs every page would repeat are one
  // file each, named by their bytes; each page loads them, and holds none.
  EXPECT_EQ(runshell(dir, "ls o | sed 's/-[0-9a-f]\\{8\\}\\./-HASH./'").out,
            "a.dat\na.html\na.png\nfavicon.png\nglyphs-HASH.js\nindex.html\npage-HASH.css\n"
            "page-HASH.js\nsearch-t-e.js\nsearch-t.js\nsitemap.xml\nz.dat\nz.html\nz.png\n");
  EXPECT_EQ(
      runshell(dir,
               "cd o && cat a.html z.html | grep -o '=\"\\(page\\|glyphs\\)-[0-9a-f]*\\.[a-z]*' "
               "| cut -c3- | sort | uniq -c | while read n f; do [ -f $f ] && echo $n; done")
          .out,
      "2\n2\n2\n");
  EXPECT_EQ(runshell(dir, "grep -c 'psriScreen\\|<style>' o/a.html").out, "0\n");
  EXPECT_NE(dir.read("o/sitemap.xml").find("<url><loc>https://example.org/mag/z.html</loc></url>"),
            std::string::npos);
  EXPECT_EQ(dir.read("o/a.png").substr(1, 3), "PNG");
  // --warnings publishes them as before; no --base-url, no sitemap.
  ASSERT_EQ(runshell(dir, kTool + " site c -o o2 --warnings").status, 0);
  EXPECT_NE(dir.read("o2/index.html").find("<span class=\"warn\""), std::string::npos);
  EXPECT_EQ(runshell(dir, "ls o2/sitemap.xml 2>&1 | grep -c 'No such'").out, "1\n");
}

// An index of many reviews comes in pages, each linked from the others, with
// each page's rows as data for the script; as the collection shrinks, its
// last pages go, and one page is all there is of a small one.
TEST(ToolE2E, SiteIndexInPages) {
  TempDir dir;
  // The file that is no review gets no row: the rows' numbers jump it.
  ASSERT_EQ(
      runshell(dir, kReviewShell +
                        "rev c/a Alpha && mkdir c/ab && echo 'just text' > c/ab/REVIEW.DAT && "
                        "rev c/b Beta && rev c/c Gamma")
          .status,
      0);
  const std::string site = kTool + " site c -o o --base-url https://example.org/ ";
  ASSERT_EQ(runshell(dir, site + "--index-rows 1").status, 0);
  const auto files = [&] {
    return runshell(dir, "ls o | grep 'index\\|rows\\|names' | tr '\\n' ' '").out;
  };
  EXPECT_EQ(files(), "index-2.html index-3.html index.html names.js rows-1.js ");
  const std::string second = dir.read("o/index-2.html");
  const std::string holds[] = {
      "<title>Reviews, page 2 of 3</title>",
      "<link rel=\"canonical\" href=\"https://example.org/index-2.html\">",
      "data-files=\"1\" data-rows=\"3\"",
      "<a href=\"index.html\" rel=\"prev\">Previous</a> <a href=\"index.html\">1</a> "
      "<a aria-current=\"page\">2</a> <a href=\"index-3.html\">3</a> "
      "<a href=\"index-3.html\" rel=\"next\">Next</a>",
      ">Beta</a>",
  };
  for (const std::string& h : holds) EXPECT_NE(second.find(h), std::string::npos) << h;
  EXPECT_EQ(second.find(">Alpha</a>"), std::string::npos);
  const std::string rows = dir.read("o/rows-1.js");
  EXPECT_EQ(rows.substr(0, 13), "psriRows(1,[\n");
  EXPECT_NE(rows.find("\n[2,\"b.html\",\"Beta\",\"Critic\",\"8\",\"7.5\",\"9\",\"10\","
                      "\"6\",\"8.5\",\"b\"],\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("o/names.js"),
            "psriNames(2000, [1,2], \"Alpha Critic\\nBeta Critic\\nGamma Critic\");\n");
  EXPECT_NE(dir.read("o/sitemap.xml").find("https://example.org/index-3.html"), std::string::npos);
  ASSERT_EQ(runshell(dir, "rm -r c/c && " + site + "--index-rows 1").status, 0);
  EXPECT_EQ(files(), "index-2.html index.html names.js rows-1.js ");
  ASSERT_EQ(runshell(dir, site).status, 0);
  EXPECT_EQ(files(), "index.html ");
  const std::string index = dir.read("o/index.html");
  EXPECT_NE(index.find("<table id=\"reviews\" data-thumbnails=\"\">"), std::string::npos);
  EXPECT_EQ(index.find("<nav id=\"pages\""), std::string::npos);
  for (const char* n : {"0", "x", "100001"}) {
    const Result r = runshell(dir, site + "--index-rows " + n);
    EXPECT_EQ(r.status, 2) << n;
    EXPECT_NE(r.out.find("--index-rows takes a number from 1 to 100000"), std::string::npos)
        << r.out;
  }
}

}  // namespace
