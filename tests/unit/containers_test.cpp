// SPDX-License-Identifier: MIT
// The disk image reader and the containers, on images and archives made
// here byte by byte, each with one fault and its exact outcome, and the
// bounds at the bound and one past it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "containers/container.hpp"
#include "containers/shelf.hpp"
#include "fat/fat.hpp"

namespace psri::tool {
namespace {

void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A FAT volume laid out as mkfs.fat would, as small as its type allows:
// one FAT, 512-byte sectors, one sector a cluster, 64 root entries (FAT32:
// the root in cluster 2). Its files are given clusters in order.
struct FatImage {
  int bits;
  std::uint32_t clusters;
  std::uint32_t fatat = 512, rootat = 0, dataat = 0, next = 2;
  std::string bytes;

  FatImage(int fatbits, std::uint32_t count) : bits(fatbits), clusters(count) {
    const std::uint32_t fatsectors =
        ((count + 2) * static_cast<std::uint32_t>(bits) / 8 + 511) / 512;
    const std::uint32_t rootsectors = bits == 32 ? 0 : 4;
    const std::uint32_t data = 1 + fatsectors + rootsectors;
    const std::uint32_t total = data + count;
    bytes.assign(std::size_t{total} * 512, '\0');
    bytes[0] = '\xEB';
    bytes[1] = '\x3C';
    bytes[2] = '\x90';
    put16(bytes, 11, 512);
    bytes[13] = 1;
    put16(bytes, 14, 1);
    bytes[16] = 1;
    put16(bytes, 17, bits == 32 ? 0 : 64);
    if (total < 65536) {
      put16(bytes, 19, total);
    } else {
      put32(bytes, 32, total);
    }
    bytes[21] = '\xF8';
    if (bits == 32) {
      put32(bytes, 36, fatsectors);
      put32(bytes, 44, 2);
    } else {
      put16(bytes, 22, fatsectors);
    }
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
    rootat = 512 * (1 + fatsectors);
    dataat = 512 * data;
    setfat(0, 0xFFFFFF8);
    setfat(1, 0xFFFFFFF);
    if (bits == 32) {
      setfat(2, end());
      rootat = dataat;
      next = 3;
    }
  }

  [[nodiscard]] std::uint32_t end() const {
    return bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF;
  }
  [[nodiscard]] std::size_t clusterat(std::uint32_t c) const { return dataat + (c - 2) * 512; }

  void setfat(std::uint32_t c, std::uint32_t v) {
    if (bits == 12) {
      const std::size_t at = fatat + c + c / 2;
      std::uint32_t w =
          static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
      w = (c & 1) ? (w & 0x000F) | (v & 0xFFF) << 4 : (w & 0xF000) | (v & 0xFFF);
      put16(bytes, at, w);
    } else if (bits == 16) {
      put16(bytes, fatat + c * 2, v);
    } else {
      put32(bytes, fatat + c * 4, v);
    }
  }

  // An entry at slot of the folder whose entries begin at folder.
  void entry(std::size_t folder, int slot, const std::string& name11, std::uint8_t attributes,
             std::uint32_t cluster, std::uint32_t size) {
    const std::size_t at = folder + static_cast<std::size_t>(slot) * 32;
    bytes.replace(at, 11, name11);
    bytes[at + 11] = static_cast<char>(attributes);
    put16(bytes, at + 20, cluster >> 16);
    put16(bytes, at + 26, cluster & 0xFFFF);
    put32(bytes, at + 28, size);
  }

  // Clusters for size bytes of content, chained; the first one.
  std::uint32_t allot(const std::string& content) {
    const std::uint32_t first = next;
    const std::uint32_t count = std::max<std::uint32_t>(1, (content.size() + 511) / 512);
    for (std::uint32_t i = 0; i < count; ++i)
      setfat(next + i, i + 1 < count ? next + i + 1 : end());
    bytes.replace(clusterat(first), content.size(), content);
    next += count;
    return first;
  }

  std::uint32_t file(std::size_t folder, int slot, const std::string& name11,
                     const std::string& content) {
    const std::uint32_t c = allot(content);
    entry(folder, slot, name11, 0x20, c, static_cast<std::uint32_t>(content.size()));
    return c;
  }

