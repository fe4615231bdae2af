// SPDX-License-Identifier: MIT
// psri-tool's pack, unpack and check, on files and sources in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "files/files.hpp"
#include "files/filewatch.hpp"
#include "reviewfile/check.hpp"
#include "reviewfile/json.hpp"
#include "reviewfile/newsource.hpp"
#include "reviewfile/reviewfile.hpp"
#include "reviewfile/reviewsource.hpp"
#include "reviewfile/text.hpp"

namespace psri::tool {
namespace {

const std::string kHeader =
    "087.50910 68.5"
    "1507140310"
    "Demo Critic\x13"
    "Sample Quest\x13";

std::string rows(int count, int width) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(static_cast<std::size_t>(width), 'a' + i % 26) + "\r\n";
  return text;
}

// Files that check finds clean: unpack, then pack, gives each back byte for
// byte.
TEST(Tool, CleanFilesRoundTrip) {
  const std::string files[] = {
      kHeader + "Hello\r\nWorld\r\n",
      kHeader,           // no text
      kHeader + "\r\n",  // one empty line
      kHeader + "no line end at the end",
      kHeader + "\x01\x02\x0a\x7f\x80\xb3\xe0\xfd\xfe\xff and \xad\r\n",  // pictures, LF alone,
                                                                          // high bytes
      "0800091000"
      "00"
      "1430071410"
      " Spaced \x13"
      "\"Quoted\"\x13"
      "text\r\n",
      kHeader + rows(104, 75),              // as much text as fits
      kHeader + rows(3, 76) + rows(2, 90),  // rows that fill or overflow a row
  };
  for (const std::string& file : files) {
    const CheckReport report = check(file);
    ASSERT_TRUE(report.warnings.empty()) << report.listing << report.warnings[0];
    std::vector<std::string> notes;
    const std::string source = unpack(file, notes);
    EXPECT_TRUE(notes.empty()) << source;
    std::string again;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(pack(source, {}, again, diagnostics)) << source << diagnostics[0].message;
    EXPECT_EQ(again, file) << source;
  }
}

TEST(Tool, FieldsThatAreNotCanonicalAreQuoted) {
  const std::string file = std::string(" 88 .5 79.9-0") + " 9079 3010" + "\x13\x13";
  std::vector<std::string> notes;
  const std::string source = unpack(file, notes);
  EXPECT_NE(source.find("graphics: \" 8\"\n"), std::string::npos) << source;
  EXPECT_NE(source.find("music: \"8 \"\n"), std::string::npos) << source;
  EXPECT_NE(source.find("playability: \".5\"\n"), std::string::npos) << source;
  EXPECT_NE(source.find("capitals: \" 9\"\n"), std::string::npos) << source;
  EXPECT_NE(source.find("digits: \"9 \"\n"), std::string::npos) << source;
  EXPECT_NE(source.find("other: yellow on blue\n"), std::string::npos) << source;
}

struct PackError {
  const char* name;
  std::string line;  // replaces the header line with the same key, or is added to the text
  int lineno;
  int column;
  std::string words;  // how the message starts
};

std::string source(const std::string& replace, bool intext) {
  std::string s =
      "graphics: 8\nmusic: 7.5\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 8.5\n"
      "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: lightgreen\n"
      "reviewer: Demo Critic\ngame: Sample Quest\n\nThe text.\n";
  if (intext) return s + replace + "\n";
  const std::string key = replace.substr(0, replace.find(':') + 1);
  const std::size_t at = s.find("\n" + key);
  const std::size_t start = at == std::string::npos ? 0 : at + 1;
  const std::size_t end = s.find('\n', start);
  return s.substr(0, start) + replace + s.substr(end);
}

// Each error names its mistake first, quoted, so that the first columns a
// short line shows say what is wrong; the explanation comes after it.
TEST(Tool, PackErrorsNameLineAndColumn) {
  const PackError cases[] = {
      {"rating_over_10", "graphics: 10.5", 1, 11, "rating '10.5' is over 10; "},
      {"rating_negative", "graphics: -1", 1, 11, "rating '-1' is not a number; "},
      {"two_decimals", "music: 7.55", 2, 8, "rating '7.55' has two decimals; "},
      {"colour_over_99", "capitals: white on brown", 7, 11,
       "colour 'white on brown' is 111, over 99; "},
      {"colour_unknown", "capitals: pink", 7, 11, "unknown colour 'pink'; "},
      {"background_unknown", "capitals: red on blu", 7, 11, "unknown colour 'blu'; "},
      {"bright_background", "capitals: red on yellow", 7, 11,
       "background 'yellow' is a bright colour; "},
      {"name_too_long", "game: " + std::string(30, 'g'), 13, 36,
       "name '" + std::string(30, 'g') + "' has 30 bytes; "},
      {"name_control",
       "reviewer: a\xe2\x99\xaa"
       "b",
       12, 12, "'\xe2\x99\xaa' is the control byte 13"},
      {"not_cp437", "x \xe2\x82\xac", 16, 3, "'\xe2\x82\xac' (U+20AC) is not in code page 437"},
      {"tab_in_text", "a\tb", 16, 2, "a tab"},
      {"note_is_a_line_break", "\xe2\x99\xaa", 16, 1, "'\xe2\x99\xaa' is byte 13"},
      {"unknown_key", "colour: 7", 1, 1, "unknown key 'colour'"},
      {"no_colon", "graphics 7", 1, 1, "'graphics 7' has no ':'; "},
  };
  for (const PackError& c : cases) {
    const bool intext = c.lineno == 16;
    const bool first = c.name == std::string("unknown_key") || c.name == std::string("no_colon");
    const std::string src = first ? c.line + "\n" + source("", true) : source(c.line, intext);
    std::string file = "untouched";
    std::vector<Diagnostic> d;
    EXPECT_FALSE(pack(src, {}, file, d)) << c.name;
    EXPECT_EQ(file, "untouched") << c.name;
    ASSERT_FALSE(d.empty()) << c.name;
    EXPECT_TRUE(d[0].error) << c.name;
    EXPECT_EQ(d[0].line, c.lineno) << c.name << ": " << d[0].message;
    EXPECT_EQ(d[0].column, c.column) << c.name << ": " << d[0].message;
    EXPECT_EQ(d[0].message.rfind(c.words, 0), 0u) << c.name << ": " << d[0].message;
  }
}

// A file whose text is longer than the viewer holds unpacks to a source
// that pack refuses: unpack and check say so.
TEST(Tool, OverCapacityIsNotedByUnpackAndCheck) {
  std::string file = "0807050403021507140310Critic\x13Game\x13";
  for (int r = 0; r < 120; ++r) file += "row " + std::to_string(r) + "\r\n";
  std::vector<std::string> notes;
  (void)unpack(file, notes);
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.back().find("pack will refuse this source"), std::string::npos) << notes.back();
  const CheckReport r = check(file);
  bool noted = false;
  for (const std::string& w : r.warnings)
    noted = noted || w.find("won't pack") != std::string::npos;
  EXPECT_TRUE(noted);
}

