// SPDX-License-Identifier: MIT
// File access: the case rule for the review's name, what counts as a failed
// open, and the byte-wise reads, seeks and lengths.
#include "platform/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace psri {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/psri-files-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // The content of the file that open(name) finds, or "" when it fails.
  std::string openedcontent(const std::string& name) const {
    const std::int16_t h = dos::open(path(name).c_str(), dos::kReadOnly);
    if (h < 1) return "";
    char buffer[64] = {};
    const int n = dos::read(h, buffer, sizeof buffer);
    dos::close(h);
    return std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
  }

  std::string dir_;
};

TEST_F(FilesTest, NameIsFoundInAnyCaseInItsOrder) {
  struct Case {
    std::vector<std::string> present;  // each file holds its own name
    std::string found;
  };
  const Case cases[] = {
      {{"review.dat"}, "review.dat"},
      {{"REVIEW.DAT"}, "REVIEW.DAT"},
      {{"Review.Dat"}, "Review.Dat"},
      {{"review.dat", "REVIEW.DAT", "Review.dat"}, "review.dat"},
      {{"REVIEW.DAT", "Review.dat"}, "REVIEW.DAT"},
      {{"reView.dat", "Review.dat"}, "Review.dat"},  // the first in byte order
      {{"review.txt"}, ""},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    for (const std::string& name : c.present) write(name, name);
    EXPECT_EQ(openedcontent("review.dat"), c.found) << c.found;
  }
}

TEST_F(FilesTest, AnythingButARegularFileIsAFailedOpen) {
  fs::create_directory(path("review.dat"));
  EXPECT_EQ(dos::open(path("review.dat").c_str(), dos::kReadOnly), -1);
  fs::remove(path("review.dat"));

  // A FIFO without a writer would block a plain open.
  ASSERT_EQ(mkfifo(path("REVIEW.DAT").c_str(), 0600), 0);
  EXPECT_EQ(dos::open(path("review.dat").c_str(), dos::kReadOnly), -1);
  fs::remove(path("REVIEW.DAT"));

  EXPECT_EQ(dos::open("/dev/null", dos::kReadOnly), -1);
  EXPECT_EQ(dos::open(path("missing").c_str(), dos::kReadOnly), -1);

  // A link to a regular file is that file.
  write("target", "abc");
  fs::create_symlink(path("target"), path("review.dat"));
  EXPECT_EQ(openedcontent("review.dat"), "abc");
}

TEST_F(FilesTest, ReadsSeeksAndLengths) {
  std::string bytes(10000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write("data", bytes);
  const std::int16_t h = dos::open(path("data").c_str(), dos::kReadOnly);
  ASSERT_GE(h, 1);
  EXPECT_EQ(dos::filelength(h), 10000);

  // Byte by byte across the internal buffer's boundaries, with a skip.
  std::int32_t expected = 0;
  for (int i = 0; i < 3000; ++i) {
    unsigned char b = 0;
    ASSERT_EQ(dos::read(h, &b, 1), 1);
    ASSERT_EQ(b, static_cast<unsigned char>(bytes[static_cast<std::size_t>(expected)]));
    ++expected;
    if (i % 3 == 0) {
      dos::lseek(h, 1, SEEK_CUR);
      ++expected;
    }
    ASSERT_EQ(dos::tell(h), expected);
  }
  EXPECT_EQ(dos::filelength(h), 10000);
  EXPECT_EQ(dos::tell(h), expected);

  // Past the end: reads give nothing and leave the destination alone.
  EXPECT_EQ(dos::lseek(h, 10005, SEEK_SET), 10005);
  char keep[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(dos::read(h, keep, 4), 0);
  EXPECT_EQ(std::string(keep, 4), "keep");
  EXPECT_EQ(dos::tell(h), 10005);

  // A short read at the end.
  dos::lseek(h, 9998, SEEK_SET);
  EXPECT_EQ(dos::read(h, keep, 4), 2);
  EXPECT_EQ(keep[0], bytes[9998]);
  EXPECT_EQ(keep[2], 'e');
  dos::close(h);
}

// readuntil finds its byte across buffers and holes, keeps only what fits,
// and reads a file without it to its end, in memory as on disk.
TEST_F(FilesTest, ReadUntilAByte) {
  struct Case {
    const char* name;
    std::string prefix;   // written first
    long hole;            // then a hole of this many bytes (0: none)
    std::string suffix;   // written after the hole
    std::int64_t before;  // bytes before the stop byte
    bool found;
    std::string kept;  // the first 4 bytes copied
  };
  const Case cases[] = {
      {"at_once", "\x13rest", 0, "", 0, true, ""},
      {"short", "ab\x13rest", 0, "", 2, true, "ab"},
      {"past_the_buffer", std::string(200000, 'x') + "\x13", 0, "", 200000, true, "xxxx"},
      {"after_a_hole", "ab", 5 << 20, "cd\x13", 2 + (5 << 20) + 2, true, std::string("ab\0\0", 4)},
      {"hole_to_the_end", "ab", 5 << 20, "", 2 + (5 << 20), false, std::string("ab\0\0", 4)},
      {"no_stop", "abcdef", 0, "", 6, false, "abcd"},
  };
  for (const Case& c : cases) {
    write("f", c.prefix);
    if (c.hole > 0 || !c.suffix.empty()) {
      const std::string file = path("f");
      ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(c.prefix.size()) + c.hole), 0);
      std::ofstream(file, std::ios::binary | std::ios::app) << c.suffix;
    }
    const std::int16_t h = dos::open(path("f").c_str(), dos::kReadOnly);
    ASSERT_GE(h, 1) << c.name;
    char kept[5] = {};
    bool found = false;
    EXPECT_EQ(dos::readuntil(h, 0x13, kept, 4, found), c.before) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(std::string(kept, c.kept.size()), c.kept) << c.name;
    EXPECT_EQ(std::string(kept + c.kept.size()), "") << c.name;
    char next = 0;
    if (c.found && c.suffix.empty() && c.prefix.find("rest") != std::string::npos) {
      ASSERT_EQ(dos::read(h, &next, 1), 1) << c.name;
      EXPECT_EQ(next, 'r') << c.name;
    }
    dos::close(h);
    if (c.hole == 0) {
      const std::string all = c.prefix + c.suffix;
      const std::int16_t m = dos::openmemory(all);
      char mkept[5] = {};
      EXPECT_EQ(dos::readuntil(m, 0x13, mkept, 4, found), c.before) << c.name << " in memory";
      EXPECT_EQ(found, c.found) << c.name << " in memory";
      dos::close(m);
    }
  }
}

TEST(Files, MemoryViewBehavesAsAFile) {
  const std::uint8_t bytes[] = {1, 2, 3};
  const std::int16_t h = dos::openmemory(bytes);
  ASSERT_GE(h, 1);
  std::uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(dos::filelength(h), 3);
  EXPECT_EQ(dos::read(h, out, 2), 2);
  dos::lseek(h, 1, SEEK_CUR);
  EXPECT_EQ(dos::read(h, out + 2, 2), 0);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(dos::tell(h), 3);
  dos::close(h);
  EXPECT_EQ(dos::read(h, out, 1), -1);
}

}  // namespace
}  // namespace psri