  // A folder of one cluster at slot of folder (parent: its first cluster,
  // 0 for the root); where its entries begin.
  std::size_t folder(std::size_t in, int slot, const std::string& name11, std::uint32_t parent) {
    const std::uint32_t c = allot(std::string(512, '\0'));
    entry(in, slot, name11, 0x10, c, 0);
    const std::size_t at = clusterat(c);
    entry(at, 0, ".          ", 0x10, c, 0);
    entry(at, 1, "..         ", 0x10, parent, 0);
    return at;
  }
};

std::uint8_t shortsum(const std::string& name11) {
  std::uint8_t sum = 0;
  for (const char c : name11) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(c));
  }
  return sum;
}

// One long-name entry holding all of an ASCII name of up to 13 letters.
void longname(FatImage& image, std::size_t folder, int slot, const std::string& name,
              std::uint8_t sum) {
  const std::size_t at = folder + static_cast<std::size_t>(slot) * 32;
  static constexpr std::array<int, 13> kAt = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < 13; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    put16(image.bytes, at + kAt[k],
          k < name.size()    ? static_cast<unsigned char>(name[k])
          : k == name.size() ? 0
                             : 0xFFFF);
  }
  image.bytes[at] = 0x41;
  image.bytes[at + 11] = 0x0F;
  image.bytes[at + 13] = static_cast<char>(sum);
}

// What a volume lists, and what a read of each file gives: a line each.
std::string outcome(const std::string& bytes) {
  const fat::MemoryBytes image(bytes);
  fat::Volume v;
  std::string why;
  if (!v.open(image, 0, why)) return "open: " + why + "\n";
  std::vector<fat::Entry> entries;
  std::vector<fat::Problem> problems;
  if (!v.list(entries, problems, 1000, why)) return "list: " + why + "\n";
  std::string out;
  for (const fat::Problem& p : problems) out += "problem " + p.path + ": " + p.why + "\n";
  for (const fat::Entry& e : entries) {
    if (e.folder) continue;
    std::string content(e.size, '\0');
    std::size_t got = 0;
    out += e.path + ": ";
    if (v.read(e, 0, content.data(), content.size(), got, why)) {
      out += content.substr(0, got).substr(0, 8) + "\n";
    } else {
      out += why + "\n";
    }
  }
  return out;
}

// A review of two clusters whose first one's entry points one cluster past
// the volume's last.
std::string pastthelast(int bits, std::uint32_t clusters) {
  FatImage f(bits, clusters);
  const std::uint32_t c = f.file(f.rootat, 0, "REVIEW  DAT", std::string(600, 'x'));
  f.setfat(c, f.clusters + 2);
  return f.bytes;
}