TEST(Tool, PackTextOverCapacityIsAnError) {
  std::string src = source("", true);
  for (int i = 0; i < 120; ++i) src += std::string(60, 'x') + "\n";
  std::string file;
  std::vector<Diagnostic> d;
  EXPECT_FALSE(pack(src, {}, file, d));
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d.back().message.find("longer than the viewer holds"), std::string::npos);
  EXPECT_GT(d.back().line, 100);
}

TEST(Tool, LongLinesWarnOrWrap) {
  const std::string words = "lorem ipsum dolor sit amet ";
  std::string line;
  while (line.size() < 100) line += words;
  line.pop_back();
  std::string file;
  std::vector<Diagnostic> d;
  ASSERT_TRUE(pack(source(line, true), {}, file, d));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FALSE(d[0].error);
  EXPECT_EQ(d[0].line, 16);

  d.clear();
  PackOptions wrap;
  wrap.wrap = true;
  ASSERT_TRUE(pack(source(line, true), wrap, file, d));
  EXPECT_TRUE(d.empty());
  // Every line of the text now fits 75 columns and breaks between words.
  const std::string text = file.substr(file.find("The text.\r\n") + 11);
  std::size_t start = 0;
  int pieces = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string piece = text.substr(start, end - start);
    EXPECT_LE(piece.size(), 75u) << piece;
    EXPECT_NE(piece.back(), ' ') << piece;
    start = end + 2;
    ++pieces;
  }
  EXPECT_EQ(pieces, 2);
}

