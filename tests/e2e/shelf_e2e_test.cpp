// SPDX-License-Identifier: MIT
// Reviews inside archives and disk images, made by the real tools: every
// command finds each of them byte for byte as the same file on disk, and a
// shelf made to hurt is reported item by item while the walk goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ptyrun.hpp"

namespace {

using psri::test::PtyOptions;
using psri::test::PtyRun;
using psri::test::TempDir;

const std::string kTool = PSRI_TOOL;
const std::string kMakeShelf = PSRI_MAKE_SHELF;

using Result = psri::test::ShellResult;

using psri::test::runshell;
const auto& quoted = psri::test::shellquoted;

// The shelves, made once for all the tests here.
class Shelf : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const Result r = runshell(dir_->path(), kMakeShelf + " " + kTool + " .");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static Result tool(const std::string& args) { return runshell(dir_->path(), kTool + " " + args); }
  static std::string path() { return dir_->path(); }

  static TempDir* dir_;
};
TempDir* Shelf::dir_ = nullptr;

// Each review of the shelf, and the file on disk it is a copy of.
const std::map<std::string, std::string> kShelf = {
    {"shelf/issue05.img/GAMES/REVIEW.DAT", "Alpha"},
    {"shelf/issue05.img/Výběr 94/review.dat", "Beta"},
    // One partition: its files at the image's top; two: a folder each.
    {"shelf/harddisk.img/REVIEWS/REVIEW.DAT", "Gamma"},
    {"shelf/twodisk.img/partition1/REVIEW.DAT", "Alpha"},
    {"shelf/twodisk.img/partition2/REVIEW.DAT", "Beta"},
    {"shelf/pair.zip/disk1.img/GAMES/REVIEW.DAT", "Alpha"},
    {"shelf/pair.zip/disk1.img/Výběr 94/review.dat", "Gamma"},
    {"shelf/pair.zip/disk2.img/GAMES/REVIEW.DAT", "Beta"},
    {"shelf/pair.zip/disk2.img/Výběr 94/review.dat", "Alpha"},
    {"shelf/set.7z/set/MAG1/REVIEW.DAT", "Alpha"},
    {"shelf/set.7z/set/MAG2/review.dat", "Gamma"},
    {"shelf/set.tar.gz/set/MAG1/REVIEW.DAT", "Alpha"},
    {"shelf/set.tar.gz/set/MAG2/review.dat", "Gamma"},
    {"shelf/cd.iso/MAG1/REVIEW.DAT", "Alpha"},
    {"shelf/cd.iso/MAG2/review.dat", "Gamma"},
    {"shelf/utf.7z/Spiele/Über/REVIEW.DAT", "Alpha"},
    {"shelf/utf-info.zip/Spiele/Über/REVIEW.DAT", "Alpha"},
    {"shelf/utf-py.zip/Spiele/Über/REVIEW.DAT", "Beta"},
    // Four MBR entries that name one volume: one volume, read once.
    {"shelf/quad.img/REVIEWS/REVIEW.DAT", "Gamma"},
};

TEST_F(Shelf, EveryCommandFindsEveryReviewAsTheFileOnDisk) {
  Result r = tool("check --json shelf");
  ASSERT_EQ(r.status, 0) << r.out;
  std::set<std::string> found;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    found.insert(nlohmann::json::parse(r.out.substr(at, end - at)).at("file").get<std::string>());
    at = end + 1;
  }
  std::set<std::string> expected;
  for (const auto& [member, plain] : kShelf) expected.insert(member);
  EXPECT_EQ(found, expected);

  for (const auto& [member, plain] : kShelf) {
    const std::string file = "plain/" + plain + ".DAT";
    r = runshell(path(), kTool + " render --png a.png " + quoted(member) + " && " + kTool +
                             " render --png b.png " + file + " && cmp a.png b.png && " + kTool +
                             " unpack " + quoted(member) + " -o a.txt && " + kTool + " unpack " +
                             file + " -o b.txt && cmp a.txt b.txt");
    EXPECT_EQ(r.status, 0) << member << ": " << r.out;
  }
  // Names inside match ignoring case, and a disk of one review stands for it.
  r = runshell(path(), kTool + " unpack shelf/issue05.img/games/review.dat -o a.txt && " + kTool +
                           " unpack plain/Alpha.DAT -o b.txt && cmp a.txt b.txt && " + kTool +
                           " unpack shelf/harddisk.img -o c.txt && " + kTool +
                           " unpack plain/Gamma.DAT -o d.txt && cmp c.txt d.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  r = tool("render --png a.png shelf/pair.zip");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("shelf/pair.zip: an archive or disk image of 4 review files"),
            std::string::npos)
      << r.out;
  r = tool("unpack shelf/pair.zip/disk3.img/GAMES/REVIEW.DAT");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("No such file or directory"), std::string::npos) << r.out;
}

