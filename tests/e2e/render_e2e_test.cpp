// SPDX-License-Identifier: MIT
// psri-tool render as a user runs it: output against committed golden
// files, errors that leave no file, and the HTML page in a real browser.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "pngread.hpp"
#include "ptyrun.hpp"
#include "render/screens.hpp"

namespace {

using psri::test::TempDir;

const std::string kTool = PSRI_TOOL;
const std::string kGolden = PSRI_GOLDEN;

int run(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path() + "' && " + command + " >out.txt 2>err.txt";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readgolden(const std::string& name) {
  TempDir none;
  std::FILE* f = std::fopen((kGolden + "/" + name).c_str(), "rb");
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  if (f) std::fclose(f);
  return bytes;
}

// If one of these changes on purpose, make the golden file again with the
// command in the case and look at it before committing.
TEST(RenderE2E, OutputMatchesGoldenFiles) {
  TempDir dir;
  const std::string review = "'" + kGolden + "/small.dat'";
  struct Case {
    std::string args, output, golden;
  };
  const Case cases[] = {
      {"--png shot.png", "shot.png", "small.png"},
      {"--png shot.png --narrow", "shot.png", "small-narrow.png"},
      {"--ansi --colors=truecolor", "out.txt", "small.ansi"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(dir, kTool + " render " + review + " " + c.args), 0) << c.args;
    if (c.output.find(".png") != std::string::npos) {
      // A picture by its pixels: how deflate packs them may change.
      psri::test::RgbImage got, want;
      ASSERT_TRUE(psri::test::readpng(dir.path() + "/" + c.output, got)) << c.args;
      ASSERT_TRUE(psri::test::readpng(kGolden + "/" + c.golden, want)) << c.golden;
      EXPECT_EQ(got.width, want.width) << c.args;
      EXPECT_EQ(got.height, want.height) << c.args;
      EXPECT_TRUE(got.rgb == want.rgb) << c.args << " differs from " << c.golden;
    } else {
      EXPECT_TRUE(dir.read(c.output) == readgolden(c.golden))
          << c.args << " differs from " << c.golden;
    }
  }
}

// The scroll page, by what it must hold rather than byte for byte: the
// browser tests check how it behaves.
TEST(RenderE2E, HtmlPageHoldsItsParts) {
  TempDir dir;
  ASSERT_EQ(run(dir, kTool + " render '" + kGolden + "/small.dat' --html page.html"), 0);
  const std::string page = dir.read("page.html");
  const std::string holds[] = {
      "<!DOCTYPE html>\n<html lang=\"en\">",
      "<meta charset=\"utf-8\">",
      "<title>&lt;Small &amp; Quest&gt; - psri</title>",
      "<h1 class=\"sr\">&lt;Small &amp; Quest&gt;, reviewed by A Critic</h1>",
      "<li>Music: 7.5</li>",
      "<li>Overall: 0.5</li>",
      "<canvas id=\"cells\" width=\"720\" height=\"400\" role=\"img\"",
      // The text layer: the rows as text, escaped, trailing blanks gone, a
      // line feed the reading layout shows after each line.
      "<div>SMALL QUEST, the review: 3 lines &amp; 2 &lt;tags&gt;.<span "
      "class=\"nl\">\n</span></div>",
      "<div>Box \u2500\u253c\u2500 and blocks \u2588\u2593\u2592\u2591 and \u263a faces "
      "\u2665.<span class=\"nl\">\n</span></div>",
      "<script type=\"application/json\" id=\"screens\">",
  };
  for (const std::string& h : holds) EXPECT_NE(page.find(h), std::string::npos) << h;
  // Standalone: nothing is fetched from anywhere.
  for (const char* ref : {" src=", " href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(ref), std::string::npos) << ref;
  }
  // The data parses, holds the screen's measures, and no '<' in it could
  // end its element.
  const std::string open = "id=\"screens\">";
  const std::size_t from = page.find(open) + open.size();
  const std::string data = page.substr(from, page.find("</script>", from) - from);
  EXPECT_EQ(data.find('<'), std::string::npos);
  const auto d = nlohmann::json::parse(data, nullptr, false);
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["layout"]["columns"], 80);
  EXPECT_EQ(d["layout"]["windowrows"], 19);
  EXPECT_EQ(d["layout"]["rowcells"], 76);
  EXPECT_EQ(d["palette"].size(), 16u);
  EXPECT_EQ(d["top"], 0);
}

TEST(RenderE2E, PagesAreNumberedFiles) {
  TempDir dir;
  std::string file =
      "0808080808081507140310a\x13"
      "b\x13";
  for (int r = 0; r < 40; ++r) file += "row " + std::to_string(r) + "\r\n";
  dir.write("REVIEW.DAT", file);
  ASSERT_EQ(run(dir, kTool + " render REVIEW.DAT --pages --png shot.png"), 0);
  for (const char* name : {"shot-1.png", "shot-2.png", "shot-3.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/shot-4.png"));
}

TEST(RenderE2E, ErrorsLeaveNoFile) {
  TempDir dir;
  dir.write("REVIEW.DAT", readgolden("small.dat"));
  const std::string cases[] = {
      "render REVIEW.DAT --png shot.png --font /no/such/font.psf.gz",
      "render MISSING.DAT --png shot.png",
      "render REVIEW.DAT --png no/such/dir/shot.png",
      "render REVIEW.DAT --html no/such/dir/page.html",
      "render REVIEW.DAT",  // no format
      "render REVIEW.DAT --png a.png --html b.html",
      "render REVIEW.DAT --png shot.png --row -1",
  };
  for (const std::string& c : cases) {
    EXPECT_NE(run(dir, kTool + " " + c), 0) << c;
    EXPECT_NE(dir.read("err.txt"), "") << c;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == "REVIEW.DAT" || name == "out.txt" || name == "err.txt")
          << c << ": " << name;
    }
  }
}

