// SPDX-License-Identifier: MIT
// The key loop on the emulated screen: a whole run from the file's bytes,
// keys in, screen out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "screen/template.hpp"
#include "viewer/session.hpp"

namespace psri {
namespace {

constexpr std::uint8_t kUp[] = {0, 72};
constexpr std::uint8_t kDown[] = {0, 80};
constexpr std::uint8_t kPgUp[] = {0, 73};
constexpr std::uint8_t kPgDn[] = {0, 81};

// A header with meter colour 10, then rows of text: row r is its number,
// written as "row 7", in a row of its own.
std::string review(int rows) {
  std::string file =
      "0807050403021507140310"
      "Critic\x13"
      "Game\x13";
  for (int r = 0; r < rows; ++r) file += "row " + std::to_string(r) + "\r\n";
  return file;
}

class Viewing {
 public:
  explicit Viewing(const std::string& file) : file_(file) {
    s = Session{};
    loadreview(s, file_);
    drawscreen(s);
    drawview(s);
  }

  // Applies codes one pass at a time, as the key loop does; false once Esc
  // has ended the run.
  bool keys(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t c : codes) {
      if (applykey(s, c)) return false;
      drawview(s);
    }
    return true;
  }
  bool key(const std::uint8_t (&codes)[2]) { return keys({codes[0], codes[1]}); }

  // The text in the window's row (1-19), blanks trimmed, 0 cells as '_'.
  [[nodiscard]] std::string windowrow(int row) const {
    std::string text;
    for (int x = 3; x <= 78; ++x) {
      const int ch = s.con.character(x, row + 1);
      text += ch == 0 ? '_' : static_cast<char>(ch);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '_')) text.pop_back();
    return text;
  }
  [[nodiscard]] int meter() const {
    int filled = 0;
    for (int x = 28; x <= 76; ++x) filled += s.con.character(x, 21) == 254 ? 1 : 0;
    return filled;
  }

  static Session s;

 private:
  std::string file_;
};
Session Viewing::s;

TEST(Viewer, FirstViewAndScrolling) {
  Viewing run(review(40));
  EXPECT_EQ(run.windowrow(1), "row 0");
  EXPECT_EQ(run.windowrow(19), "row 18");
  EXPECT_EQ(run.meter(), 0);
  EXPECT_EQ(Viewing::s.revlength, 40 * 76);

  run.key(kUp);  // at the top: clamped back
  EXPECT_EQ(run.windowrow(1), "row 0");
  run.key(kDown);
  EXPECT_EQ(run.windowrow(1), "row 1");
  EXPECT_EQ(run.meter(), 50 * 1 / 21);
  run.key(kPgDn);  // exactly the last 19 rows
  EXPECT_EQ(run.windowrow(1), "row 21");
  EXPECT_EQ(run.windowrow(19), "row 39");
  EXPECT_EQ(run.meter(), 49);
  run.key(kDown);  // on the last page: clamped back
  EXPECT_EQ(run.windowrow(1), "row 21");
  run.key(kUp);
  EXPECT_EQ(run.windowrow(1), "row 20");
  EXPECT_EQ(run.meter(), 50 * 20 / 21);
  run.key(kPgUp);
  EXPECT_EQ(run.windowrow(1), "row 0");
  EXPECT_EQ(run.meter(), 0);
}

TEST(Viewer, CapitalsActAsKeysOthersOnlyRedraw) {
  Viewing run(review(40));
  run.keys({'P', 'P'});
  EXPECT_EQ(run.windowrow(1), "row 2");
  run.keys({'H'});
  EXPECT_EQ(run.windowrow(1), "row 1");
  run.keys({'Q'});
  EXPECT_EQ(run.windowrow(1), "row 21");
  run.keys({'I'});
  EXPECT_EQ(run.windowrow(1), "row 0");
  run.key(kDown);
  const Console before = Viewing::s.con;
  // Lower-case letters, Home, End, Left, Enter and the lone 0 change nothing.
  run.keys({'h', 'p', 'q', 'i', 0, 71, 0, 79, 0, 75, 13, 0});
  EXPECT_EQ(Viewing::s.con.cells, before.cells);
  EXPECT_EQ(run.windowrow(1), "row 1");
}

TEST(Viewer, LengthsAroundTheWindow) {
  struct Case {
    int rows;
    int pgdnfirst;  // the rows in the window after PgDn
    int pgdnlast;
    int meter;  // after PgDn
  };
  // 119 rows are more than the buffer holds: the viewer scrolls through the
  // first 105.
  const Case cases[] = {{20, 1, 19, 49}, {21, 2, 20, 49}, {105, 86, 104, 49}, {119, 86, 104, 49}};
  for (const Case& c : cases) {
    Viewing run(review(c.rows));
    EXPECT_EQ(run.meter(), 0);
    run.key(kPgDn);
    EXPECT_EQ(run.windowrow(1), "row " + std::to_string(c.pgdnfirst)) << c.rows;
    EXPECT_EQ(run.windowrow(19), "row " + std::to_string(c.pgdnlast)) << c.rows;
    EXPECT_EQ(run.meter(), c.meter) << c.rows;
    run.key(kUp);  // one row before the last page
    EXPECT_EQ(run.meter(), 50 * (c.pgdnfirst - 1) / c.pgdnfirst) << c.rows;
  }
  // 19 rows: top and last page are one; the meter stays empty.
  Viewing exact(review(19));
  exact.key(kPgDn);
  exact.key(kDown);
  EXPECT_EQ(exact.windowrow(1), "row 0");
  EXPECT_EQ(exact.meter(), 0);
}