TEST_F(Shelf, HostileShelfIsReportedItemByItemAndTheWalkGoesOn) {
  const struct {
    const char* path;  // what is said of, and why
    const char* why;
  } kCases[] = {
      {"hostile/slip.zip", "a member named ../../evil/REVIEW.DAT would lead out of the container"},
      {"hostile/slip.zip", "a member named /tmp/evil/REVIEW.DAT would lead out of the container"},
      {"hostile/links.tar/link/REVIEW.DAT", "a link inside the container; skipped"},
      {"hostile/zeros.zip/big/REVIEW.DAT", "larger than the 4 MiB"},
      {"hostile/loop.img/GAMES/REVIEW.DAT", "a cluster chain loops"},
      {"hostile/selfish.img/A/B", "a folder that holds itself"},
      {"hostile/truncated.zip", ""},
      {"hostile/locked.zip/secret/REVIEW.DAT", "encrypted; not read"},
      {"hostile/deep.zip/n5.zip/n4.zip/n3.zip/n2.zip", "nested more than 4 deep"},
      {"hostile/many.zip", "more than 100000 members"},
      {"hostile/cross.img/MORE/REVIEW.DAT", "its cluster chain crosses another file's"},
  };
  const auto before = std::chrono::steady_clock::now();
  Result r = tool("check hostile");
  EXPECT_EQ(r.status, 2) << r.out;
  for (const auto& c : kCases) {
    EXPECT_NE(r.out.find(std::string("psri-tool: ") + c.path + ": "), std::string::npos)
        << c.path << "\n"
        << r.out;
    EXPECT_NE(r.out.find(c.why), std::string::npos) << c.path << ": " << c.why;
  }
  EXPECT_NE(r.out.find("hostile/good/REVIEW.DAT: offset"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hostile/deep.zip/n5.zip/n4.zip/n3.zip/"), std::string::npos);
  // A path through a container that can't be read names each of its
  // containers once.
  for (const char* p : {"hostile/truncated.zip/disk2.img/GAMES/REVIEW.DAT",
                        "hostile/truncated.zip/disk1.img/nothing/REVIEW.DAT"}) {
    for (const char* command : {"check ", "unpack "}) {
      const Result one = tool(command + std::string(p));
      EXPECT_EQ(one.status, 2) << one.out;
      EXPECT_EQ(one.out.find("truncated.zip", one.out.find("truncated.zip") + 1), std::string::npos)
          << command << p << ": " << one.out;
      EXPECT_EQ(one.out.find("disk2.img", one.out.find("disk2.img") + 1), std::string::npos)
          << command << p << ": " << one.out;
    }
  }

  // A site of it: the good review published, nothing written outside OUT.
  const auto listing = [] {
    std::set<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path())) {
      const std::string p = e.path().string().substr(path().size());
      if (p.rfind("/out", 0) != 0) all.insert(p);
    }
    return all;
  };
  const std::set<std::string> files = listing();
  r = tool("site hostile -o out");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(path() + "/out/good.html")) << r.out;
  EXPECT_EQ(listing(), files);
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil"));
  EXPECT_FALSE(std::filesystem::exists(path() + "/../evil"));
  // Neither a crash nor a hang: all of it well within a test's time.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// A container named itself that holds no review file, or can't be read:
