// SPDX-License-Identifier: MIT
#include "fat/fat.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace psri::fat {

namespace {

std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The numbers of a boot sector's BIOS parameter block, and what follows
// from them.
struct Layout {
  std::uint32_t sectorbytes = 0, clustersectors = 0, reserved = 0, fats = 0, rootentries = 0;
  std::uint32_t totalsectors = 0, fatsectors = 0, rootcluster = 0;
  std::uint32_t rootsectors = 0, datasector = 0, clusters = 0;
  int bits = 0;
};

// Reads a boot sector's layout; false where its numbers can't be those of
// a FAT file system. The type follows from the count of clusters alone, as
// every FAT driver decides it.
bool layout(const unsigned char* s, std::size_t size, Layout& l) {
  if (size < 512) return false;
  if (s[0] != 0xEB && s[0] != 0xE9) return false;  // a jump over the parameters
  l.sectorbytes = u16(s + 11);
  l.clustersectors = s[13];
  l.reserved = u16(s + 14);
  l.fats = s[16];
  l.rootentries = u16(s + 17);
  l.totalsectors = u16(s + 19) != 0 ? u16(s + 19) : u32(s + 32);
  const std::uint8_t media = s[21];
  l.fatsectors = u16(s + 22) != 0 ? u16(s + 22) : u32(s + 36);
  const auto power = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!power(l.sectorbytes) || l.sectorbytes < 512 || l.sectorbytes > 4096) return false;
  if (!power(l.clustersectors) || l.clustersectors > 128) return false;
  if (l.reserved == 0 || l.fats == 0 || l.fats > 4) return false;
  if (media != 0xF0 && media < 0xF8) return false;
  if (l.totalsectors == 0 || l.fatsectors == 0) return false;
  l.rootsectors = (l.rootentries * 32 + l.sectorbytes - 1) / l.sectorbytes;
  const std::uint64_t data =
      std::uint64_t{l.reserved} + std::uint64_t{l.fats} * l.fatsectors + l.rootsectors;
  if (data >= l.totalsectors) return false;
  l.datasector = static_cast<std::uint32_t>(data);
  l.clusters = (l.totalsectors - l.datasector) / l.clustersectors;
  if (l.clusters == 0) return false;
  l.bits = l.clusters < 4085 ? 12 : l.clusters < 65525 ? 16 : 32;
  if (l.bits == 32) {
    l.rootcluster = u32(s + 44);
    if (l.rootentries != 0 || u16(s + 22) != 0 || l.rootcluster < 2) return false;
  } else if (l.rootentries == 0) {
    return false;
  }
  return true;
}

// The partition types of an MBR that hold FAT: 12, 16 (small, large, LBA)
// and 32 (CHS, LBA), and their hidden forms.
constexpr std::array<std::uint8_t, 12> kFatPartitions = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                                         0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};

constexpr std::uint32_t kEnd = 0xFFFFFFFF;  // the chain's last cluster
constexpr std::uint32_t kBad = 0xFFFFFFF7;  // a cluster marked bad

void appendutf8(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, utf8::encode(cp, buffer));
}

// A short name's bytes as shown: code page 437, with the case Windows NT
// records for names that are all lower case in their base or extension.
std::string shortname(const unsigned char* raw, std::uint8_t caseflags) {
  std::string name;
  const auto part = [&](int from, int to, bool lower) {
    while (to > from && raw[to - 1] == ' ') --to;
    for (int i = from; i < to; ++i) {
      std::uint8_t b = raw[i];
      if (i == 0 && b == 0x05) b = 0xE5;  // a name that starts with 0xE5, which marks a deleted one
      if (lower && b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b - 'A' + 'a');
      if (b == '/' || b == '\\' || b == 0) b = '_';
      appendutf8(name, b < 0x80 && b >= 0x20 ? char32_t{b} : cp437::kGlyphs[b]);
    }
  };
  part(0, 8, (caseflags & 0x08) != 0);
  std::string base = name;
  name.clear();
  part(8, 11, (caseflags & 0x10) != 0);
  return name.empty() ? base : base + "." + name;
}

std::uint8_t checksum(const unsigned char* raw) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
  return sum;
}