TEST(Tool, CheckWarnings) {
  struct Case {
    const char* name;
    std::string file;
    const char* words;
  };
  const Case cases[] = {
      {"rating_not_a_number",
       "??7.50910 68.5"
       "1507140310"
       "a\x13"
       "b\x13",
       "not a number"},
      {"rating_out_of_range",
       "997.50910 68.5"
       "1507140310"
       "a\x13"
       "b\x13",
       "outside 0-10"},
      {"colour_not_a_number",
       "087.50910 68.5"
       "xx07140310"
       "a\x13"
       "b\x13",
       "not a number"},
      {"black_on_black",
       "087.50910 68.5"
       "1507140010"
       "a\x13"
       "b\x13",
       "can't be seen"},
      {"same_fg_and_bg",
       "087.50910 68.5"
       "1507143410"
       "a\x13"
       "b\x13",
       "can't be seen"},
      {"name_too_long",
       "087.50910 68.5"
       "1507140310" +
           std::string(30, 'a') +
           "\x13"
           "b\x13",
       "keeps the first 29"},
      {"name_control",
       "087.50910 68.5"
       "1507140310"
       "a\x07"
       "b\x13"
       "b\x13",
       "control byte 7"},
      {"truncated",
       "087.50910 68.5"
       "1507140310"
       "ab",
       "ends inside the header"},
      {"cut_at_capacity", kHeader + rows(200, 60), "is cut here"},
      {"cr_without_lf", kHeader + "ab\rcd\r\n", "not a line feed"},
      {"cr_at_the_end", kHeader + "ab\r", "without its line feed"},
  };
  for (const Case& c : cases) {
    const CheckReport report = check(c.file);
    ASSERT_EQ(report.warnings.size(), 1u)
        << c.name << ": " << report.listing << (report.warnings.empty() ? "" : report.warnings[1]);
    EXPECT_NE(report.warnings[0].find(c.words), std::string::npos)
        << c.name << ": " << report.warnings[0];
  }
  const CheckReport clean = check(kHeader + "Hi\r\n");
  EXPECT_TRUE(clean.warnings.empty());
  EXPECT_NE(clean.listing.find("     2  37 2E 35"), std::string::npos) << clean.listing;
  EXPECT_NE(clean.listing.find("1 rows of the 105"), std::string::npos) << clean.listing;
}

}  // namespace
}  // namespace psri::tool

