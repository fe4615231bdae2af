// SPDX-License-Identifier: MIT
// The key loop on the emulated screen: a whole run from the file's bytes,
// keys in, screen out.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model.hpp"
#include "platform/files.hpp"
#include "screen/template.hpp"
#include "terminal/terminal.hpp"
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
  explicit Viewing(const std::string& file) : m_(test::firstview(file)) {}

  // Applies codes one pass at a time, as the key loop does; false once Esc
  // has ended the run.
  bool keys(std::initializer_list<std::uint8_t> codes) { return m_->keys(codes); }
  bool key(const std::uint8_t (&codes)[2]) { return keys({codes[0], codes[1]}); }

  // The text in the window's row (1-19), blanks trimmed, 0 cells as '_'.
  [[nodiscard]] std::string windowrow(int row) const {
    std::string text;
    for (int x = 3; x <= 78; ++x) {
      const int ch = con().character(x, row + 1);
      text += ch == 0 ? '_' : static_cast<char>(ch);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '_')) text.pop_back();
    return text;
  }
  [[nodiscard]] int meter() const {
    int filled = 0;
    for (int x = 28; x <= 76; ++x) filled += con().character(x, 21) == 254 ? 1 : 0;
    return filled;
  }
  [[nodiscard]] const Console& con() const { return m_->view.con; }
  [[nodiscard]] const Review& review() const { return m_->review; }
  [[nodiscard]] test::Model& model() { return *m_; }

 private:
  std::unique_ptr<test::Model> m_;
};

TEST(Viewer, FirstViewAndScrolling) {
  Viewing run(review(40));
  EXPECT_EQ(run.windowrow(1), "row 0");
  EXPECT_EQ(run.windowrow(19), "row 18");
  EXPECT_EQ(run.meter(), 0);
  EXPECT_EQ(run.review().revlength, 40 * 76);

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
  const Console before = run.con();
  // Lower-case letters, Home, End, Left, Enter and the lone 0 change nothing.
  run.keys({'h', 'p', 'q', 'i', 0, 71, 0, 79, 0, 75, 13, 0});
  EXPECT_EQ(run.con().cells, before.cells);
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
  EXPECT_EQ(run.con().character(3, 2), 0);
  EXPECT_EQ(run.con().attr(3, 2), 0);
  const Console before = run.con();
  run.key(kUp);
  run.key(kPgUp);
  run.key(kDown);
  EXPECT_EQ(run.con().cells, before.cells);
}

TEST(Viewer, EmptyTextAfterAKeyIsAllBlank) {
  Viewing run(review(0));
  run.keys({'x'});
  for (int y = 2; y <= 20; ++y) {
    for (int x = 3; x <= 78; ++x) {
      ASSERT_EQ(run.con().character(x, y), 0);
      ASSERT_EQ(run.con().attr(x, y), 0);
    }
  }
}

TEST(Viewer, EscClearsInTheCurrentAttributeAndRestoresTheCursor) {
  Viewing run(review(40));
  EXPECT_FALSE(run.con().cursorvisible());
  run.key(kDown);
  // The ratings end with the bar of 2: its last square drawn is square 1,
  // green, so the screen is cleared in green on black.
  EXPECT_FALSE(run.keys({27}));
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(run.con().character(x, y), ' ');
      ASSERT_EQ(run.con().attr(x, y), 0x02);
    }
  }
  EXPECT_TRUE(run.con().cursorvisible());
  EXPECT_EQ(run.con().cursorstart, 6);
  EXPECT_EQ(run.con().cursorend, 7);
  EXPECT_EQ(run.con().cursorx, 1);
  EXPECT_EQ(run.con().cursory, 1);
}

// The key loop draws a pass before each wait for a key and ends on Esc: a
// scripted source sees, at each wait, the screen of the codes before it.
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys(const View& view, const std::string& file, std::vector<std::uint8_t> codes)
      : view_(view), file_(file), codes_(std::move(codes)) {}

  std::uint8_t getch() override {
    const auto model = test::firstview(file_);
    for (std::size_t i = 0; i < next_; ++i) model->key(codes_[i]);
    EXPECT_EQ(view_.con.cells, model->view.con.cells) << "before code " << next_;
    return next_ < codes_.size() ? codes_[next_++] : 27;
  }
  [[nodiscard]] std::size_t read() const { return next_; }

 private:
  const View& view_;
  std::string file_;
  std::vector<std::uint8_t> codes_;
  std::size_t next_ = 0;
};

TEST(Viewer, KeyLoopDrawsEachPassAndEndsOnEsc) {
  const std::string file = review(40);
  auto m = std::make_unique<test::Model>();
  loadreview(m->review, file);
  drawscreen(m->review, m->view);
  ScriptedKeys keys(m->view, file, {0, 80, 0, 81, 'x', 0, 72, 'I', 'P'});
  keyloop(m->review, m->view, keys);
  EXPECT_EQ(keys.read(), 9u);
  EXPECT_TRUE(m->view.con.cursorvisible());  // Esc's clear and cursor
}

}  // namespace
}  // namespace psri
