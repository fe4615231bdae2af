// SPDX-License-Identifier: MIT
// The header reader: field widths, conversions, names and short files.
#include "review/header.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"

namespace psri {
namespace {

struct Read {
  ReviewHeader header;
  std::int32_t revlength = -1;
  std::int32_t textstart = -1;  // where the file was left
  HeaderLayout layout;
};

Read readbytes(const std::string& bytes) {
  Read r;
  const std::int16_t h = dos::openmemory(bytes);
  readheader(h, r.header, r.revlength, &r.layout);
  r.textstart = dos::tell(h);
  dos::close(h);
  return r;
}

const std::string kColors = "1507140310";

// The worked example: two 3-byte ratings, then the colours at offset 14.
TEST(Header, WorkedExample) {
  const std::string header =
      "08"
      "7.5"
      "09"
      "10"
      " 6"
      "8.5"
      "15"
      "07"
      "14"
      "03"
      "10"
      "Demo Critic\x13"
      "Sample Quest\x13";
  ASSERT_EQ(header.size(), 49u);
  const Read r = readbytes(header + std::string(1000, 'x'));
  const double rates[] = {8, 7.5, 9, 10, 6, 8.5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.header.rates[static_cast<std::size_t>(i)], rates[i]);
  EXPECT_EQ(r.header.capscolor, 15);
  EXPECT_EQ(r.header.lowcasecolor, 7);
  EXPECT_EQ(r.header.numcolor, 14);
  EXPECT_EQ(r.header.miscolor, 3);
  EXPECT_EQ(r.header.scrollycolor, 10);
  EXPECT_STREQ(r.header.authorname.data(), "Demo Critic");
  EXPECT_STREQ(r.header.gamename.data(), "Sample Quest");
  EXPECT_EQ(r.revlength, 1000);
  EXPECT_EQ(r.textstart, 49);
  EXPECT_EQ(r.layout.colors[0].offset, 14);
  EXPECT_EQ(r.layout.authorname.offset, 24);
  EXPECT_EQ(r.layout.gamename.offset, 36);
  EXPECT_FALSE(r.layout.truncated);
}

TEST(Header, RatingFields) {
  struct Case {
    std::string field;  // the first rating's bytes as they stand in the file
    double value;
    int length;
  };
  const Case cases[] = {
      {"10", 10, 2},   {"08", 8, 2},  {" 8", 8, 2},    {"8 ", 8, 2},
      {"7.5", 7.5, 3}, {"7. ", 7, 3}, {".5", 0.5, 2},  {"-1", -1, 2},
      {"??", 0, 2},    {"1e", 1, 2},  {"9.9", 9.9, 3}, {std::string("0\0", 2), 0, 2},
  };
  for (const Case& c : cases) {
    // Five more ratings of "01" follow; the first of them shows whether the
    // field took the right number of bytes.
    const Read r = readbytes(c.field + "0102030405" + kColors + "\x13\x13");
    EXPECT_DOUBLE_EQ(r.header.rates[0], c.value) << c.field;
    EXPECT_EQ(r.layout.rates[0].length, c.length) << c.field;
    EXPECT_EQ(r.header.rates[1], 1) << c.field;
    EXPECT_EQ(r.header.rates[5], 5) << c.field;
  }
  // Ten written with a fraction is not one field: "10" is the rating and the
  // point begins the next one.
  const Read ten = readbytes(
      "10.5"
      "0203040" +
      kColors + "\x13\x13");
  EXPECT_EQ(ten.header.rates[0], 10);
  EXPECT_DOUBLE_EQ(ten.header.rates[1], 0.5);
}

TEST(Header, ColorFields) {
  struct Case {
    std::string field;
    int value;
  };
  const Case cases[] = {{"07", 7},  {" 9", 9}, {"9 ", 9},  {"30", 30},
                        {"-1", -1}, {"xx", 0}, {"99", 99}, {"+5", 5}};
  for (const Case& c : cases) {
    const Read r = readbytes("010203040506" + c.field +
                             "02030410"
                             "\x13\x13");
    EXPECT_EQ(r.header.capscolor, c.value) << c.field;
    EXPECT_EQ(r.header.lowcasecolor, 2) << c.field;
    EXPECT_EQ(r.header.scrollycolor, 10) << c.field;
  }
  EXPECT_EQ(static_cast<std::uint8_t>(readbytes("010203040506-102030410\x13\x13").header.capscolor),
            255);
}

TEST(Header, Names) {
  const std::string front = "010203040506" + kColors;
  struct Case {
    std::string author, game;  // as stored, before each byte 19
    std::string keptauthor, keptgame;
  };
  const std::string long40(40, 'L');
  const Case cases[] = {
      {"", "", "", ""},
      {"A B", "\x01\xff%s", "A B", "\x01\xff%s"},
      {std::string(29, 'a'), std::string(29, 'g'), std::string(29, 'a'), std::string(29, 'g')},
      // Longer names keep their first 29 bytes; the rest is read past.
      {long40, "x" + long40, std::string(29, 'L'), "x" + std::string(28, 'L')},
  };
  for (const Case& c : cases) {
    const std::string text = "\r\nThe text";
    const std::string file = front + c.author + "\x13" + c.game + "\x13" + text;
    const Read r = readbytes(file);
    EXPECT_EQ(std::string(r.header.authorname.data()), c.keptauthor);
    EXPECT_EQ(std::string(r.header.gamename.data()), c.keptgame);
    EXPECT_EQ(r.revlength, static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(r.textstart, static_cast<std::int32_t>(file.size() - text.size()));
  }
  // A byte 0 ends the name as printed.
  const Read zero = readbytes(front + std::string("ab\0cd", 5) + "\x13\x13");
  EXPECT_STREQ(zero.header.authorname.data(), "ab");
  EXPECT_EQ(zero.revlength, 0);
}

// A file cut anywhere inside the header: the reader ends, fills what it
// read, leaves the rest 0 or empty, and finds no text.
TEST(Header, FileEndingInsideTheHeader) {
  const std::string full =
      "087.50910 68.5"
      "1507140310"
      "Demo Critic\x13"
      "Sample Quest\x13";
  for (std::size_t length = 0; length < full.size(); ++length) {
    const Read r = readbytes(full.substr(0, length));
    EXPECT_TRUE(r.layout.truncated) << length;
    EXPECT_EQ(r.revlength, 0) << length;
    EXPECT_EQ(r.textstart, static_cast<std::int32_t>(length)) << length;
    if (length < 2) {
      EXPECT_EQ(r.header.rates[0], 0) << length;
    }
    if (length < 22) {
      EXPECT_EQ(r.header.scrollycolor, 0) << length;
    }
    if (length < 36) {
      EXPECT_STREQ(r.header.gamename.data(), "") << length;
    }
    if (length > 24 && length < 36) {
      EXPECT_EQ(std::string(r.header.authorname.data()), full.substr(24, length - 24)) << length;
    }
  }
  const Read whole = readbytes(full);
  EXPECT_FALSE(whole.layout.truncated);
  EXPECT_EQ(whole.revlength, 0);
  // A partly read field is converted from the bytes that are there.
  EXPECT_EQ(readbytes("08"
                      "9")
                .header.rates[1],
            9);
}

}  // namespace
}  // namespace psri