namespace psri::tool {
namespace {

// check --json's documents are written by hand: each must be exactly what
// nlohmann::json writes for what it reads of it (members in order, escapes,
// replaced bytes, number forms), with the characters a terminal acts on
// past ASCII's controls escaped too.
TEST(Tool, CheckJsonIsWhatNlohmannWrites) {
  struct Case {
    std::string name, file;
  };
  const Case cases[] = {
      {"plain.dat", "087.50910 68.51507140310Critic\x13Game\x13Some text.\r\n"},
      {"odd\xff\x01\"\\name.dat",
       "\x01"
       "9-1.5 .5e9 11507140310Cr\"it\\ic\x07\xff\x13G\xc3\xa9me\x1b[2J\x13t\rx\r"},
      {"cut.dat", "08"},
      {"empty.dat", ""},
      {"csi\xc2\x9b"
       "2J del\x7f nel\xc2\x85 ls\xe2\x80\xa8 rlo\xe2\x80\xae.dat",
       "0807060504031507140310\xe2\x81\xa6"
       "a\x13"
       "b\xd8\x9c\x13"},
      {"capacity.dat",
       "0807060504031507140310a\x13"
       "b\x13" +
           std::string(9000, 'x')},
  };
  for (const Case& c : cases) {
    const std::string out =
        check(*loadreviewfile(c.file, static_cast<std::int64_t>(c.file.size())), c.name).json;
    const auto parsed = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << c.name << ": " << out;
    EXPECT_EQ(
        escapedcontrols(parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)), out)
        << c.name;
    EXPECT_EQ(parsed["fields"].size(), 13u) << c.name;
    for (const char* control : {"\x7f", "\xc2\x9b", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xae",
                                "\xe2\x81\xa6", "\xd8\x9c"}) {
      EXPECT_EQ(out.find(control), std::string::npos) << c.name << ": " << out;
    }
  }
}

TEST(ToolFiles, InterruptedWriteLeavesNoTemporaryFile) {
  char pattern[] = "/tmp/psri-write-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string out = dir + "/OUT.DAT";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGTRAP, SIGSYS, SIGIO, SIGPWR, SIGRTMIN + 3}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cleanuponsignals();
      std::string why;
      const std::string big(std::size_t{1} << 28, 'x');  // long enough to be caught writing
      _exit(writefile(out, big, why) ? 0 : 1);
    }
    // Wait for the temporary file to appear, then interrupt the write.
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        seen = seen || entry.path().filename().string().rfind("OUT.DAT.", 0) == 0;
      }
      if (!seen) usleep(1000);
    }
    ASSERT_TRUE(seen) << sig;
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << sig;
  }
  std::filesystem::remove_all(dir);
}

