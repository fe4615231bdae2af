// SPDX-License-Identifier: MIT
// Telling containers by their bytes, the bytes of a file on disk, members'
// names, and the disk images' side of the containers.
#include "containers/container.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "fat/fat.hpp"

namespace psri::tool {

bool Budget::take(std::uint64_t n, std::string& why) {
  if (n > left) {
    why = "past the " + std::to_string(bound >> 20) + " MiB read from one container; not read";
    left = 0;
    return false;
  }
  left -= n;
  return true;
}

namespace {

bool starts(std::string_view head, std::string_view signature, std::size_t at = 0) {
  return head.size() >= at + signature.size() && head.substr(at, signature.size()) == signature;
}

// An archive's signature at the start: zip (a member, or the end of an
// empty one), rar 4 and 5, 7z, cab, lha's "-lh?-" method after two bytes,
// the compressed streams a tar comes in, a tar's "ustar", and ISO 9660's
// first volume descriptor in sector 16.
bool archivesignature(std::string_view h) {
  using namespace std::string_view_literals;
  return starts(h, "PK\x03\x04"sv) || starts(h, "PK\x05\x06"sv) || starts(h, "Rar!\x1A\x07"sv) ||
         starts(h, "7z\xBC\xAF\x27\x1C"sv) || starts(h, "MSCF\0\0\0\0"sv) ||
         (starts(h, "-l"sv, 2) && h.size() > 6 && h[6] == '-' && (h[3] == 'h' || h[3] == 'z')) ||
         starts(h, "\x1F\x8B"sv) ||
         (starts(h, "BZh"sv) && h.size() > 3 && h[3] >= '1' && h[3] <= '9') ||
         starts(h,
                "\xFD"
                "7zXZ\0"sv) ||
         starts(h, "ustar"sv, 257) ||
         starts(h,
                "\x01"
                "CD001"sv,
                32768);
}

}  // namespace

ContainerKind containerkind(const ByteSource& bytes) {
  // The first sector holds every signature but ISO 9660's, which is read
  // on its own: a walk looks at every file it meets, most of them no
  // container, and reads little of each.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), 512)), '\0');
  if (head.size() < kSmallestContainer || !bytes.readat(0, head.data(), head.size()))
    return ContainerKind::kNone;
  if (archivesignature(head)) return ContainerKind::kArchive;
  char iso[6];
  if (bytes.size() >= kHeadBytes && bytes.readat(32768, iso, sizeof iso) &&
      std::string_view(iso, sizeof iso) == std::string_view("\x01"
                                                            "CD001",
                                                            6)) {
    return ContainerKind::kArchive;
  }
  const auto* sector = reinterpret_cast<const unsigned char*>(head.data());
  if (fat::bootsector(sector, head.size())) return ContainerKind::kDiskImage;
  const bool mbr = head.size() >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
  return mbr && !fat::volumes(bytes).empty() ? ContainerKind::kDiskImage : ContainerKind::kNone;
}

ContainerKind containerkind(std::string_view head) {
  if (head.size() < kSmallestContainer) return ContainerKind::kNone;
  if (archivesignature(head)) return ContainerKind::kArchive;
  const fat::MemoryBytes bytes(head);
  if (!fat::volumes(bytes).empty()) return ContainerKind::kDiskImage;
  // An MBR's partitions lie past the head: one whose table names a FAT
  // partition is opened to see.
  if (head.size() >= 512 && static_cast<unsigned char>(head[510]) == 0x55 &&
      static_cast<unsigned char>(head[511]) == 0xAA) {
    for (int i = 0; i < 4; ++i) {
      if (fat::fatpartition(static_cast<std::uint8_t>(head[446 + 16 * i + 4]))) {
        return ContainerKind::kDiskImage;
      }
    }
  }
  return ContainerKind::kNone;
}

bool membername(std::string& name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.front() == '/') return false;
  std::string plain;
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + at, end - at);
    if (part == "..") return false;
    if (!part.empty() && part != ".") plain += (plain.empty() ? "" : "/") + std::string(part);
    at = end + 1;
  }
  if (plain.empty()) return false;
  name = std::move(plain);
  return true;
}