TEST(Viewer, ShortTextMovesToTheBottomOnTheFirstCode) {
  Viewing run(review(5));
  // First view: the text at the top, and below it what the buffer holds.
  EXPECT_EQ(run.windowrow(1), "row 0");
  EXPECT_EQ(run.windowrow(5), "row 4");
  EXPECT_EQ(run.meter(), 0);
  run.keys({0});  // the first code of any key
  for (int r = 1; r <= 14; ++r) EXPECT_EQ(run.windowrow(r), "") << r;
  EXPECT_EQ(run.windowrow(15), "row 0");
  EXPECT_EQ(run.windowrow(19), "row 4");
  EXPECT_EQ(run.meter(), 49);
  // Blank cells above the text are character 0 in black on black.
  EXPECT_EQ(Viewing::s.con.character(3, 2), 0);
  EXPECT_EQ(Viewing::s.con.attr(3, 2), 0);
  const Console before = Viewing::s.con;
  run.key(kUp);
  run.key(kPgUp);
  run.key(kDown);
  EXPECT_EQ(Viewing::s.con.cells, before.cells);
}

TEST(Viewer, EmptyTextAfterAKeyIsAllBlank) {
  Viewing run(review(0));
  run.keys({'x'});
  for (int y = 2; y <= 20; ++y) {
    for (int x = 3; x <= 78; ++x) {
      ASSERT_EQ(Viewing::s.con.character(x, y), 0);
      ASSERT_EQ(Viewing::s.con.attr(x, y), 0);
    }
  }
}

TEST(Viewer, EscClearsInTheCurrentAttributeAndRestoresTheCursor) {
  Viewing run(review(40));
  EXPECT_FALSE(Viewing::s.con.cursorvisible());
  run.key(kDown);
  // The ratings end with the bar of 2: its last square drawn is square 1,
  // green, so the screen is cleared in green on black.
  EXPECT_FALSE(run.keys({27}));
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(Viewing::s.con.character(x, y), ' ');
      ASSERT_EQ(Viewing::s.con.attr(x, y), 0x02);
    }
  }
  EXPECT_TRUE(Viewing::s.con.cursorvisible());
  EXPECT_EQ(Viewing::s.con.cursorstart, 6);
  EXPECT_EQ(Viewing::s.con.cursorend, 7);
  EXPECT_EQ(Viewing::s.con.cursorx, 1);
  EXPECT_EQ(Viewing::s.con.cursory, 1);
}

// The key loop lends its key source a foresight for as long as it runs.
// Asked at every wait, it tells the screen the next key brings, exactly the
// screen the loop then shows, and leaves the session as it was; for Esc,
// which ends the run, it has no screen.
class ForeseeingKeys final : public KeySource {
 public:
  ForeseeingKeys(const Session& s, std::vector<std::array<std::uint8_t, 2>> keys)
      : s_(s), keys_(std::move(keys)) {}

  void foresee(Foresight* foresight) noexcept override {
    foresight_ = foresight;
    ++lent_;
  }

  std::uint8_t getch() override {
    if (second_) {
      second_ = false;
      return key_[1];
    }
    if (foreseen_) {
      EXPECT_EQ(s_.con.cells, predicted_.cells) << "after key " << next_;
      EXPECT_EQ(s_.con.cursorx, predicted_.cursorx);
      EXPECT_EQ(s_.con.cursory, predicted_.cursory);
    }
    const Session before = s_;
    const std::uint8_t esc[] = {27};
    EXPECT_TRUE(foresight_ != nullptr);
    if (foresight_ == nullptr) return 27;
    EXPECT_FALSE(foresight_->screenafter(esc, 1, predicted_));
    if (next_ == keys_.size()) return 27;
    key_ = keys_[next_++];
    foreseen_ = foresight_->screenafter(key_.data(), key_.size(), predicted_);
    EXPECT_TRUE(foreseen_);
    EXPECT_EQ(s_.con.cells, before.con.cells);
    EXPECT_EQ(s_.outoffset, before.outoffset);
    second_ = true;
    return key_[0];
  }

  [[nodiscard]] const Foresight* foresight() const { return foresight_; }
  [[nodiscard]] int lent() const { return lent_; }

 private:
  const Session& s_;
  std::vector<std::array<std::uint8_t, 2>> keys_;
  std::size_t next_ = 0;
  std::array<std::uint8_t, 2> key_{};
  bool second_ = false;
  Foresight* foresight_ = nullptr;
  int lent_ = 0;
  bool foreseen_ = false;
  Console predicted_;
};

TEST(Viewer, KeyLoopForeseesEachScreen) {
  Viewing run(review(40));
  std::vector<std::array<std::uint8_t, 2>> keys = {{0, 72}, {0, 81}, {0, 80}, {0, 73}};
  for (int i = 0; i < 25; ++i) keys.push_back({0, 80});  // past the last page
  for (int i = 0; i < 3; ++i) keys.push_back({0, 72});
  keys.push_back({'x', 'P'});  // a letter that only redraws, a capital that acts
  ForeseeingKeys source(Viewing::s, keys);
  keyloop(Viewing::s, source);
  EXPECT_EQ(source.foresight(), nullptr);  // taken back when the loop ends
  EXPECT_EQ(source.lent(), 2);
}

}  // namespace
}  // namespace psri
