// SPDX-License-Identifier: MIT
// Files on Windows: names outside ASCII, review.dat in any spelling, and
// outputs replaced whole, as cp would leave them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "files/files.hpp"
#include "platform/files.hpp"
#include "platform/widepath.hpp"

namespace psri {
namespace {

// A folder of its own under the system's temporary folder, named in
// letters outside ASCII, removed afterwards.
class WinFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = narrow(temp) + "psri-Magazíny-" + std::to_string(::GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(tool::fspath(dir_));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(tool::fspath(dir_), ec);
  }
  [[nodiscard]] std::string path(const std::string& name) const { return dir_ + "\\" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::string why;
    ASSERT_TRUE(tool::writefile(path(name), bytes, why)) << why;
  }
  [[nodiscard]] std::string read(const std::string& name) const {
    tool::Input in;
    std::string why;
    EXPECT_TRUE(tool::readinput(path(name), 1 << 20, true, in, why)) << why;
    return in.bytes;
  }
  [[nodiscard]] DWORD attributes(const std::string& name) const {
    std::wstring wide;
    EXPECT_TRUE(widen(path(name).c_str(), wide));
    return ::GetFileAttributesW(wide.c_str());
  }
  [[nodiscard]] int entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tool::fspath(dir_))) {
      ++n;
    }
    return n;
  }

  std::string dir_;
};

TEST_F(WinFiles, ReviewFileOpensByAnySpellingInAFolderNamedOutsideAscii) {
  write("Review.Dat", std::string("0908070605041507140311Critic\x13Game\x13text", 38));
  for (const char* name : {"review.dat", "REVIEW.DAT", "Review.Dat"}) {
    const std::int16_t h = dos::open(path(name).c_str(), dos::kReadOnly);
    ASSERT_GT(h, 0) << name;
    char bytes[4] = {};
    EXPECT_EQ(dos::read(h, bytes, 4), 4) << name;
    EXPECT_EQ(std::string(bytes, 4), "0908") << name;
    // Binary: the length is the bytes on disk, with no line ends turned.
    EXPECT_EQ(dos::filelength(h), 38) << name;
    dos::close(h);
  }
  EXPECT_EQ(dos::open(path("missing.dat").c_str(), dos::kReadOnly), -1);
  EXPECT_EQ(dos::open(dir_.c_str(), dos::kReadOnly), -1);  // a folder is no file
}

TEST_F(WinFiles, LineEndsAreBytesBothWays) {
  write("crlf.txt", "one\r\ntwo\n\x1a three");
  EXPECT_EQ(read("crlf.txt"), "one\r\ntwo\n\x1a three");
}

TEST_F(WinFiles, ReplacingKeepsTheAttributesAndLeavesNoTemporaryFile) {
  write("out.txt", "old");
  std::wstring wide;
  ASSERT_TRUE(widen(path("out.txt").c_str(), wide));
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  write("out.txt", "new content");
  EXPECT_EQ(read("out.txt"), "new content");
  EXPECT_TRUE(attributes("out.txt") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(entries(), 1);
}

// A scratch file gives back all that went in, over the size of its
// writes, and leaves nothing behind; the file beside it is untouched.
TEST_F(WinFiles, ScratchFileGivesBackWhatWentInAndGoes) {
  write("out.js", "published");
  std::string bytes, why;
  {
    tool::ScratchFile scratch;
    ASSERT_TRUE(scratch.open(path("out.js"), why)) << why;
    for (int i = 0; i < 30000; ++i) scratch.write(std::to_string(i) + " words\n");
    EXPECT_EQ(entries(), 2);
    ASSERT_TRUE(scratch.readall(bytes, why)) << why;
  }
  EXPECT_EQ(bytes.size(), 30000u * 7 + 10 * 1 + 90 * 2 + 900 * 3 + 9000 * 4 + 20000 * 5);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "29999 words\n");
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(read("out.js"), "published");
}

TEST_F(WinFiles, ReadOnlyIsRefusedUnlessForced) {
  write("ro.txt", "kept");
  std::wstring wide;
  ASSERT_TRUE(widen(path("ro.txt").c_str(), wide));
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string why;
  EXPECT_FALSE(tool::writefile(path("ro.txt"), "lost", why));
  EXPECT_EQ(why, "Permission denied (--force replaces it)");
  EXPECT_EQ(read("ro.txt"), "kept");
  tool::WriteOptions force;
  force.force = true;
  EXPECT_TRUE(tool::writefile(path("ro.txt"), "forced", why, force)) << why;
  EXPECT_EQ(read("ro.txt"), "forced");
  EXPECT_TRUE(attributes("ro.txt") & FILE_ATTRIBUTE_READONLY);
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(entries(), 1);
}

TEST_F(WinFiles, FailuresSayWhy) {
  std::string why;
  tool::Input in;
  EXPECT_FALSE(tool::readinput(path("none.txt"), 100, true, in, why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(tool::readinput(dir_, 100, true, in, why));
  EXPECT_EQ(why, "Is a directory");
  write("big.txt", std::string(101, 'x'));
  EXPECT_FALSE(tool::readinput(path("big.txt"), 100, true, in, why));
  EXPECT_EQ(why, "larger than the 0 MiB this input may have");
  EXPECT_FALSE(tool::writefile(path("no\\such\\folder.txt"), "x", why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(tool::writefile(dir_, "x", why));
  EXPECT_EQ(why, "Is a directory");
}

// Paths the usual handling would change go to the system in the long
// form (\\?\ first), "." and ".." resolved by name; the rest (devices
// among them) as they are.
TEST(WinPaths, OnlyPathsTheSystemWouldChangeAreExtended) {
  const std::wstring deep = L"C:\\" + std::wstring(300, L'a');
  const struct {
    std::wstring path, want;
  } cases[] = {
      {L"shelf/plain/REVIEW.DAT", L"shelf/plain/REVIEW.DAT"},
      {L"NUL", L"NUL"},
      {L"C:\\mags\\notes.\\REVIEW.DAT", L"\\\\?\\C:\\mags\\notes.\\REVIEW.DAT"},
      {L"C:/mags/./x/../old /r", L"\\\\?\\C:\\mags\\old \\r"},
      {L"\\\\server\\share\\..\\..\\a.", L"\\\\?\\UNC\\server\\share\\a."},
      {L"\\\\?\\C:\\as it is.", L"\\\\?\\C:\\as it is."},
      {deep, L"\\\\?\\" + deep},
  };
  for (const auto& c : cases) EXPECT_EQ(systempath(c.path), c.want) << narrow(c.path.c_str());
  // Relative to the current folder.
  const std::wstring here = systempath(L"notes.");
  EXPECT_EQ(here.rfind(L"\\\\?\\", 0), 0u) << narrow(here.c_str());
  EXPECT_EQ(here.substr(here.size() - 7), L"\\notes.");
}

}  // namespace
}  // namespace psri
