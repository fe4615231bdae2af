// SPDX-License-Identifier: MIT
// The tool's inputs and outputs: files read with a bound on their size and
// type, and outputs written whole or not at all, with every write checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace psri::tool {

// The largest source that pack reads, and the most of a review file that
// any command reads: the viewer shows at most 105 rows of 76 cells, so the
// rest of a larger file only counts towards its size.
inline constexpr std::size_t kMaxSourceBytes = 4 << 20;
inline constexpr std::size_t kMaxReviewBytes = 4 << 20;
// A PSF font of 8x16 glyphs is a few kilobytes; gzip'd or not, anything
// this large on disk is no console font.
inline constexpr std::size_t kMaxFontBytes = 4 << 20;

struct Input {
  std::string name;       // as given; "-" is standard input
  std::string bytes;      // at most the bound's bytes from the start
  std::int64_t size = 0;  // the true size in bytes, beyond the bound too
};

// An input file held open to be read at any offset (a disk image, an
// archive), opened the one way every input is: without blocking on the
// open (a FIFO can't hang it), and only where the descriptor is a regular
// file, not a folder, a device or a file the kernel makes as it is read
// (/proc, /sys). readinput opens its files through it too.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  [[nodiscard]] bool open(const std::string& path, std::string& why);
  // The file's size as it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Reads exactly size bytes at offset; false when they are not all there.
  [[nodiscard]] bool readat(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Reads what is left from the current position (the start, after open),
  // as readinput reads a file.
  [[nodiscard]] bool readrest(std::size_t limit, bool whole, Input& in, std::string& why) const;

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE
  std::uint64_t size_ = 0;
};

// Reads path ("-": standard input) as a regular file of at most limit
// bytes. whole says whether a larger file is an error (a source, a font) or
// read up to the bound (a review file), whose true size then comes from
// the file system. A stream (a pipe, a terminal) has no size to tell: one
// that goes on past the bound is an error either way. why gets the reason
// on failure.
[[nodiscard]] bool readinput(const std::string& path, std::size_t limit, bool whole, Input& in,
                             std::string& why);

struct WriteOptions {
  // Replace a file the caller may not write to, as long as its folder
  // allows it.
  bool force = false;
  // Sync the file to disk before it replaces the old one. A caller that
  // writes many files (a site, which can be made again) syncs their folder
  // once at the end instead (syncfilesystem).
  bool durable = true;
  // Only ever replace: a file of several links is replaced, not written
  // through, and a symbolic link or anything but a regular file (a FIFO, a
  // device) is refused at once, so that a folder of the program's own files
  // never writes into a file outside it or waits on a FIFO.
  bool replaceonly = false;
  // The name is most likely not there yet (a site's file its last run did
  // not write): the file is put there in one step, with no look at the name
  // first, and only if something is there after all does the usual way
  // follow. In a folder that many threads write into, each look at a new
  // name and each create waits on the folder's lock; this is one wait a
  // file instead of three.
  bool expectnew = false;
};

// An output written in parts and put in place whole, as writefile would
// put it (a symlink followed, mode, owner and group kept, a read-only file
// refused without force), for one too large to hold in memory at once:
// what is written goes to a temporary file that takes the output's place
// at commit. Anything but a regular file (or nothing) at the name is
// refused, and the write options are those of writefile (expectnew aside:
// a streamed output is always put in place by a rename). Abandoned (or
// destroyed before commit), nothing of it stays.
class StreamedOutput {
 public:
  StreamedOutput();
  StreamedOutput(const StreamedOutput&) = delete;
  StreamedOutput& operator=(const StreamedOutput&) = delete;
  ~StreamedOutput();
  [[nodiscard]] bool open(const std::string& path, std::string& why,
                          const WriteOptions& options = {});
  // Failures are kept for commit to report.
  void write(std::string_view bytes);
  [[nodiscard]] bool commit(std::string& why);

 private:
  struct State;
  State* state_;
};