namespace {

// A disk image: every FAT volume on it, as one folder, or with several
// volumes each as a folder "partition1", "partition2", ... in the order of
// the MBR.
class DiskImage final : public Container {
 public:
  bool open(const ByteSource& bytes, Budget& budget, std::string& why) {
    budget_ = &budget;
    const std::vector<std::uint64_t> offsets = fat::volumes(bytes);
    if (offsets.empty()) {
      why = "no FAT file system in it";
      return false;
    }
    volumes_.resize(offsets.size());
    // Every FAT of the disk together within the bound of one: an MBR that
    // names one volume four times, or volumes that overlap, can't make it
    // read four.
    std::uint64_t fatleft = fat::kMaxFatBytes;
    for (std::size_t v = 0; v < offsets.size(); ++v) {
      const std::string prefix = offsets.size() == 1 ? "" : "partition" + std::to_string(v + 1);
      std::string failed;
      std::vector<fat::Entry> entries;
      std::vector<fat::Problem> problems;
      if (!volumes_[v].open(bytes, offsets[v], fatleft, failed) ||
          !volumes_[v].list(entries, problems, kMaxMembers - members_.size(), failed)) {
        if (offsets.size() == 1 && entries.empty()) {
          why = failed;
          return false;
        }
        notes_.push_back({prefix, failed});
      }
      fatleft -= std::min(fatleft, volumes_[v].fatbytes());
      if (!prefix.empty()) {
        members_.push_back({prefix, Member::Kind::kFolder, -1, false});
        where_.push_back({v, {}});
      }
      for (const fat::Problem& p : problems) {
        notes_.push_back(
            {prefix.empty() || p.path.empty() ? prefix + p.path : prefix + "/" + p.path, p.why});
      }
      for (fat::Entry& e : entries) add(v, prefix, std::move(e));
    }
    return true;
  }

  bool read(std::size_t index, std::size_t limit, std::string& bytes, std::string& why) override {
    const auto& [volume, entry] = where_[index];
    if (index != last_) bytes.clear();
    last_ = index;
    const std::size_t had = bytes.size();
    const std::uint64_t want = std::min<std::uint64_t>(entry.size, std::uint64_t{limit} + 1);
    if (want <= had) return true;
    if (!budget_->take(want - had, why)) return false;
    bytes.resize(static_cast<std::size_t>(want));
    std::size_t got = 0;
    const bool ok =
        volumes_[volume].read(entry, had, bytes.data() + had, bytes.size() - had, got, why);
    bytes.resize(had + got);
    return ok;
  }

 private:
  // A volume's entry as a member, prefix its folder ("" for the only
  // volume). A name that would lead out is the walk's to report, as an
  // archive's is.
  void add(std::size_t volume, const std::string& prefix, fat::Entry e) {
    Member m;
    m.name = prefix.empty() ? e.path : prefix + "/" + e.path;
    m.kind = e.folder ? Member::Kind::kFolder : Member::Kind::kFile;
    m.size = e.size;
    const std::string raw = m.name;
    if (!membername(m.name)) {
      m.kind = Member::Kind::kUnsafe;
      m.name = raw;
    }
    members_.push_back(std::move(m));
    where_.push_back({volume, std::move(e)});
  }

  Budget* budget_ = nullptr;
  std::vector<fat::Volume> volumes_;
  std::vector<std::pair<std::size_t, fat::Entry>> where_;  // each member's volume and entry
  std::size_t last_ = static_cast<std::size_t>(-1);        // the member read last
};

}  // namespace

std::unique_ptr<Container> opencontainer(const ByteSource& bytes, ContainerKind kind,
                                         Budget& budget, std::string& why) {
  if (kind == ContainerKind::kArchive) return openarchive(bytes, budget, why);
  if (kind != ContainerKind::kDiskImage) {
    why = "not an archive or a disk image";
    return nullptr;
  }
  auto image = std::make_unique<DiskImage>();
  if (!image->open(bytes, budget, why)) return nullptr;
  return image;
}

}  // namespace psri::tool