// said so by every command, with no review made of the container itself.
TEST_F(Shelf, ContainersWithoutAReviewAreSaidSo) {
  const struct {
    const char* path;
    const char* why;
  } kCases[] = {
      {"empty/readme.zip", "no review file"},
      {"empty/blank.img", "no review file"},
      {"empty/nothing.gz", "Unrecognized archive format"},
      {"empty/six.zip", "Truncated ZIP file header"},
      {"empty/cut.tar", "Truncated"},
  };
  for (const auto& c : kCases) {
    for (const char* command : {"check", "check --json", "render --ansi", "unpack"}) {
      // check --json gives what it could not read as a record of its own,
      // on standard output.
      const bool json = std::string(command) == "check --json";
      const Result r = runshell(
          path(), "(" + kTool + " " + command + " " + c.path + (json ? " 2>&1)" : " >/dev/null)"));
      EXPECT_EQ(r.status, 2) << command << " " << c.path << ": " << r.out;
      const std::string said = json && r.out.rfind("{", 0) == 0
                                   ? std::string("{\"error\":")
                                   : std::string("psri-tool: ") + c.path + ": ";
      EXPECT_EQ(r.out.rfind(said, 0), 0u) << command << " " << c.path << ": " << r.out;
      EXPECT_NE(r.out.find(c.why), std::string::npos) << command << " " << c.path << ": " << r.out;
      // What was not read, or that there is none in it: not both.
      if (std::string(c.why) != "no review file") {
        EXPECT_EQ(r.out.find("no review file"), std::string::npos) << command << " " << c.path;
      }
    }
  }
  // A member whose own name spells a nested container's path: each
  // spelling names its own review, as the walk lists them.
  const Result r = runshell(
      path(), kTool + " unpack hostile/shadow.zip/a.zip/GAMES/REVIEW.DAT -o a.txt && " + kTool +
                  " unpack plain/Alpha.DAT -o b.txt && cmp a.txt b.txt && " + kTool +
                  " unpack hostile/shadow.zip/A.ZIP/GAMES/REVIEW.DAT -o c.txt && " + kTool +
                  " unpack plain/Beta.DAT -o d.txt && cmp c.txt d.txt");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(Shelf, SiteGivesEachReviewInsideAPageAndItsFile) {
  Result r = tool("site shelf -o site");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string out = path() + "/site/";
  // Names from the whole path, the container's name in it.
  EXPECT_TRUE(std::filesystem::exists(out + "issue05.img_GAMES.html")) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out + "pair.zip_disk2.img_Vyber_94.html")) << r.out;
  r = runshell(path(),
               "cmp site/issue05.img_GAMES.dat plain/Alpha.DAT && cmp "
               "site/pair.zip_disk2.img_Vyber_94.dat plain/Alpha.DAT && ls site/*.html | wc -l");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, std::to_string(kShelf.size() + 1) + "\n");  // and the index
  // --exclude through containers, at every folder level: a name alone
  // matches any one name, a path the path below DIR.
  const struct {
    const char* pattern;
    const char* gone;  // a page no longer made
    const char* kept;  // one still made
  } excludes[] = {
      {"GAMES", "pair.zip_disk1.img_GAMES.html", "pair.zip_disk1.img_Vyber_94.html"},
      {"issue05.img/GAMES", "issue05.img_GAMES.html", "pair.zip_disk1.img_GAMES.html"},
      {"*/disk2.img", "pair.zip_disk2.img_GAMES.html", "pair.zip_disk1.img_GAMES.html"},
      {"Výběr 94", "issue05.img_Vyber_94.html", "issue05.img_GAMES.html"},
  };
  for (const auto& e : excludes) {
    r = tool(std::string("site shelf -o ex --exclude '") + e.pattern + "'");
    EXPECT_EQ(r.status, 0) << e.pattern << ": " << r.out;
    EXPECT_FALSE(std::filesystem::exists(path() + "/ex/" + e.gone)) << e.pattern;
    EXPECT_TRUE(std::filesystem::exists(path() + "/ex/" + e.kept)) << e.pattern;
    std::filesystem::remove_all(path() + "/ex");
  }
  // A container as the collection, or a folder inside one, as a folder.
  const struct {
    const char* dir;
    const char* summary;
    const char* page;
  } containers[] = {
      {"shelf/issue05.img", "2 reviews written", "GAMES.html"},
      {"shelf/pair.zip/disk1.img", "2 reviews written", "Vyber_94.html"},
      {"shelf/pair.zip", "4 reviews written", "disk2.img_GAMES.html"},
  };
  for (const auto& c : containers) {
    r = tool(std::string("site ") + c.dir + " -o one");
    EXPECT_EQ(r.status, 0) << c.dir << ": " << r.out;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << c.dir << ": " << r.out;
    EXPECT_TRUE(std::filesystem::exists(path() + "/one/" + c.page)) << c.dir;
    std::filesystem::remove_all(path() + "/one");
  }
}

// The viewer's keys step through a container's reviews, and a container
// that changes on disk is read again.
TEST_F(Shelf, ViewStepsThroughAContainerAndFollowsIt) {
  ASSERT_EQ(runshell(path(), "cp shelf/issue05.img view.img").status, 0);
  PtyRun view(kTool, path(), PtyOptions{}, {"view", "view.img"});
  const auto shows = [&](int row, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (view.screen().row(row).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      view.settle(50, 100);
    }
    return true;
  };
  EXPECT_TRUE(shows(1, "Alpha Quest")) << view.screen().row(1);
  EXPECT_TRUE(shows(21, "1/2 view.img/GAMES/REVIEW.DAT")) << view.screen().row(21);
  view.send("\t");
  EXPECT_TRUE(shows(1, "Beta Quest")) << view.screen().row(1);
  EXPECT_TRUE(shows(21, "2/2 view.img/Vyber 94/review.dat")) << view.screen().row(21);
  ASSERT_EQ(
      runshell(path(), "mcopy -o -i view.img plain/Gamma.DAT '::/Výběr 94/review.dat'").status, 0);
  EXPECT_TRUE(shows(1, "Gamma Quest")) << view.screen().row(1);
  view.send("\x1b");
  view.waitexit();
  EXPECT_TRUE(WIFEXITED(view.status()) && WEXITSTATUS(view.status()) == 0);
}

}  // namespace
