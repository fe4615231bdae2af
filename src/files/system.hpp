// SPDX-License-Identifier: MIT
// The few things the file room asks of the system to list a folder and to
// write an output, one set for Unix (system_unix.cpp) and one for Windows
// (system_windows.cpp).
// The rules that use them are written once, in output.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.hpp"

namespace psri::tool::system {

// What is at an output's name.
enum class Kind {
  kAbsent,     // nothing: a new file is made
  kDirectory,  // an error
  kRegular,    // a file: replaced, or written in place
  kStream,     // a FIFO, a device, a name for an open descriptor: written into
};

struct Target {
  std::string path;  // the name to write: links followed, to where they end
  Kind kind = Kind::kAbsent;
  // The caller may not write the file; --force replaces it all the same,
  // where its folder allows.
  bool denied = false;
  std::uint64_t links = 1;  // its names (hard links)
  // The name itself is a symbolic link (a reparse point on Windows), which
  // path has followed.
  bool symlink = false;
  // What a replacement keeps of the file: its mode, owner and group on Unix,
  // its attributes (in mode) on Windows.
  std::uint32_t mode = 0, owner = 0, group = 0;
};

// One entry of a folder, as its listing tells it.
struct FolderEntry {
  std::filesystem::path name;
  bool link = false;     // a symbolic link (a reparse point on Windows)
  bool folder = false;   // a folder; for a link, that it leads to one
  bool regular = false;  // a regular file; for a link, that it leads to one
};

// Lists the folder's entries but "." and "..", in no order, into entries;
// false, with why, where the folder can't be read to its end (entries then
// holds what was read). Windows takes every name as it is listed, one
// ending in a dot or a space and a path past MAX_PATH among them.
[[nodiscard]] bool listfolder(const std::filesystem::path& folder,
                              std::vector<FolderEntry>& entries, std::string& why);

// Reads standard input as readinput reads "-": a file redirected to it
// has a size, a pipe has none.
[[nodiscard]] bool readstdin(std::size_t limit, bool whole, Input& in, std::string& why);

// Looks at path as an output: what is there, its links followed.
[[nodiscard]] bool probe(const std::string& path, Target& target, std::string& why);

// Writes bytes into what is at the target: over its content (truncate, for
// a file of several names) or as a stream takes them.
[[nodiscard]] bool writeinto(const Target& target, std::string_view bytes, bool truncate,
                             std::string& why);

// Puts a new file holding bytes at path in one step, if nothing is there:
// the file is written unnamed (O_TMPFILE) in path's folder, synced first
// if durable, then linked in under the name, which fails if anything
// (a file, a link, a folder) holds it. Nothing half written is ever seen
// under the name, and nothing is left if the program ends meanwhile.
// False, with nothing made, where the name is taken or the system can't
// (a file system without unnamed files, no /proc, Windows): the caller
// then goes the usual way, which also gives any error its message.
[[nodiscard]] bool makenew(const std::string& path, std::string_view bytes, bool durable);

// What every temporary file's name has after the name of the file it
// will replace, and before its six random characters: a later run can
// tell its own leftovers by it.
inline constexpr const char* kTempSuffix = ".psri-tmp-";

// A temporary file beside a target, for a replacement of the target whole:
// made with O_CREAT | O_EXCL (CREATE_NEW) under a random name, given what
// the target's file had (or a new file's mode), written, and put in the
// target's place in one step; or removed. While it exists the handler of
// the signals (console events) that end the program knows it and removes
// it, and once one has come no temporary file is made any more.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // removes the file unless it was committed

  [[nodiscard]] bool create(const Target& target, std::string& why);
  [[nodiscard]] bool write(std::string_view bytes, std::string& why);
  // Reads all that was written to it, from its start, into bytes, once
  // nothing more will be: a scratch file, as one that is abandoned serves.
  [[nodiscard]] bool readback(std::string& bytes, std::string& why);
  // Closes it and puts it in the target's place; durable syncs it first.
  [[nodiscard]] bool commit(bool durable, std::string& why);
  // Closes and removes it.
  void abandon() noexcept;

 private:
  void release(bool remove) noexcept;
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE
  void* slot_ = nullptr;       // where the handler finds its name
  std::string target_;
  std::uint32_t attributes_ = 0;  // Windows: the attributes the target keeps
};

// The reasons both platforms give in the same words.
inline constexpr const char* kIsDirectory = "Is a directory";
inline constexpr const char* kNoSuchFile = "No such file or directory";
inline constexpr const char* kDeniedUnlessForced = "Permission denied (--force replaces it)";

}  // namespace psri::tool::system