TEST(FatImages, EachFaultAndItsOutcome) {
  const std::string kName = "REVIEW  DAT";
  struct Case {
    const char* name;
    std::function<std::string()> make;
    std::string expected;
  };
  const Case cases[] = {
      {"a sound floppy",
       [&] {
         FatImage f(12, 100);
         f.file(f.rootat, 0, kName, "the text");
         return f.bytes;
       },
       "REVIEW.DAT: the text\n"},
      {"a long name whose checksum is another short name's is an orphan",
       [&] {
         FatImage f(12, 100);
         longname(f, f.rootat, 0, "Orbital.dat", shortsum(kName));
         f.file(f.rootat, 1, kName, "whole");
         longname(f, f.rootat, 2, "Stray.dat",
                  static_cast<std::uint8_t>(shortsum("OTHER   DAT") ^ 1));
         f.file(f.rootat, 3, "OTHER   DAT", "orphan");
         return f.bytes;
       },
       "Orbital.dat: whole\nOTHER.DAT: orphan\n"},
      {"a chain that points one cluster past the last", [&] { return pastthelast(12, 100); },
       "REVIEW.DAT: a cluster chain leads outside the volume\n"},
      {"a chain that ends on the last cluster",
       [&] {
         FatImage f(12, 100);
         f.next = f.clusters + 1;
         f.file(f.rootat, 0, kName, "last one");
         return f.bytes;
       },
       "REVIEW.DAT: last one\n"},
      {"two files that share a cluster",
       [&] {
         FatImage f(16, 5000);
         const std::uint32_t c = f.file(f.rootat, 0, kName, "first's");
         f.entry(f.rootat, 1, "SECOND  DAT", 0x20, c, 7);
         return f.bytes;
       },
       "problem SECOND.DAT: its cluster chain crosses another file's; not read\n"
       "REVIEW.DAT: first's\n"},
      {"FAT32, a file past cluster 65,535 by the high word of its first cluster",
       [&] {
         FatImage f(32, 66000);
         f.next = 65600;
         f.file(f.rootat, 0, kName, "high one");
         f.next = 65600 & 0xFFFF;  // the same low word, in another cluster
         f.file(f.rootat, 1, "LOW     DAT", "low one");
         return f.bytes;
       },
       "REVIEW.DAT: high one\nLOW.DAT: low one\n"},
      {"FAT32, a chain one cluster past the last", [&] { return pastthelast(32, 66000); },
       "REVIEW.DAT: a cluster chain leads outside the volume\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.make()), c.expected) << c.name;
}

// Folders nested exactly as deep as the reader goes, and one deeper.
TEST(FatImages, FoldersToTheDepthBound) {
  for (const int depth : {fat::kMaxFolderDepth, fat::kMaxFolderDepth + 1}) {
    FatImage f(12, 200);
    std::size_t at = f.rootat;
    std::uint32_t parent = 0;
    for (int d = 0; d < depth; ++d) {
      at = f.folder(at, d == 0 ? 0 : 2, "D          ", parent);
      parent = f.next - 1;
    }
    f.file(at, 2, "REVIEW  DAT", "deepest");
    const std::string out = outcome(f.bytes);
    if (depth == fat::kMaxFolderDepth) {
      EXPECT_NE(out.find("/REVIEW.DAT: deepest\n"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find("deeper than the 64 folders read; not read"), std::string::npos) << out;
      EXPECT_EQ(out.find("REVIEW.DAT"), std::string::npos) << out;
    }
  }
}

TEST(Containers, MemberNamesThatLeadOut) {
  const struct {
    const char* name;
    bool safe;
    const char* plain;
  } kCases[] = {
      {"a/b", true, "a/b"},
      {"./a//b/", true, "a/b"},
      {"a\\b", true, "a/b"},
      {"a/./b", true, "a/b"},
      {"..", false, ""},
      {"a/..", false, ""},
      {"a/../..", false, ""},
      {"a/b/../c", false, ""},
      {"/etc/passwd", false, ""},
      {"\\x", false, ""},
      {"", false, ""},
      {".", false, ""},
      {"a..b/c..", true, "a..b/c.."},
  };
  for (const auto& c : kCases) {
    std::string name = c.name;
    EXPECT_EQ(membername(name), c.safe) << c.name;
    if (c.safe) {
      EXPECT_EQ(name, c.plain) << c.name;
    }
  }
}

// A zip of stored members, as a test needs one.
std::string zipof(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string local, central;
  const auto le = [](std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (const auto& [name, data] : members) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<std::uint32_t>(local.size());
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto length = static_cast<std::uint32_t>(name.size());
    // The fields both records hold: the version needed, no flags, stored,
    // no time, the CRC, both sizes, the name's length, no extra field.
    const auto fields = [&](std::string& record) {
      le(record, 10, 2);
      le(record, 0, 2);
      le(record, 0, 2);
      le(record, 0, 4);
      le(record, crc, 4);
      le(record, size, 4);
      le(record, size, 4);
      le(record, length, 2);
      le(record, 0, 2);
    };
    le(local, 0x04034b50, 4);
    fields(local);
    local += name + data;
    le(central, 0x02014b50, 4);
    le(central, 10, 2);  // made by
    fields(central);
    le(central, 0, 2);  // no comment, disk 0, no attributes
    le(central, 0, 2);
    le(central, 0, 2);
    le(central, 0, 4);
    le(central, offset, 4);
    central += name;
  }
  std::string end;
  le(end, 0x06054b50, 4);
  le(end, 0, 4);
  le(end, static_cast<std::uint32_t>(members.size()), 2);
  le(end, static_cast<std::uint32_t>(members.size()), 2);
  le(end, static_cast<std::uint32_t>(central.size()), 4);
  le(end, static_cast<std::uint32_t>(local.size()), 4);
  le(end, 0, 2);
  return local + central + end;
}

class ShelfFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "psri-shelf-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(ShelfFiles, AMemberOfExactlyTheBoundIsReadAndOneByteMoreIsNot) {
  const std::string at(kMaxReviewBytes, 'x'), past(kMaxReviewBytes + 1, 'x');
  const std::string zip =
      write("big.zip", zipof({{"AT/REVIEW.DAT", at}, {"PAST/REVIEW.DAT", past}}));
  Input in;
  std::string why;
  EXPECT_TRUE(readpath(zip + "/AT/REVIEW.DAT", kMaxReviewBytes, false, in, why)) << why;
  EXPECT_EQ(in.bytes.size(), kMaxReviewBytes);
  EXPECT_FALSE(readpath(zip + "/PAST/REVIEW.DAT", kMaxReviewBytes, false, in, why));
  EXPECT_EQ(why, toolarge(kMaxReviewBytes) + "; not read");
  // A walk's read says the same of each.
  const Shelf shelf = walkshelf(zip);
  ASSERT_EQ(shelf.walk.files.size(), 2u);
  ShelfReader reader(shelf, kMaxReviewBytes);
  EXPECT_TRUE(reader.read(0, in, why)) << why;
  EXPECT_FALSE(reader.read(1, in, why));
  EXPECT_EQ(why, toolarge(kMaxReviewBytes) + "; not read");
}

// One pass reads a container's reviews ahead of their turn: more of them
// than memory holds come back whole, each its own.
TEST_F(ShelfFiles, ReviewsReadAheadComeBackWhole) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 20; ++i) {
    members.push_back({"r" + std::to_string(10 + i) + "/REVIEW.DAT",
                       std::string(kMaxReviewBytes, static_cast<char>('a' + i))});
  }
  const std::string zip = write("many.zip", zipof(members));
  const Shelf shelf = walkshelf(zip);
  ASSERT_EQ(shelf.walk.files.size(), members.size());
  ShelfReader reader(shelf, kMaxReviewBytes);
  for (std::size_t i = shelf.walk.files.size(); i-- > 0;) {  // the last first
    Input in;
    std::string why;
    ASSERT_TRUE(reader.read(i, in, why)) << why;
    EXPECT_EQ(in.bytes, members[i].second) << shelf.walk.files[i];
  }
}

