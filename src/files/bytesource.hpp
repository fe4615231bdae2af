// SPDX-License-Identifier: MIT
// Bytes read where they are asked for: what the disk image reader and the
// archive reader take, whether the bytes lie in a file on disk or in
// memory (a member read out of another container, a test's bytes).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/files.hpp"

namespace psri::tool {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Reads exactly size bytes at offset; false when they are not all there.
  [[nodiscard]] virtual bool readat(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
};

// Bytes in memory; the view must outlive it.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] bool readat(std::uint64_t offset, void* buffer, std::size_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size > 0) std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }

 private:
  std::string_view bytes_;
};

// The bytes of a file on disk, opened as every input is (InputFile).
class FileBytes final : public ByteSource {
 public:
  [[nodiscard]] bool open(const std::string& path, std::string& why) {
    return file_.open(path, why);
  }
  [[nodiscard]] std::uint64_t size() const override { return file_.size(); }
  [[nodiscard]] bool readat(std::uint64_t offset, void* buffer, std::size_t size) const override {
    return file_.readat(offset, buffer, size);
  }

 private:
  InputFile file_;
};

}  // namespace psri::tool
