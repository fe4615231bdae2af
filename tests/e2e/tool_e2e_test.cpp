// SPDX-License-Identifier: MIT
// psri-tool as a user runs it: exit statuses, messages, and output files
// that are written whole or left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ptyrun.hpp"

namespace {

using psri::test::TempDir;

const std::string kTool = PSRI_TOOL;
const std::string kExamples = PSRI_EXAMPLES;

struct Result {
  int status;
  std::string out;
};

// Runs a shell command line in dir; standard error joins standard output.
Result run(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path() + "' && " + command + " 2>&1";
  FILE* p = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

const std::string kGood =
    "graphics: 8\nmusic: 7.5\nplayability: 9\nscrolling: 10\nsound: 6\noverall: 8.5\n"
    "capitals: white\nlowercase: lightgrey\ndigits: yellow\nother: cyan\nmeter: lightgreen\n"
    "reviewer: Demo Critic\ngame: Sample Quest\n\nHello.\n";

TEST(ToolE2E, PackWritesAndFailedPackLeavesTheOutputAlone) {
  TempDir dir;
  dir.write("good.txt", kGood);
  Result r = run(dir, kTool + " pack good.txt -o REVIEW.DAT");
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
    r = run(dir, kTool + " pack bad.txt -o REVIEW.DAT");
    EXPECT_EQ(r.status, 1) << line << r.out;
    EXPECT_NE(r.out.find("bad.txt:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": error: "), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("REVIEW.DAT"), written) << line;
  }
  // No temporary file is left behind.
  r = run(dir, "LC_ALL=C ls");
  EXPECT_EQ(r.out, "REVIEW.DAT\nbad.txt\ngood.txt\n");
}

TEST(ToolE2E, UnreadableInputAndUnwritableOutput) {
  TempDir dir;
  dir.write("good.txt", kGood);
  EXPECT_EQ(run(dir, kTool + " pack missing.txt -o R.DAT").status, 2);
  EXPECT_EQ(run(dir, kTool + " pack good.txt -o no/such/dir/R.DAT").status, 2);
  EXPECT_EQ(run(dir, kTool + " check missing.dat").status, 2);
  EXPECT_EQ(run(dir, "mkdir d && " + kTool + " check d").status, 2);
  EXPECT_EQ(run(dir, kTool + " unpack missing.dat").status, 2);
  EXPECT_EQ(run(dir, kTool + " frobnicate").status, 2);
  EXPECT_EQ(run(dir, kTool).status, 2);
}

TEST(ToolE2E, CheckStatusAndUnpackRoundTrip) {
  TempDir dir;
  const std::string sample = kExamples + "/REVIEW.DAT";
  Result r = run(dir, kTool + " check '" + sample + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Sample Quest"), std::string::npos);

  dir.write("odd.dat",
            "??7.50910 68.5"
            "1507140310"
            "a\x13"
            "b\x13"
            "x\ry\r\n");
  r = run(dir, kTool + " check odd.dat");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("warning: offset 0:"), std::string::npos) << r.out;

  r = run(dir, kTool + " unpack '" + sample + "' -o src.txt && " + kTool +
                   " pack src.txt -o again.dat && cmp again.dat '" + sample + "'");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ToolE2E, HelpForEachCommand) {
  TempDir dir;
  for (const char* command : {"--help", "pack --help", "check --help", "unpack --help"}) {
    const Result r = run(dir, kTool + " " + command);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("usage: psri-tool"), std::string::npos) << command;
  }
}

}  // namespace