TEST_F(ShelfFiles, NestedToTheBoundAndOneDeeper) {
  // kMaxNesting containers, the outermost on disk; then one more.
  std::string inner = zipof({{"REVIEW.DAT", "the review"}});
  std::string path = "/REVIEW.DAT";
  for (int depth = 1; depth < kMaxNesting; ++depth) {
    path = "/n" + std::to_string(depth) + ".zip" + path;
    inner = zipof({{"n" + std::to_string(depth) + ".zip", inner}});
  }
  const std::string atbound = write("bound.zip", inner);
  const std::string deeper = write("deeper.zip", zipof({{"n0.zip", inner}}));
  Input in;
  std::string why;
  EXPECT_TRUE(readpath(atbound + path, kMaxReviewBytes, false, in, why)) << why;
  EXPECT_EQ(in.bytes, "the review");
  EXPECT_EQ(walkshelf(atbound).walk.files, std::vector<std::string>{atbound + path});
  EXPECT_FALSE(readpath(deeper + "/n0.zip" + path, kMaxReviewBytes, false, in, why));
  EXPECT_NE(why.find("nested more than"), std::string::npos) << why;
  const Shelf shelf = walkshelf(deeper);
  EXPECT_TRUE(shelf.walk.files.empty());
  ASSERT_FALSE(shelf.walk.problems.empty());
  EXPECT_NE(shelf.walk.problems[0].why.find("nested more than 4 deep"), std::string::npos);
}

TEST_F(ShelfFiles, TwoSpellingsOfOneNameTheFirstInByteOrderWins) {
  const std::string zip = write("twins.zip", zipof({{"games/REVIEW.DAT", "lower"},
                                                    {"GAMES/review.dat", "upper"},
                                                    {"Games/Review.dat", "x"}}));
  Input in;
  std::string why;
  ASSERT_TRUE(readpath(zip + "/gAMES/rEVIEW.DAT", kMaxReviewBytes, false, in, why)) << why;
  EXPECT_EQ(in.bytes, "upper");
  ASSERT_TRUE(readpath(zip + "/games/REVIEW.DAT", kMaxReviewBytes, false, in, why)) << why;
  EXPECT_EQ(in.bytes, "lower");  // the exact spelling first
}

TEST_F(ShelfFiles, AContainerOfNoReviewStandsForNone) {
  const std::string zip = write("readme.zip", zipof({{"readme.txt", "hello"}}));
  EXPECT_TRUE(walkshelf(zip).walk.files.empty());
  Input in;
  std::string why;
  EXPECT_FALSE(readpath(zip, kMaxReviewBytes, false, in, why));
  EXPECT_EQ(why, "an archive or disk image with no review file in it");
}

}  // namespace
}  // namespace psri::tool
