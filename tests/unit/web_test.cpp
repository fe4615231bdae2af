// SPDX-License-Identifier: MIT
// The web room: pages' names, the page's data, and the one HTML escaper
// against hostile text.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "render/formats.hpp"
#include "reviewfile/json.hpp"
#include "reviewfile/reviewfile.hpp"
#include "web/manifest.hpp"
#include "web/page.hpp"
#include "web/search.hpp"
#include "web/site.hpp"

namespace psri::tool {
namespace {

// A page's address is its name: these stay the same from release to
// release, or every link to a published site breaks.
TEST(Site, PageNamesLast) {
  struct Case {
    std::vector<std::string> folders;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"issue01/orbital", "."}, {"issue01_orbital.html", "review.html"}},
      {{".hidden", "x/.y"}, {"_hidden.html", "x_.y.html"}},
      {{"a_b", "a+b"}, {"a_b-1ba46871.html", "a_b-1298c425.html"}},
      {{"index"}, {"index-090aa9ab.html"}},
      // The index's further pages are index-2.html and on.
      {{"index-2", "Index-10", "index-2b"},
       {"index-2-cf351540.html", "Index-10-cd3fa40b.html", "index-2b.html"}},
      {{"V\xc3\xbd"
        "b\xc4\x9br 94"},
       {"Vyber_94.html"}},
      {{"Caf\xc3\xa9", "Cafe"}, {"Cafe-cfc290a9.html", "Cafe-37376d68.html"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pagenames(c.folders), c.names) << c.folders[0];
  // Two review files in one folder: the first in byte order keeps the
  // folder's name. Folders told apart only by case are two names on a
  // file system that ignores case: each gets its hash.
  EXPECT_EQ(pagenames({"a", "a"}, {"a/review.dat", "a/REVIEW.DAT"}),
            (std::vector<std::string>{"a-9bd4161a.html", "a.html"}));
  EXPECT_EQ(pagenames({"Games", "games"}),
            (std::vector<std::string>{"Games-73f99d3c.html", "games-ce3e2b9c.html"}));
}

std::unique_ptr<ReviewFile> review(const std::string& game) {
  std::string file = "0807060504031507140311Critic\x13" + game + "\x13";
  for (int r = 0; r < 30; ++r) file += "row " + std::to_string(r) + "\r\n";
  return loadreviewfile(file, static_cast<std::int64_t>(file.size()));
}

// What the script's inflate makes of a packed string: base64, then zlib.
std::string unpacked(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string raw;
  std::uint32_t bits = 0;
  int have = 0;
  for (const char ch : text) {
    if (ch == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(ch));
    if ((have += 6) >= 8) raw += static_cast<char>((bits >> (have -= 8)) & 0xFF);
  }
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(raw.data()), raw.size()) != Z_OK) {
    return "";
  }
  out.resize(size);
  return out;
}

// The page's data is written by hand: it must read as nlohmann reads it.
// The manifest, written by hand, is what nlohmann::json writes for it:
// folders of every kind of text, and none at all.
TEST(Site, ManifestIsWhatNlohmannWrites) {
  for (const bool empty : {false, true}) {
    Manifest m;
    if (!empty) {
      const char* folders[] = {"",
                               "issue01/orbital",
                               "quote\"back\\slash",
                               "tab\tnew\nline\x01",
                               "V\xc3\xbd\xc4\x9b\x72 94",
                               "not utf-8 \xff\xfe",
                               "del\x7f"};
      std::uint64_t size = 0;
      for (const char* folder : folders) {
        m.files["page" + std::to_string(size) + ".html"] = {size * 1000, "0123456789abcdef", folder,
                                                            size % 2 ? "fedcba9876543210" : ""};
        ++size;
      }
    }
    nlohmann::json files = nlohmann::json::array();
    for (const auto& [name, e] : m.files) {
      files.push_back({{"name", name}, {"size", e.size}, {"hash", e.hash}, {"folder", e.folder}});
      if (!e.made.empty()) files.back()["made"] = e.made;
    }
    const nlohmann::json j = {{"written_by", "psri-tool site"}, {"version", 2}, {"files", files}};
    // As nlohmann writes it, but for the controls a terminal acts on.
    EXPECT_EQ(
        manifestbytes(m),
        escapedcontrols(j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n")
        << empty;
  }
}

// The search's files: of each first letter the reviews with words that
// start with it, of each first two the words and their reviews; every one
// listed, and no scratch file left.
TEST(Site, SearchFilesByFirstLetters) {
  char pattern[] = "/tmp/psri-search-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  SearchFiles search(dir);
  search.add(0, "apple apt ape 42nd \xd0\xb4\xd0\xbe\xd0\xbc");  // дом
  search.add(2, "");
  search.add(3, "ape zebra");
  for (std::size_t i = 5; i <= 20; ++i) search.add(i, "common");  // as a set: shorter
  Manifest now;
  EXPECT_EQ(search.commit(now), "");
  const std::map<std::string, std::string> expected = {
      {"search-4-2.js", "psriFound(\"4-2\", [\"42nd\",[1]]);\n"},
      {"search-4.js", "psriFound(\"4\", [1]);\n"},
      {"search-a-p.js", "psriFound(\"a-p\", [\"ape\",[1,3],\"apple\",[1],\"apt\",[1]]);\n"},
      {"search-a.js", "psriFound(\"a\", [1,3]);\n"},
      {"search-u0434-u043e.js",
       "psriFound(\"u0434-u043e\", [\"\xd0\xb4\xd0\xbe\xd0\xbc\",[1]]);\n"},
      {"search-u0434.js", "psriFound(\"u0434\", [1]);\n"},
      {"search-c-o.js", "psriFound(\"c-o\", [\"common\",\"4P8f\"]);\n"},
      {"search-c.js", "psriFound(\"c\", \"4P8f\");\n"},
      {"search-z-e.js", "psriFound(\"z-e\", [\"zebra\",[4]]);\n"},
      {"search-z.js", "psriFound(\"z\", [4]);\n"},
  };
  std::map<std::string, std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ostringstream bytes;
    bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    written[entry.path().filename().string()] = bytes.str();
  }
  EXPECT_EQ(written, expected);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(now.files[name].size, bytes.size()) << name;
  std::filesystem::remove_all(dir);
}

TEST(Page, DataIsTheJsonOfItsCells) {
  std::string layer;
  const PageCells c = pagecells(*review("Game"), 3, layer);
  const auto data = nlohmann::json::parse(pagedata(c, nullptr), nullptr, false);
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data["font"], "");
  EXPECT_EQ(data["last"], c.last);
  EXPECT_EQ(data["low"], c.low);
  EXPECT_EQ(data["top"], 3);
  EXPECT_EQ(unpacked(data["cells"]), c.cells);
  EXPECT_EQ(c.cells.size(), 4000u + c.shown * 152u + c.meters * 2u * c.metercols);
  EXPECT_EQ(data["meters"], c.meters);
  EXPECT_EQ(data["shown"], c.shown);
  EXPECT_EQ(data["meterat"], nlohmann::json(c.meterat));
  EXPECT_EQ(data["meterfrom"], c.meterfrom);
  EXPECT_EQ(data["metercols"], c.metercols);
  EXPECT_EQ(data["layout"]["windowrows"], 19);
  EXPECT_EQ(data["glyphs"].get<std::string>().substr(0, 4), " \xe2\x98\xba");  // 0 blank, 1 a face
}

