// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "files/files.hpp"
#include "files/system.hpp"
#include "platform/fatalsignals.hpp"

namespace psri::tool {

namespace {

// The temporary files being written, one a thread at most, for the signal
// handler to remove. A slot's path is set and cleared with the signals that
// could interrupt it blocked; which slots are taken is guarded by a mutex.
// The handler may run on any thread, so set is an atomic that needs no
// lock to read.
struct TempSlot {
  std::array<char, 4096> path{};
  std::atomic<int> set{0};
  bool taken = false;
};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
constexpr std::size_t kTempSlots = 256;  // site's most threads
std::array<TempSlot, kTempSlots> temps;
std::mutex taking;
std::condition_variable freed;

// Once a signal that ends the program has come, no temporary file is made
// any more; creating counts the threads making one right now (each with the
// signals blocked, so the handler never waits for its own thread).
std::atomic<int> ending{0};
std::atomic<int> creating{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Async-signal-safe: no file made from now on, the ones being made waited
// for, every one there unlinked, then the signal's default action.
void oncleanupsignal(int sig) {
  ending.store(1);
  for (long spins = 0; creating.load() > 0 && spins < 1000000000L; ++spins) {
  }
  for (const TempSlot& t : temps) {
    if (t.set.load()) ::unlink(t.path.data());
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

sigset_t cleanupset() {
  sigset_t set;
  sigemptyset(&set);
  forfatalsignals([&](int sig) { sigaddset(&set, sig); });
  return set;
}

// The temporary file's pattern for target: in its folder, the name with
// the temporary suffix and six random characters after it, the name cut
// where the whole would pass NAME_MAX.
std::string temporaryname(const std::string& target) {
  const std::size_t suffix = std::strlen(system::kTempSuffix) + 6;
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(base);
  if (name.size() + suffix > NAME_MAX) name.resize(NAME_MAX - suffix);
  return target.substr(0, base) + name + system::kTempSuffix + "XXXXXX";
}

bool writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string dirname(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks to the path they end at, which need not exist yet (a
// dangling link names the file to create).
// absent: the first name is not there at all; link: it is a symbolic link.
bool followlinks(std::string& path, bool& absent, bool& link, std::string& why) {
  absent = link = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      absent = hops == 0 && errno == ENOENT;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    link = true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    const std::string link(target.data(), static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : dirname(path) + "/" + link;
  }
  why = std::strerror(ELOOP);
  return false;
}

// Names that stand for an open descriptor, whatever file it is: written
// into (at its end), never replaced, or the shell's redirection would lose
// the output.
bool descriptorname(const std::string& path) {
  const auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
  return path == "/dev/stdout" || path == "/dev/stderr" || starts("/dev/fd/") ||
         (starts("/proc/") && path.find("/fd/") != std::string::npos);
}

// A slot for a temporary file, taken for the time of one replace.
class TempClaim {
 public:
  TempClaim() {
    std::unique_lock<std::mutex> lock(taking);
    for (;;) {
      for (TempSlot& t : temps) {
        if (t.taken) continue;
        t.taken = true;
        slot_ = &t;
        return;
      }
      freed.wait(lock);
    }
  }
  TempClaim(const TempClaim&) = delete;
  TempClaim& operator=(const TempClaim&) = delete;
  ~TempClaim() {
    {
      const std::lock_guard<std::mutex> lock(taking);
      slot_->taken = false;
    }
    freed.notify_one();
  }
  TempSlot& operator*() const { return *slot_; }

 private:
  TempSlot* slot_ = nullptr;
};

// The mode a new file gets: read once, as umask can only be read by
// setting it, which would race with another thread's files.
mode_t newfilemode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

namespace system {

bool listfolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The entry's kind as the listing gave it (no lstat of each entry),
    // looked up where the listing doesn't say, and for a link where it
    // leads.
    FolderEntry e;
    e.name = it->path().filename();
    std::error_code kind;
    e.link = it->is_symlink(kind);
    if (e.link) {
      const fs::file_status target = fs::status(it->path(), kind);
      e.folder = fs::is_directory(target);
      e.regular = fs::is_regular_file(target);
    } else {
      e.folder = it->is_directory(kind);
      e.regular = !e.folder && it->is_regular_file(kind);
    }
    entries.push_back(std::move(e));
  }
  if (ec) why = ec.message();
  return !ec;
}

// At its end (O_APPEND, for a stream or a descriptor's name), or over its
// content (O_TRUNC, for a file of several links).
bool writeinto(const Target& target, std::string_view bytes, bool truncate, std::string& why) {
  const int fd = ::open(target.path.c_str(),
                        O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND));
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = writeall(fd, bytes);
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  return ok;
}

namespace {

#ifdef O_TMPFILE
// Links the unnamed file open at fd in under path. AT_EMPTY_PATH links the
// descriptor itself, which older kernels allow only a process that may
// read any file (CAP_DAC_READ_SEARCH); there its name in /proc, which
// stands for the same file, is linked instead.
bool linkunnamed(int fd, const std::string& path) {
#ifdef AT_EMPTY_PATH
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM) return false;
#endif
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#endif

// A file not synced now is synced with its folder at the end: its writeback
// is started at once (and not waited for), so that the disk writes while
// the program goes on and the sync at the end finds little left to write.
void startwriteback(int fd) {
#ifdef __linux__
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

}  // namespace

bool makenew(const std::string& path, std::string_view bytes, bool durable) {
#ifdef O_TMPFILE
  if (ending.load()) return false;
  // A new file's mode, as any create gives it: 0666 less the umask.
  const int fd = ::open(dirname(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = writeall(fd, bytes) && (!durable || ::fsync(fd) == 0);
  if (written && !durable) startwriteback(fd);
  const bool made = written && !ending.load() && linkunnamed(fd, path);
  // Linked, the file is whole on the name; unlinked, it goes with the close.
  ::close(fd);
  return made;
#else
  (void)path;
  (void)bytes;
  (void)durable;
  return false;
#endif
}

TempFile::~TempFile() {
  abandon();
}

bool TempFile::create(const Target& target, std::string& why) {
  const std::string pattern = temporaryname(target.path);
  auto* claim = new TempClaim;
  TempSlot& temp = **claim;
  if (pattern.size() >= temp.path.size()) {
    delete claim;
    why = std::strerror(ENAMETOOLONG);
    return false;
  }
  const sigset_t set = cleanupset();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  creating.fetch_add(1);
  int fd = -1;
  if (ending.load()) {
    errno = EINTR;  // the program is ending: nothing more is made
  } else {
    std::memcpy(temp.path.data(), pattern.c_str(), pattern.size() + 1);
    // mkstemp: O_CREAT | O_EXCL under a random name, never through a link.
    fd = ::mkstemp(temp.path.data());
    if (fd >= 0) temp.set.store(1);
  }
  const int err = errno;
  creating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    delete claim;
    why = std::strerror(err);
    return false;
  }
  // mkstemp makes the file private: give it the mode of the file it
  // replaces, or the one a new file gets.
  if (target.kind == Kind::kRegular) {
    // Owner and group first, as a change of owner may clear set-id bits.
    if (::fchown(fd, target.owner, target.group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), target.group) != 0) {
      // Neither the owner (only root may give a file away) nor the group
      // (not a member of it): the file gets ours, as any new file would.
    }
    ::fchmod(fd, target.mode & 07777);
  } else {
    ::fchmod(fd, newfilemode());
  }
  handle_ = fd;
  slot_ = claim;
  target_ = target.path;
  return true;
}

bool TempFile::write(std::string_view bytes, std::string& why) {
  if (writeall(static_cast<int>(handle_), bytes)) return true;
  why = std::strerror(errno);
  return false;
}

bool TempFile::readback(std::string& bytes, std::string& why) {
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n =
        ::pread(static_cast<int>(handle_), buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n == 0) return true;
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      why = std::strerror(errno);
      return false;
    }
  }
}

bool TempFile::commit(bool durable, std::string& why) {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  bool ok = !durable || ::fsync(fd) == 0;
  if (!durable) startwriteback(fd);
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  TempSlot& temp = **static_cast<TempClaim*>(slot_);
  if (ok && ::rename(temp.path.data(), target_.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok) release(false);
  return ok;
}

void TempFile::abandon() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  release(true);
}

void TempFile::release(bool remove) noexcept {
  if (!slot_) return;
  auto* claim = static_cast<TempClaim*>(slot_);
  TempSlot& temp = **claim;
  const sigset_t set = cleanupset();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
  if (remove) ::unlink(temp.path.data());
  temp.set.store(0);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  delete claim;
  slot_ = nullptr;
}

bool probe(const std::string& path, Target& target, std::string& why) {
  target = Target{};
  target.path = path;
  if (descriptorname(path)) {
    target.kind = Kind::kStream;
    return true;
  }
  bool absent = false;
  if (!followlinks(target.path, absent, target.symlink, why)) return false;
  // A name not there is not looked up twice: in a folder that many threads
  // write into, each lookup of a missing name waits on the folder's lock.
  if (absent) return true;
  struct stat st {};
  if (::stat(target.path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      why = std::strerror(errno);
      return false;
    }
    return true;  // absent
  }
  if (S_ISDIR(st.st_mode)) {
    target.kind = Kind::kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    target.kind = Kind::kStream;
  } else {
    target.kind = Kind::kRegular;
    // Root may write any file.
    target.denied = ::access(target.path.c_str(), W_OK) != 0 && errno == EACCES;
    target.links = st.st_nlink;
    target.mode = st.st_mode;
    target.owner = st.st_uid;
    target.group = st.st_gid;
  }
  return true;
}

}  // namespace system

namespace {

// One chunk of a descriptor, for readbounded.
long readchunk(void* source, char* buffer, std::size_t size, std::string& why) {
  const int fd = *static_cast<int*>(source);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    why = std::strerror(errno);
    return -1;
  }
}

// Whether a file that calls itself regular is the kernel's (/proc, /sys):
// its content is made as it is read (a process's environment, its
// memory), and it is never an input.
// The file system is asked once for each device in a row: a run over
// thousands of files on one disk asks once.
bool kernelfile(int fd, dev_t device) {
#ifdef __linux__
  thread_local dev_t lastdevice = 0;
  thread_local bool lastkernel = false, asked = false;
  if (asked && device == lastdevice) return lastkernel;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  constexpr long kProc = 0x9fa0, kSysfs = 0x62656572;  // PROC_SUPER_MAGIC, SYSFS_MAGIC
  lastdevice = device;
  lastkernel = fs.f_type == kProc || fs.f_type == kSysfs;
  asked = true;
  return lastkernel;
#else
  (void)fd;
  (void)device;
  return false;
#endif
}

bool readfd(int fd, std::size_t limit, bool whole, bool regular, Input& in, std::string& why) {
  return readbounded(readchunk, &fd, limit, whole, regular, in, why);
}

}  // namespace

// The tool's names are UTF-8 whatever the locale says: an archive's names
// (a zip's marked UTF-8, a 7z's in UTF-16) reach it through libarchive,
// which converts them to the character set of LC_CTYPE, and in the "C"
// locale a name with a letter beyond ASCII would have none.
void platformstart(int&, char**&, std::vector<std::string>&, std::vector<char*>&) {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) (void)std::setlocale(LC_CTYPE, "C.utf8");
}

std::string defaultfont() {
  return PSRI_DEFAULT_FONT;
}

namespace {
// SIGXFSZ's action as the program found it.
struct sigaction foundfilesize {};
}  // namespace

void cleanuponsignals() {
  struct sigaction sa {};
  sa.sa_handler = oncleanupsignal;
  sigemptyset(&sa.sa_mask);
  // Past the file size limit (ulimit -f) a write fails with EFBIG, and the
  // temporary file is removed as after any failed write.
  forfatalsignals([&](int sig) {
    if (sig != SIGXFSZ) catchunlessignored(sig, sa);
  });
  ::sigaction(SIGXFSZ, nullptr, &foundfilesize);
  ::signal(SIGXFSZ, SIG_IGN);
}

void keepfilesizesignal() {
  ::sigaction(SIGXFSZ, &foundfilesize, nullptr);
}

namespace system {

bool readstdin(std::size_t limit, bool whole, Input& in, std::string& why) {
  // Standard input redirected from a file has a size; a pipe has none.
  struct stat st {};
  const bool regular = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && whole && static_cast<std::uint64_t>(st.st_size) > limit) {
    why = toolarge(limit);
    return false;
  }
  if (regular) in.size = st.st_size;
  return readfd(STDIN_FILENO, limit, whole, regular, in, why);
}

}  // namespace system

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::open(const std::string& path, std::string& why) {
  // Not blocking on the open, so a FIFO can't hang it; only regular files
  // are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode) || kernelfile(fd, st.st_dev)) {
    why = "not a regular file";
  } else {
    // O_NONBLOCK stays: it means nothing to a regular file's reads.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  ::close(fd);
  return false;
}

bool InputFile::readat(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (handle_ < 0 || offset > size_ || size > size_ - offset) return false;
  auto* to = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(static_cast<int>(handle_), to, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool InputFile::readrest(std::size_t limit, bool whole, Input& in, std::string& why) const {
  int fd = static_cast<int>(handle_);
  return readfd(fd, limit, whole, true, in, why);
}

bool stderristerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

bool syncfilesystem(const std::string& folder, std::string& why) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) {
    why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool writestdout(std::string_view bytes, std::string& why) {
  if (std::fflush(stdout) != 0 || !writeall(STDOUT_FILENO, bytes)) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace psri::tool