// The pieces of a long name, gathered from the entries before a short one.
struct LongName {
  std::array<char16_t, 20 * 13> units{};
  int count = 0;  // entries expected; 0 while there is no long name
  std::uint32_t seen = 0;
  std::uint8_t sum = 0;

  void reset() { count = 0; }

  // One long-name entry: its sequence number counts down to 1, the first
  // one met carrying 0x40.
  void add(const unsigned char* e) {
    const int sequence = e[0] & 0x1F;
    if (e[0] & 0x40) {
      count = sequence;
      seen = 0;
      sum = e[13];
      units.fill(0xFFFF);
    }
    if (sequence == 0 || sequence > 20 || sequence > count || e[13] != sum) {
      count = 0;
      return;
    }
    static constexpr std::array<int, 13> kAt = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int i = 0; i < 13; ++i) {
      units[(sequence - 1) * 13 + i] = static_cast<char16_t>(u16(e + kAt[i]));
    }
    seen |= 1u << (sequence - 1);
  }

  // The name, when every piece came and they belong to this short name;
  // "" otherwise (and for a name no file system should hold).
  std::string take(const unsigned char* raw) {
    const bool whole = count > 0 && seen == (1u << count) - 1 && sum == checksum(raw);
    std::string name;
    if (whole) {
      for (int i = 0; i < count * 13; ++i) {
        char32_t cp = units[i];
        if (cp == 0 || cp == 0xFFFF) break;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count * 13 && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        if (cp == '/' || cp == '\\' || cp < 0x20) {
          name.clear();
          break;
        }
        appendutf8(name, cp);
      }
    }
    count = 0;
    return name == "." || name == ".." ? "" : name;
  }
};

}  // namespace

bool fatpartition(std::uint8_t type) {
  return std::find(kFatPartitions.begin(), kFatPartitions.end(), type) != kFatPartitions.end();
}

bool bootsector(const unsigned char* sector, std::size_t size) {
  Layout l;
  return layout(sector, size, l);
}

std::vector<std::uint64_t> volumes(const ByteSource& image) {
  std::array<unsigned char, 512> s{};
  if (!image.readat(0, s.data(), s.size())) return {};
  if (bootsector(s.data(), s.size())) return {0};
  if (s[510] != 0x55 || s[511] != 0xAA) return {};
  std::vector<std::uint64_t> found;
  for (int i = 0; i < 4; ++i) {
    const unsigned char* p = s.data() + 446 + 16 * i;
    if ((p[0] != 0x00 && p[0] != 0x80) || !fatpartition(p[4])) continue;
    const std::uint64_t offset = std::uint64_t{u32(p + 8)} * 512;
    std::array<unsigned char, 512> boot{};
    // An offset named twice is one volume.
    if (offset != 0 && std::find(found.begin(), found.end(), offset) == found.end() &&
        image.readat(offset, boot.data(), boot.size()) && bootsector(boot.data(), boot.size())) {
      found.push_back(offset);
    }
  }
  return found;
}

bool Volume::open(const ByteSource& image, std::uint64_t offset, std::uint64_t most,
                  std::string& why) {
  std::array<unsigned char, 512> s{};
  Layout l;
  if (!image.readat(offset, s.data(), s.size()) || !layout(s.data(), s.size(), l)) {
    why = "no sound FAT boot sector";
    return false;
  }
  image_ = &image;
  offset_ = offset;
  bits_ = l.bits;
  sectorbytes_ = l.sectorbytes;
  clusterbytes_ = l.sectorbytes * l.clustersectors;
  rootoffset_ = offset + std::uint64_t{l.reserved + l.fats * l.fatsectors} * l.sectorbytes;
  rootbytes_ = l.rootsectors * l.sectorbytes;
  rootcluster_ = l.rootcluster;
  dataoffset_ = offset + std::uint64_t{l.datasector} * l.sectorbytes;
  // Only as many clusters as the FAT has entries for: a FAT that is too
  // small for its volume leaves the rest unreachable.
  const std::uint64_t fatbytes = std::uint64_t{l.fatsectors} * l.sectorbytes;
  const std::uint64_t entries = fatbytes * 8 / static_cast<std::uint64_t>(bits_);
  clusters_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(l.clusters, entries - 2));
  const std::uint64_t needed = (std::uint64_t{clusters_} + 2) * bits_ / 8 + 2;
  if (needed > most) {
    why = "a FAT larger than the " + std::to_string(kMaxFatBytes >> 20) +
          " MiB read of one disk's FATs";
    return false;
  }
  fat_.assign(static_cast<std::size_t>(std::min(needed, fatbytes)), '\0');
  if (!image.readat(offset + std::uint64_t{l.reserved} * l.sectorbytes, fat_.data(), fat_.size())) {
    why = "the image ends inside its FAT";
    return false;
  }
  fat_.resize(static_cast<std::size_t>(needed), '\0');
  return true;
}