// Binary output is not sent to a terminal, and --ansi honours NO_COLOR
// unless the colours are asked for.
TEST(RenderE2E, TerminalsGetNoBinaryAndNoColourWhenAsked) {
  TempDir dir;
  dir.write("REVIEW.DAT", readgolden("small.dat"));
  psri::test::PtyRun png(kTool, dir.path(), {}, {"render", "REVIEW.DAT", "--png", "-"});
  ASSERT_TRUE(png.waitexit());
  EXPECT_EQ(WEXITSTATUS(png.status()), 2);
  EXPECT_NE(png.output().find("a PNG is not written to a terminal"), std::string::npos)
      << png.output();
  EXPECT_EQ(png.output().find("PNG\r\n"), std::string::npos);
  EXPECT_EQ(run(dir, kTool + " render REVIEW.DAT --png -"), 0);  // into a file
  EXPECT_EQ(dir.read("out.txt").substr(1, 3), "PNG");

  EXPECT_EQ(run(dir, "NO_COLOR=1 " + kTool + " render REVIEW.DAT --ansi"), 0);
  const std::string plain = dir.read("out.txt");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.find("Game:"), std::string::npos);
  EXPECT_EQ(run(dir, "NO_COLOR=1 " + kTool + " render REVIEW.DAT --ansi --colors=16"), 0);
  EXPECT_NE(dir.read("out.txt").find("\x1b["), std::string::npos);
}

// The page in headless Chromium: at each cell the screenshot shows the
// colour the PNG shows there.
TEST(RenderE2E, HtmlPageLooksLikeThePng) {
  std::string chromium;
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      chromium = name;
      break;
    }
  }
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH";
  TempDir dir;
  const std::string review = "'" + kGolden + "/small.dat'";
  ASSERT_EQ(run(dir, kTool + " render " + review + " --html page.html"), 0);
  ASSERT_EQ(run(dir, kTool + " render " + review + " --png shot.png"), 0);
  // The sandbox can't start as root; for anyone else it stays on.
  const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
  const std::string command =
      "timeout 120 " + chromium + " --headless" + sandbox +
      " --disable-gpu --disable-quic --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --hide-scrollbars"
      " --user-data-dir='" +
      dir.path() +
      "/profile' --window-size=720,440 --virtual-time-budget=5000"
      " --screenshot='" +
      dir.path() + "/browser.png' 'file://" + dir.path() + "/page.html'";
  ASSERT_EQ(run(dir, command), 0) << dir.read("err.txt");
  psri::test::RgbImage browser, png;
  ASSERT_TRUE(psri::test::readpng(dir.path() + "/browser.png", browser));
  ASSERT_TRUE(psri::test::readpng(dir.path() + "/shot.png", png));
  ASSERT_GE(browser.width, 720);
  ASSERT_GE(browser.height, 400);
  // Blank cells show their background, and a full block its foreground,
  // whatever font the browser draws the page with: compare their centres.
  const std::vector<psri::Console> screens = psri::tool::screens(readgolden("small.dat"), {});
  int compared = 0;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const std::uint8_t ch = screens[0].character(x, y);
      if (ch != 0 && ch != ' ' && ch != 255 && ch != 219) continue;
      const int px = (x - 1) * 9 + 4, py = (y - 1) * 16 + 8;
      EXPECT_EQ(browser.color(px, py), png.color(px, py)) << "cell " << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1400);
  // The full block in the text, in the cyan of "other" characters.
  EXPECT_EQ(browser.color(21 * 9 + 4, 2 * 16 + 8), 0x00AAAAu);
}

}  // namespace
