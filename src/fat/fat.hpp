// SPDX-License-Identifier: MIT
// A read-only reader of the FAT12, FAT16 and FAT32 file systems that disk
// images hold: a floppy's boot sector at the image's start, or the FAT
// partitions of a hard disk's MBR. Every byte of an image is untrusted: a
// number that points outside the image, a cluster chain that loops, crosses
// or ends early, and a folder that contains itself are found and reported,
// and nothing is read without a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/bytesource.hpp"

namespace psri::fat {

using tool::ByteSource;
using tool::MemoryBytes;

// The most a folder holds: FAT allows 65,536 entries of 32 bytes.
inline constexpr std::size_t kMaxFolderBytes = 65536 * 32;
// The deepest folder read: a DOS path has at most 64 characters, so no real
// disk holds folders more than 32 deep; 64 leaves room.
inline constexpr int kMaxFolderDepth = 64;
// The largest FAT held in memory: a FAT32 volume of 2 TiB in 32 KiB
// clusters needs 256 MiB; disks of magazines are far smaller.
inline constexpr std::uint64_t kMaxFatBytes = 64u << 20;

struct Problem {
  std::string path;  // of the folder or file, below the root
  std::string why;
};

struct Entry {
  std::string path;  // below the volume's root, '/' between folders, UTF-8
  bool folder = false;
  std::uint32_t cluster = 0;  // the first cluster (0: none, an empty file)
  std::uint32_t size = 0;     // bytes, for a file
};

// Whether bytes hold a sound FAT boot sector: a jump, a BIOS parameter
// block whose numbers agree with each other and with a FAT file system.
[[nodiscard]] bool bootsector(const unsigned char* sector, std::size_t size);

// Whether an MBR partition type is one of FAT's.
[[nodiscard]] bool fatpartition(std::uint8_t type);

// Where the FAT file systems of an image begin: {0} for a volume at the
// image's start, else the byte offsets of the MBR's partitions that hold
// one (primary partitions only). Empty when the image holds none.
[[nodiscard]] std::vector<std::uint64_t> volumes(const ByteSource& image);

// One FAT file system of an image.
class Volume {
 public:
  // Reads the boot sector at offset and the first FAT, of at most most
  // bytes; false with why.
  [[nodiscard]] bool open(const ByteSource& image, std::uint64_t offset, std::uint64_t most,
                          std::string& why);
  [[nodiscard]] bool open(const ByteSource& image, std::uint64_t offset, std::string& why) {
    return open(image, offset, kMaxFatBytes, why);
  }
  // The bytes of the FAT held in memory.
  [[nodiscard]] std::uint64_t fatbytes() const { return fat_.size(); }

  // Every file and folder below the root, folders before what they hold, in
  // the order of their folders' entries; at most limit of them. Deleted
  // entries, volume labels, "." and ".." are left out; a long name is used
  // where its entries are whole and match their short name. A folder that
  // can't be read (a chain broken or looping, one seen before) is left out
  // with a note in problems, and so is a file whose cluster chain runs into
  // clusters an entry listed before it holds; false only where the root
  // itself can't be read, or more than limit entries were found.
  [[nodiscard]] bool list(std::vector<Entry>& entries, std::vector<Problem>& problems,
                          std::size_t limit, std::string& why);

  // Reads a file's bytes from the offset given on, at most size of them, by
  // its cluster chain; false with why where the chain is broken, loops, or
  // runs past the image.
  [[nodiscard]] bool read(const Entry& file, std::uint64_t offset, char* buffer, std::size_t size,
                          std::size_t& got, std::string& why);

 private:
  [[nodiscard]] std::uint32_t next(std::uint32_t cluster) const;
  [[nodiscard]] bool chain(std::uint32_t first, std::uint64_t most,
                           std::vector<std::uint32_t>& clusters, std::string& why) const;
  [[nodiscard]] bool folderbytes(const Entry* folder, std::string& bytes, std::string& why);
  [[nodiscard]] bool claim(const Entry& file, std::string& why);
  [[nodiscard]] bool listfolder(const Entry* folder, int depth, std::vector<Entry>& entries,
                                std::vector<Problem>& problems, std::size_t limit, bool& full,
                                std::string& why);

  const ByteSource* image_ = nullptr;
  std::uint64_t offset_ = 0;  // of the boot sector in the image
  int bits_ = 0;              // 12, 16 or 32
  std::uint32_t sectorbytes_ = 0, clusterbytes_ = 0;
  std::uint64_t rootoffset_ = 0;  // FAT12/16: the fixed root folder
  std::uint32_t rootbytes_ = 0;
  std::uint32_t rootcluster_ = 0;  // FAT32: the root folder's chain
  std::uint64_t dataoffset_ = 0;   // cluster 2's first byte
  std::uint32_t clusters_ = 0;     // data clusters, numbered 2 to clusters_ + 1
  std::string fat_;                // the first FAT
  std::vector<bool> folderseen_;   // clusters of the folders listed so far
  std::vector<bool> fileseen_;     // clusters of the files listed so far
  // The chain of the file read last, so that reading it on in parts does
  // not follow the chain anew for each part.
  std::uint32_t chainfirst_ = 0;
  std::vector<std::uint32_t> chain_;
};

}  // namespace psri::fat
