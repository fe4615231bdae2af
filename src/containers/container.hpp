// SPDX-License-Identifier: MIT
// Archives and disk images, each a folder to the tool: a listing of its
// members, made once as it is opened, and a member's bytes read into memory
// under a bound. One implementation per kind (the archives libarchive
// reads, the FAT images of the tool's own reader), so that the walk and the
// commands never learn which kind they read. Nothing is ever extracted to
// disk, and a member's name never becomes a path on disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/bytesource.hpp"

namespace psri::tool {

// The bounds on one container and all it holds, whatever its headers claim.
// More members than any disk magazine's CD holds, by far; a listing past
// this is a container made to exhaust the walk.
inline constexpr std::size_t kMaxMembers = 100000;
// The bytes decompressed (or read, from a disk image) while a container and
// those inside it are read, skipped members' bytes as well: room for a
// CD's worth of members looked into, and an end to a bomb. A container
// larger than a few MiB gets as many times its own size as
// kMaxExpansion allows (the ratio at which Apache POI, too, takes a zip
// for a bomb), so that a zip of 100,000 honest reviews is read whole.
inline constexpr std::uint64_t kMaxContainerBytes = 256u << 20;
inline constexpr std::uint64_t kMaxExpansion = 100;
// A container is opened inside another at most this deep: a zip of disk
// images on a CD is three; deeper nesting is no collection's.
inline constexpr int kMaxNesting = 4;

// The bytes a member is looked at to tell a container: an ISO 9660 image's
// first volume descriptor lies at 32 KiB.
inline constexpr std::size_t kHeadBytes = 32774;

// The fewest bytes a container is told by: gzip's two-byte signature (an
// empty gzip stream is 20 bytes, an empty zip 22, and a file cut short
// after its signature is still a container that can't be read). Nothing
// smaller is looked into.
inline constexpr std::size_t kSmallestContainer = 2;

enum class ContainerKind { kNone, kArchive, kDiskImage };

// What the first bytes of a file tell: an archive by its signature (zip,
// rar, 7z, lha, cab, tar and the gzip, bzip2 and xz that may hold one, ISO
// 9660), a disk image by a sound boot sector or an MBR whose partitions
// hold one. Names play no part.
[[nodiscard]] ContainerKind containerkind(const ByteSource& bytes);
// The same for a member's first bytes (kHeadBytes of them, or all there
// are), with size its whole size.
[[nodiscard]] ContainerKind containerkind(std::string_view head);

struct Member {
  std::string name;  // its path inside, '/' between folders, UTF-8
  enum class Kind { kFile, kFolder, kLink, kUnsafe, kOther };
  Kind kind = Kind::kFile;
  std::int64_t size = -1;  // as the container tells it; -1 when it doesn't
  bool encrypted = false;
};

// The bytes read out of one container and those inside it, against
// kMaxContainerBytes or kMaxExpansion times the size of the file on disk
// they lie in, whichever is more.
struct Budget {
  std::uint64_t left = kMaxContainerBytes;
  std::uint64_t bound = kMaxContainerBytes;
  [[nodiscard]] static Budget forhost(std::uint64_t hostbytes) {
    const std::uint64_t most = std::max(kMaxContainerBytes, hostbytes * kMaxExpansion);
    return {most, most};
  }
  // Takes n bytes from what is left; false, with why, past the bound.
  [[nodiscard]] bool take(std::uint64_t n, std::string& why);
};

class Container {
 public:
  virtual ~Container() = default;
  // Every member, in the container's order.
  [[nodiscard]] const std::vector<Member>& members() const { return members_; }
  // What the listing left out and why: a member skipped (its name), or a
  // listing cut short (no name).
  struct Note {
    std::string member;
    std::string why;
  };
  [[nodiscard]] const std::vector<Note>& notes() const { return notes_; }
  // Reads member index into bytes: at most limit bytes, and one more where
  // there are more (which tells a caller it is larger). Where bytes holds
  // the member's first bytes, as the call before this one read them, it
  // reads on after them; else from the start. Members read in the order of
  // the listing are read in one pass.
  [[nodiscard]] virtual bool read(std::size_t index, std::size_t limit, std::string& bytes,
                                  std::string& why) = 0;

 protected:
  std::vector<Member> members_;
  std::vector<Note> notes_;
};

// Opens bytes (which must outlive the container) as a container of kind;
// null with why when it can't be read at all.
[[nodiscard]] std::unique_ptr<Container> opencontainer(const ByteSource& bytes, ContainerKind kind,
                                                       Budget& budget, std::string& why);

// The archive reader's half of opencontainer, where the build has one.
[[nodiscard]] std::unique_ptr<Container> openarchive(const ByteSource& bytes, Budget& budget,
                                                     std::string& why);

// A member's name made safe and plain: '\' as '/', no "./", no empty parts,
// no trailing '/'. False for a name that would lead out of the container
// (an absolute path, a ".." part) or is empty.
[[nodiscard]] bool membername(std::string& name);

}  // namespace psri::tool