std::uint32_t Volume::next(std::uint32_t cluster) const {
  const auto* f = reinterpret_cast<const unsigned char*>(fat_.data());
  std::uint32_t v = 0;
  if (bits_ == 12) {
    const std::size_t at = cluster + cluster / 2;
    v = u16(f + at);
    v = (cluster & 1) ? v >> 4 : v & 0xFFF;
    if (v >= 0xFF8) return kEnd;
    if (v == 0xFF7) return kBad;
  } else if (bits_ == 16) {
    v = u16(f + std::size_t{cluster} * 2);
    if (v >= 0xFFF8) return kEnd;
    if (v == 0xFFF7) return kBad;
  } else {
    v = u32(f + std::size_t{cluster} * 4) & 0x0FFFFFFF;
    if (v >= 0x0FFFFFF8) return kEnd;
    if (v == 0x0FFFFFF7) return kBad;
  }
  return v;
}

// Follows the chain from first for at most most clusters. A loop shows as a
// cluster met twice; since no chain is followed further than most, a loop
// ends the walk, and the sort afterwards finds it.
bool Volume::chain(std::uint32_t first, std::uint64_t most, std::vector<std::uint32_t>& clusters,
                   std::string& why) const {
  clusters.clear();
  std::uint32_t c = first;
  while (clusters.size() < most) {
    if (c < 2 || c >= clusters_ + 2) {
      why = "a cluster chain leads outside the volume";
      return false;
    }
    clusters.push_back(c);
    const std::uint32_t n = next(c);
    if (n == kEnd) break;
    if (n == kBad) {
      why = "a cluster chain runs into a bad cluster";
      return false;
    }
    c = n;
  }
  std::vector<std::uint32_t> sorted = clusters;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    why = "a cluster chain loops";
    return false;
  }
  return true;
}

bool Volume::read(const Entry& file, std::uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& got, std::string& why) {
  got = 0;
  if (offset >= file.size || size == 0) return true;
  const std::uint64_t end = std::min<std::uint64_t>(file.size, offset + size);
  const std::uint64_t needed = (end + clusterbytes_ - 1) / clusterbytes_;
  if (file.cluster == 0) {
    why = "a file of " + std::to_string(file.size) + " bytes with no clusters";
    return false;
  }
  if (chainfirst_ != file.cluster || chain_.size() < needed) {
    chainfirst_ = 0;
    if (!chain(file.cluster, needed, chain_, why)) return false;
    if (chain_.size() < needed) {
      why = "its cluster chain ends before its size";
      return false;
    }
    chainfirst_ = file.cluster;
  }
  for (std::uint64_t at = offset; at < end;) {
    const std::uint64_t index = at / clusterbytes_, within = at % clusterbytes_;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(clusterbytes_ - within, end - at));
    const std::uint64_t from =
        dataoffset_ + (std::uint64_t{chain_[index]} - 2) * clusterbytes_ + within;
    if (!image_->readat(from, buffer + got, n)) {
      why = "the image ends inside the file";
      return false;
    }
    got += n;
    at += n;
  }
  return true;
}

bool Volume::folderbytes(const Entry* folder, std::string& bytes, std::string& why) {
  if (!folder && bits_ != 32) {
    bytes.assign(rootbytes_, '\0');
    if (!image_->readat(rootoffset_, bytes.data(), bytes.size())) {
      why = "the image ends inside its root folder";
      return false;
    }
    return true;
  }
  std::vector<std::uint32_t> clusters;
  if (!chain(folder ? folder->cluster : rootcluster_, kMaxFolderBytes / clusterbytes_ + 1, clusters,
             why)) {
    return false;
  }
  bytes.assign(clusters.size() * clusterbytes_, '\0');
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    if (folderseen_[clusters[i]] || fileseen_[clusters[i]]) {
      why = "a folder that holds itself or crosses another; not read again";
      return false;
    }
    const std::uint64_t from = dataoffset_ + (std::uint64_t{clusters[i]} - 2) * clusterbytes_;
    if (!image_->readat(from, bytes.data() + i * clusterbytes_, clusterbytes_)) {
      why = "the image ends inside a folder";
      return false;
    }
  }
  for (const std::uint32_t c : clusters) folderseen_[c] = true;
  return true;
}