// Past the file size limit the write fails with its error, and neither the
// temporary file nor a part of the output is left.
TEST(ToolFiles, FileSizeLimitIsAnErrorWithNoTemporaryFile) {
  char pattern[] = "/tmp/psri-write-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cleanuponsignals();
    const struct rlimit limit { 4096, 4096 };
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool ok = writefile(dir + "/OUT.DAT", std::string(100000, 'x'), why);
    _exit(!ok && why == std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// A name expected to be new is made in one step without a look first; what
// is at the name when it is not new gets what the usual way gives it.
TEST(ToolFiles, ExpectingANewNameChangesNoOutcome) {
  const struct {
    const char* name;
    const char* setup;  // in the folder, before OUT is written
  } cases[] = {
      {"absent", ""},
      {"file_of_mode_600", "echo old > OUT && chmod 600 OUT &&"},
      {"dangling_link", "ln -s made OUT &&"},
      {"link_to_a_file", "echo old > made && chmod 640 made && ln -s made OUT &&"},
      {"hard_link", "echo old > OUT && ln OUT other &&"},
  };
  const mode_t mask = umask(002);
  for (const auto& c : cases) {
    // What the folder holds afterwards: each name, its kind, mode and bytes.
    std::string after[2];
    for (const bool expectnew : {false, true}) {
      char pattern[] = "/tmp/psri-write-XXXXXX";
      const std::string dir = mkdtemp(pattern);
      ASSERT_EQ(std::system(("cd " + dir + " && " + c.setup + " : ").c_str()), 0) << c.name;
      WriteOptions options;
      options.expectnew = expectnew;
      std::string why;
      EXPECT_TRUE(writefile(dir + "/OUT", "new\n", why, options)) << c.name << ": " << why;
      for (const std::string name : {"OUT", "made", "other"}) {
        struct stat st {};
        if (lstat((dir + "/" + name).c_str(), &st) != 0) continue;
        std::string bytes;
        if (FILE* f =
                S_ISREG(st.st_mode) ? std::fopen((dir + "/" + name).c_str(), "rb") : nullptr) {
          for (int ch; (ch = std::fgetc(f)) != EOF;) bytes += static_cast<char>(ch);
          std::fclose(f);
        }
        after[expectnew] += name + " " + std::to_string(st.st_mode) + " " + bytes;
      }
      std::filesystem::remove_all(dir);
    }
    EXPECT_EQ(after[true], after[false]) << c.name;
    EXPECT_NE(after[true].find("new"), std::string::npos) << c.name;
  }
  umask(mask);
}

// A name as long as a name may be still gets a temporary file beside it.
TEST(ToolFiles, LongestNameIsWritten) {
  char pattern[] = "/tmp/psri-write-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string out = dir + "/" + std::string(250, 'n') + ".dat";
  std::string why;
  EXPECT_TRUE(writefile(out, "bytes", why)) << why;
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove_all(dir);
}

// Reads stop at the bound: a huge sparse file is read no further than it,
// with its true size told, and a stream that goes on past it is an error.
TEST(ToolFiles, ReadsStopAtTheBound) {
  char pattern[] = "/tmp/psri-read-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string huge = dir + "/huge";
  ASSERT_EQ(truncate(huge.c_str(), 0), -1);  // not there yet
  {
    FILE* f = std::fopen(huge.c_str(), "w");
    std::fclose(f);
  }
  ASSERT_EQ(truncate(huge.c_str(), std::int64_t{64} << 30), 0);
  Input in;
  std::string why;
  ASSERT_TRUE(readinput(huge, kMaxReviewBytes, false, in, why)) << why;
  EXPECT_EQ(in.bytes.size(), kMaxReviewBytes);
  EXPECT_EQ(in.size, std::int64_t{64} << 30);
  std::filesystem::remove_all(dir);

  for (const bool whole : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int zero = open("/dev/zero", O_RDONLY);
      dup2(zero, STDIN_FILENO);
      Input streamed;
      std::string reason;
      const bool ok = readinput("-", kMaxReviewBytes, whole, streamed, reason);
      _exit(!ok && reason.find("MiB") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << whole;
  }
}

}  // namespace
}  // namespace psri::tool

namespace psri::tool {
namespace {

// What view's watch makes of each notification, handed to it as the
// folder's notifications would: also those that no test can make the file
// system give on demand (a lost queue), or that root never needs (a mode
// made readable again).
TEST(FileWatch, EventsThatConcernTheFile) {
  char pattern[] = "/tmp/psri-watch-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::FILE* f = std::fopen((dir + "/r.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    const char* what;
    std::uint32_t mask;
    const char* name;
    bool now;    // a change at once
    bool quiet;  // a change once the writes have been quiet a while
  };
  const Case cases[] = {
      {"a change of mode", IN_ATTRIB, "r.txt", true, false},
      {"a save", IN_CLOSE_WRITE, "r.txt", true, false},
      {"a save by rename", IN_MOVED_TO, "r.txt", true, false},
      {"a removal", IN_DELETE, "r.txt", true, false},
      {"another file's save", IN_CLOSE_WRITE, "other.txt", false, false},
      {"a write going on", IN_MODIFY, "r.txt", false, true},
      {"events lost", IN_Q_OVERFLOW, "", true, true},
  };
  // From the file's own folder, so that the path's way is one name in one
  // folder: a new notification instance numbers that first watch 1.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const Case& c : cases) {
    FileWatch watch;
    watch.follow("r.txt");
    alignas(inotify_event) char events[sizeof(inotify_event) + 16] = {};
    inotify_event e{};
    e.wd = c.mask == IN_Q_OVERFLOW ? -1 : 1;
    e.mask = c.mask;
    e.len = c.name[0] ? 16 : 0;
    std::memcpy(events, &e, sizeof e);
    std::strncpy(events + sizeof e, c.name, 15);
    EXPECT_EQ(watch.takeevents(events, sizeof e + e.len), c.now) << c.what;
    if (c.mask != IN_Q_OVERFLOW) {
      EXPECT_NE(FileWatch::kWatchedEvents & c.mask, 0u) << c.what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FileWatch::kQuietMs + 20));
    EXPECT_EQ(watch.changed(), c.quiet) << c.what << ", once quiet";
  }
  ASSERT_EQ(chdir(here), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace psri::tool

namespace psri::tool {
namespace {

// What a terminal would act on is written out; other text stays.
TEST(Text, PrintableWritesOutWhatATerminalActsOn) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"\x1b[31mred", "\\x1b[31mred"},
      {"a\xc2\x85"
       "b",
       "aU+0085b"},  // NEL, a C1 control
      {"a\xe2\x80\xa8"
       "b",
       "aU+2028b"},  // line separator
      {"a\xe2\x80\xa9"
       "b",
       "aU+2029b"},  // paragraph separator
      {"a\xe2\x80\xae"
       "b",
       "aU+202Eb"},  // right-to-left override
      {"caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},
      {"\xff", "\\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace psri::tool

namespace psri::tool {
namespace {

// new's source packs as it is, with no warning, and explains every key.
TEST(Tool, NewSourcePacksWithNoWarning) {
  for (const char* game : {"", "Sample Quest"}) {
    const std::string source = newsource(game);
    std::string file;
    std::vector<Diagnostic> d;
    EXPECT_TRUE(pack(source, {}, file, d)) << game;
    EXPECT_TRUE(d.empty()) << game << ": " << (d.empty() ? "" : d[0].message);
    for (const SourceKey& k : kSourceKeys) {
      const std::size_t at = source.find("\n" + std::string(k.key) + ": ");
      ASSERT_NE(at, std::string::npos) << k.key;
      const std::size_t previous = source.rfind('\n', at - 1);
      EXPECT_EQ(source[previous + 1], '#') << k.key << " has no comment before it";
    }
  }
  EXPECT_NE(newsource("Sample Quest").find("game: Sample Quest\n"), std::string::npos);
}

// What a word processor types becomes the nearest CP437 spelling with
// --translit, each in a note; without it, the error names the option.
TEST(Tool, TranslitWritesTheNearestSpelling) {
  const std::string head =
      "graphics: 8\nmusic: 7\nplayability: 9\nscrolling: 6\nsound: 5\noverall: 8\n"
      "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: yellow\n"
      "reviewer: Critic\ngame: Typed\n\n";
  const struct {
    std::string typed, written;
  } cases[] = {
      {"\xe2\x80\x9cHi\xe2\x80\x9d", "\"Hi\""},
      {"it\xe2\x80\x99s", "it's"},
      {"a \xe2\x80\x94 b \xe2\x80\x93 c", "a - b - c"},
      {"wait\xe2\x80\xa6", "wait..."},
      {"\xc2\xa9 1994", "(c) 1994"},
      {"no\xc2\xa0"
       "break",
       "no break"},
  };
  for (const auto& c : cases) {
    std::string file;
    std::vector<Diagnostic> d;
    PackOptions options;
    options.translit = true;
    ASSERT_TRUE(pack(head + c.typed + "\n", options, file, d)) << c.written;
    EXPECT_NE(file.find(c.written + "\r\n"), std::string::npos) << c.written;
    ASSERT_FALSE(d.empty()) << c.written;
    EXPECT_TRUE(d[0].note) << c.written;
    std::vector<Diagnostic> without;
    if (c.typed.find("\xc2\xa0") == std::string::npos) {
      EXPECT_FALSE(pack(head + c.typed + "\n", {}, file, without)) << c.written;
      EXPECT_NE(without[0].message.find("--translit writes"), std::string::npos) << c.written;
    }
  }
}

}  // namespace
}  // namespace psri::tool