// A scratch file beside an output, for what is gathered as it comes and
// is too large to hold meanwhile: written, then read back whole once, and
// removed when done with (or when a signal ends the program). Named as a
// temporary file of the output it is beside, so that one a killed run
// left is known and removed as they are.
class ScratchFile {
 public:
  ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();
  [[nodiscard]] bool open(const std::string& beside, std::string& why);
  // Failures are kept for readall to report.
  void write(std::string_view bytes);
  // All that was written; the file is gone after.
  [[nodiscard]] bool readall(std::string& bytes, std::string& why);

 private:
  struct State;
  State* state_;
};

// Whether name is one of the temporary files psri-tool makes beside an
// output (NAME.psri-tmp-XXXXXX): a run that finds one of its own left by
// an earlier run that was killed may remove it.
[[nodiscard]] bool istemporaryname(std::string_view name);

// Syncs the whole file system that folder lies on to disk (syncfs: one
// call for a site's thousands of files, where a sync of each would take
// far longer); false with why on failure.
[[nodiscard]] bool syncfilesystem(const std::string& folder, std::string& why);

// Writes bytes to path ("-": standard output), keeping what cp keeps:
// - A regular file (or a symlink to one, which is followed) is replaced
//   through a temporary file in its own folder and a rename, so that it is
//   either left as it was or holds all of bytes, with its mode, group and
//   (where the process may set it) owner kept.
// - A file with more than one link is written in place once bytes are
//   ready, so that every one of its names sees the new content.
// - A file the caller has no write permission for is refused, unless
//   force is given.
// - A path that exists and is not a regular file (a FIFO, a device,
//   /dev/stdout) is written into, never replaced; a directory is an error.
[[nodiscard]] bool writefile(const std::string& path, std::string_view bytes, std::string& why,
                             const WriteOptions& options = {});

// Writes all of bytes to standard output; false with why on a failed write.
[[nodiscard]] bool writestdout(std::string_view bytes, std::string& why);

// The read loop of readinput on every platform: chunks from read (which
// returns the bytes read, 0 at the end, or -1 with why set), at most limit
// bytes and one more to tell whether there are more, with the errors of a
// file or a stream past the bound.
using ChunkReader = long (*)(void* source, char* buffer, std::size_t size, std::string& why);
[[nodiscard]] bool readbounded(ChunkReader read, void* source, std::size_t limit, bool whole,
                               bool regular, Input& in, std::string& why);
[[nodiscard]] std::string toolarge(std::size_t limit);

// Whether standard error is a terminal (a console on Windows).
[[nodiscard]] bool stderristerminal();

// The platform's start for psri-tool: on Windows the arguments are read as
// UTF-16 and given on as UTF-8 (kept in args), and a console shows UTF-8
// and colour sequences while the tool runs; elsewhere the characters of
// names are UTF-8 (LC_CTYPE), whatever the locale.
void platformstart(int& argc, char**& argv, std::vector<std::string>& args,
                   std::vector<char*>& pointers);

// The font --png draws with unless --font names another: the system's
// console font on Linux; on Windows the one shipped beside psri-tool.exe.
[[nodiscard]] std::string defaultfont();

// Removes the temporary file of a write that a signal interrupts, for
// every signal whose default action ends the program; a write past the
// file size limit fails with its error instead of ending the program.
// Called once, before the first write.
void cleanuponsignals();
// For a command that writes no file: SIGXFSZ acts again as the program
// found it, rather than being ignored for the sake of writes.
void keepfilesizesignal();

// The tool's paths are UTF-8 on every platform: as the standard library's
// paths (which on Windows are UTF-16), and back, with '/' between folders.
[[nodiscard]] inline std::filesystem::path fspath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
[[nodiscard]] inline std::string utf8path(const std::filesystem::path& path) {
  const std::u8string u = path.generic_u8string();
  return std::string(u.begin(), u.end());
}

// Whether path is a symbolic link (not followed).
[[nodiscard]] inline bool issymlink(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(fspath(path), ec));
}

// Removes path if it is a regular file, and nothing else: not a link, not
// a folder. (Below, as the tool's other path helpers.)
inline void removeregular(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = fspath(path);
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec))) {
    std::filesystem::remove(p, ec);
  }
}

}  // namespace psri::tool