// Marks the clusters of a file's chain as its own; false, with why, where
// an entry listed before holds one of them. A chain that loops or leads
// out is left to the read of the file to report.
bool Volume::claim(const Entry& file, std::string& why) {
  if (file.cluster == 0 || file.size == 0) return true;
  std::vector<std::uint32_t> clusters;
  std::string broken;
  if (!chain(file.cluster, (std::uint64_t{file.size} + clusterbytes_ - 1) / clusterbytes_, clusters,
             broken)) {
    return true;
  }
  for (const std::uint32_t c : clusters) {
    if (fileseen_[c] || folderseen_[c]) {
      why = "its cluster chain crosses another file's; not read";
      return false;
    }
  }
  for (const std::uint32_t c : clusters) fileseen_[c] = true;
  return true;
}

// Lists a folder (the root for null) into entries, and the folders below
// it; false, with why, only where its own entries can't be read.
bool Volume::listfolder(const Entry* folder, int depth, std::vector<Entry>& entries,
                        std::vector<Problem>& problems, std::size_t limit, bool& full,
                        std::string& why) {
  std::string bytes;
  if (!folderbytes(folder, bytes, why)) return false;
  const std::string prefix = folder ? folder->path + "/" : "";
  LongName longname;
  for (std::size_t at = 0; at + 32 <= bytes.size() && !full; at += 32) {
    const auto* e = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (e[0] == 0x00) break;  // no entry after this one was ever used
    const std::uint8_t attributes = e[11];
    if ((attributes & 0x3F) == 0x0F && e[0] != 0xE5) {
      longname.add(e);
      continue;
    }
    // Deleted entries, the volume's label, "." and "..".
    if (e[0] == 0xE5 || (attributes & 0x08) ||
        (e[0] == '.' && (e[1] == ' ' || (e[1] == '.' && e[2] == ' ')))) {
      longname.reset();
      continue;
    }
    std::string name = longname.take(e);
    if (name.empty()) name = shortname(e, e[12]);
    Entry entry;
    entry.path = prefix + name;
    entry.folder = (attributes & 0x10) != 0;
    entry.cluster = u16(e + 26) | (bits_ == 32 ? std::uint32_t{u16(e + 20)} << 16 : 0u);
    entry.size = entry.folder ? 0 : u32(e + 28);
    if (entries.size() >= limit) {
      full = true;
      return true;
    }
    if (!entry.folder) {
      std::string crossed;
      if (claim(entry, crossed)) {
        entries.push_back(entry);
      } else {
        problems.push_back({entry.path, crossed});
      }
      continue;
    }
    entries.push_back(entry);
    std::string failed;
    if (entry.cluster == 0) {
      problems.push_back({entry.path, "a folder that points at the root; not read"});
    } else if (depth + 1 > kMaxFolderDepth) {
      problems.push_back({entry.path, "deeper than the " + std::to_string(kMaxFolderDepth) +
                                          " folders read; not read"});
    } else if (!listfolder(&entry, depth + 1, entries, problems, limit, full, failed)) {
      problems.push_back({entry.path, failed});
    }
  }
  return true;
}

bool Volume::list(std::vector<Entry>& entries, std::vector<Problem>& problems, std::size_t limit,
                  std::string& why) {
  folderseen_.assign(std::size_t{clusters_} + 2, false);
  fileseen_.assign(std::size_t{clusters_} + 2, false);
  bool full = false;
  if (!listfolder(nullptr, 0, entries, problems, limit, full, why)) {
    why = "its root folder can't be read: " + why;
    return false;
  }
  if (full) {
    why = "more than " + std::to_string(limit) + " files and folders";
    return false;
  }
  return true;
}

}  // namespace psri::fat