// The text layer holds what can be seen: a cell its colours hide (the CR
// of a line of 75 columns) is left out of the text to copy and find.
const std::string kLineFeed = "<span class=\"nl\">\n</span>";

TEST(Page, TextLayerLeavesHiddenCellsOut) {
  const std::string file =
      "0807060504031507140311Critic\x13Game\x13" + std::string(75, 'x') + "\r\n";
  const std::string page =
      scrollpage(*loadreviewfile(file, static_cast<std::int64_t>(file.size())));
  const std::size_t from = page.find("<div class=\"rows\">");
  const std::string layer = page.substr(from, page.find("</main>") - from);
  EXPECT_NE(layer.find("<div>" + std::string(75, 'x') + kLineFeed + "</div>"), std::string::npos);
  EXPECT_EQ(layer.find("\u266a"), std::string::npos);
}

// The text layer's rows: a row that wraps on keeps every cell, blanks
// included, and joins the next; a row a line break ended (an empty line's
// too) or the text's last ends in the reading layout's line feed.
TEST(Page, TextLayerMarksTheRowsALineBreakEnded) {
  const std::string long80 = std::string(70, 'a') + " bcde fghij";  // wraps after the blank
  const std::string file = "0807060504031507140311Critic\x13Game\x13" + long80 + "\r\n\r\nend\r\n";
  std::string layer;
  (void)pagecells(*loadreviewfile(file, static_cast<std::int64_t>(file.size())), -1, layer);
  std::vector<std::string> rows;
  for (std::size_t at = layer.find("<div>"); at != std::string::npos;
       at = layer.find("<div>", at + 1)) {
    rows.push_back(layer.substr(at + 5, layer.find("</div>", at) - at - 5));
  }
  ASSERT_GE(rows.size(), 4u);
  const std::vector<std::string> text(rows.begin() + (rows.size() - 19), rows.end());
  EXPECT_EQ(text[0], long80.substr(0, 76));
  EXPECT_EQ(text[1], long80.substr(76) + kLineFeed);
  EXPECT_EQ(text[2], kLineFeed);
  EXPECT_EQ(text[3], "end" + kLineFeed);
}

TEST(Html, EscapesHostileText) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"</script><script>alert(1)</script>",
       "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & \"Jerry\" 'n'", "Tom &amp; &quot;Jerry&quot; 'n'"},
      {"&amp;", "&amp;amp;"},
      {"line\xe2\x80\xa8sep", "line\xe2\x80\xa8sep"},  // U+2028 is text in HTML
  };
  for (const Case& c : cases) EXPECT_EQ(render::escapehtml(c.text), c.escaped) << c.text;
  EXPECT_EQ(render::escapehtml("\"<a>\"", render::Quotes::kKept), "\"&lt;a&gt;\"");
}

// A game named to break out of the page: nothing of it acts as markup or
// ends the data's element, in the title, the heading, the label or the data.
TEST(Page, HostileNamesStayText) {
  const std::string page = scrollpage(*review("</script>&\"\xe2\x80\xa8"));
  EXPECT_EQ(page.find("</script>&"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;/script&gt;&amp;&quot;"), std::string::npos);
  // The page's own elements: one data element and one script, each closed once.
  std::size_t closes = 0;
  for (std::size_t at = page.find("</script>"); at != std::string::npos;
       at = page.find("</script>", at + 1)) {
    ++closes;
  }
  EXPECT_EQ(closes, 2u);
}

}  // namespace
}  // namespace psri::tool
