// SPDX-License-Identifier: MIT
// The tool's inputs and outputs on Windows: UTF-8 paths opened by their
// UTF-16 names, outputs replaced through a temporary file in the same
// folder and MoveFileExW, which Windows does in one step.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "files/files.hpp"
#include "files/system.hpp"
#include "platform/widepath.hpp"

namespace psri::tool {

namespace {

// The console's output code page and mode as psri-tool found them, put
// back at the end.
UINT savedcodepage = 0;
DWORD savedmode = 0;
HANDLE console = INVALID_HANDLE_VALUE;

void restoreconsole() {
  if (savedcodepage) ::SetConsoleOutputCP(savedcodepage);
  if (console != INVALID_HANDLE_VALUE) ::SetConsoleMode(console, savedmode);
}

// The temporary files being written, for the console handler (which runs
// on a thread of its own) to remove on Ctrl+C, Ctrl+Break or a close. The
// handler is an ordinary thread, so the names are kept in a set under a
// mutex: one for each write going on, whatever the number of threads. Once
// the handler has run, no temporary file is made any more.
std::mutex temping;
std::set<std::wstring> temps;
bool ending = false;  // under temping

BOOL WINAPI onconsoleevent(DWORD) noexcept {
  const std::lock_guard<std::mutex> lock(temping);
  ending = true;
  for (const std::wstring& t : temps) ::DeleteFileW(t.c_str());
  temps.clear();
  return FALSE;  // and then the system's own ending of the program
}

// Six random characters for a temporary file's name.
std::wstring randomsuffix() {
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex m;
  static std::mt19937_64 random = [] {
    std::random_device device;
    return std::mt19937_64((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           ::GetTickCount64() ^
                           (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 16));
  }();
  const std::lock_guard<std::mutex> lock(m);
  std::wstring out;
  for (int i = 0; i < 6; ++i) out += kChars[random() % 36];
  return out;
}

// The system's reason for the last failure, in the words the Unix build
// uses where there is one.
std::string lasterror(DWORD code = ::GetLastError()) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    default: break;
  }
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string why = n ? narrow(text) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) {
    why.pop_back();
  }
  return why;
}

bool widepath(const std::string& path, std::wstring& wide, std::string& why) {
  if (!widenpath(path.c_str(), wide)) {
    why = "the name is not UTF-8, or too long";
    return false;
  }
  return true;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE get() const { return h_; }
  // Gives the handle up to the caller, who closes it.
  [[nodiscard]] HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  // Closes now; false when the close reports a failed write.
  bool close() {
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool writeall(HANDLE h, std::string_view bytes, std::string& why) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD done = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &done, nullptr)) {
      why = lasterror();
      return false;
    }
    if (done == 0) {
      why = "Input/output error";
      return false;
    }
    bytes.remove_prefix(done);
  }
  return true;
}

// One chunk of a handle, for readbounded; a pipe's end is the end.
long readchunk(void* source, char* buffer, std::size_t size, std::string& why) {
  DWORD n = 0;
  if (::ReadFile(static_cast<HANDLE>(source), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    return static_cast<long>(n);
  }
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  why = lasterror();
  return -1;
}

bool readhandle(HANDLE h, std::size_t limit, bool whole, bool regular, Input& in,
                std::string& why) {
  return readbounded(readchunk, h, limit, whole, regular, in, why);
}

// The path a file's name leads to, its links followed: the name to
// replace, so that a link keeps leading to the new content.
std::wstring finalpath(const std::wstring& path) {
  Handle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return path;
  std::wstring out(kWidePathMax, L'\0');
  const DWORD n = ::GetFinalPathNameByHandleW(h.get(), out.data(), kWidePathMax, 0);
  if (n == 0 || n >= kWidePathMax) return path;
  out.resize(n);
  return out;
}

}  // namespace

namespace system {

bool listfolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                std::string& why) {
  const std::wstring pattern = systempath(folder.native()) + L"\\*";
  WIN32_FIND_DATAW found{};
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // an empty drive's root
    why = lasterror(error);
    return false;
  }
  for (bool more = true; more; more = ::FindNextFileW(h, &found) != 0) {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    FolderEntry e;
    e.name = std::filesystem::path(std::wstring(name));
    const DWORD a = found.dwFileAttributes;
    // A link to a folder, and a junction, are folders themselves.
    e.link =
        (a & FILE_ATTRIBUTE_REPARSE_POINT) && (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                                               found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    e.folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.regular = !e.folder && !(a & FILE_ATTRIBUTE_DEVICE);
    entries.push_back(std::move(e));
  }
  const DWORD error = ::GetLastError();
  ::FindClose(h);
  if (error != ERROR_NO_MORE_FILES) {
    why = lasterror(error);
    return false;
  }
  return true;
}

bool probe(const std::string& path, Target& target, std::string& why) {
  target = Target{};
  target.path = path;
  std::wstring wide;
  if (!widepath(path, wide, why)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // absent
    why = lasterror(error);
    return false;
  }
  target.symlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    target.kind = Kind::kDirectory;
    return true;
  }
  wide = finalpath(wide);
  target.path = narrow(wide.c_str());
  Handle probe(::CreateFileW(wide.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe.valid() && ::GetFileType(probe.get()) != FILE_TYPE_DISK) {
    target.kind = Kind::kStream;  // NUL, CON, a pipe
    return true;
  }
  target.kind = Kind::kRegular;
  target.denied = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  target.mode = attributes;
  BY_HANDLE_FILE_INFORMATION info{};
  if (probe.valid() && ::GetFileInformationByHandle(probe.get(), &info)) {
    target.links = info.nNumberOfLinks;
  }
  return true;
}

// Over its content: a device (NUL, CON), or a file of several links, whose
// every name keeps seeing it.
bool writeinto(const Target& target, std::string_view bytes, bool truncate, std::string& why) {
  std::wstring path;
  if (!widepath(target.path, path, why)) return false;
  Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         truncate ? TRUNCATE_EXISTING : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
  if (!h.valid()) {
    why = lasterror();
    return false;
  }
  bool ok = writeall(h.get(), bytes, why);
  if (!h.close() && ok) {
    why = lasterror();
    ok = false;
  }
  return ok;
}

// Windows has no unnamed file to link in: the usual way makes every file.
bool makenew(const std::string&, std::string_view, bool) {
  return false;
}

TempFile::~TempFile() {
  abandon();
}

bool TempFile::create(const Target& t, std::string& why) {
  std::wstring target;
  if (!widepath(t.path, target, why)) return false;
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
  std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name.resize(200);
  std::wstring suffix;
  (void)widen(kTempSuffix, suffix);
  // CREATE_NEW under a random name, tried until one is free. It is shared
  // for deletion, so that the console handler can remove it while it is
  // being written.
  HANDLE created = INVALID_HANDLE_VALUE;
  std::wstring temp;
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    temp = folder + L"\\" + name + suffix + randomsuffix();
    const std::lock_guard<std::mutex> lock(temping);
    if (ending) {
      error = ERROR_OPERATION_ABORTED;
      break;
    }
    created = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = created == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (created != INVALID_HANDLE_VALUE) temps.insert(temp);
  }
  if (created == INVALID_HANDLE_VALUE) {
    why = lasterror(error);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(created);
  slot_ = new std::wstring(temp);
  target_ = t.path;
  // The file's own attributes (hidden, read-only, archive) are kept.
  attributes_ = t.kind == Kind::kRegular ? t.mode : INVALID_FILE_ATTRIBUTES;
  return true;
}

bool TempFile::write(std::string_view bytes, std::string& why) {
  return writeall(reinterpret_cast<HANDLE>(handle_), bytes, why);
}

bool TempFile::readback(std::string& bytes, std::string& why) {
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    // At each offset in turn: reading moves the file's pointer, so nothing
    // is written to it after.
    OVERLAPPED at{};
    const auto offset = static_cast<std::uint64_t>(bytes.size());
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, sizeof buffer, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return true;
      why = lasterror();
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, n);
  }
}

bool TempFile::commit(bool durable, std::string& why) {
  Handle h(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  bool ok = true;
  if (durable && !::FlushFileBuffers(h.get())) {
    why = lasterror();
    ok = false;
  }
  if (!h.close() && ok) {
    why = lasterror();
    ok = false;
  }
  std::wstring target;
  if (ok && !widepath(target_, target, why)) ok = false;
  const auto attributes = static_cast<DWORD>(attributes_);
  if (ok && attributes != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  const std::wstring& temp = *static_cast<std::wstring*>(slot_);
  if (ok && !::MoveFileExW(temp.c_str(), target.c_str(), flags)) {
    why = lasterror();
    ok = false;
  }
  if (ok && attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), attributes);
  if (ok) release(false);
  return ok;
}

void TempFile::abandon() noexcept {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  release(true);
}

void TempFile::release(bool remove) noexcept {
  if (!slot_) return;
  auto* temp = static_cast<std::wstring*>(slot_);
  {
    const std::lock_guard<std::mutex> lock(temping);
    if (remove) ::DeleteFileW(temp->c_str());
    temps.erase(*temp);
  }
  delete temp;
  slot_ = nullptr;
}

}  // namespace system

void platformstart(int& argc, char**& argv, std::vector<std::string>& args,
                   std::vector<char*>& pointers) {
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
    ::LocalFree(wide);
  }
  if (!args.empty()) {
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = pointers.data();
  }
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (::GetConsoleMode(out, &savedmode)) {
    console = out;
    ::SetConsoleMode(out, savedmode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  savedcodepage = ::GetConsoleOutputCP();
  if (savedcodepage) ::SetConsoleOutputCP(CP_UTF8);
  std::atexit(restoreconsole);
}

std::string defaultfont() {
  std::wstring self(kWidePathMax, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), kWidePathMax);
  if (n == 0 || n >= kWidePathMax) return PSRI_DEFAULT_FONT;
  self.resize(n);
  const std::size_t slash = self.find_last_of(L"\\/");
  const std::string folder =
      narrow(self.substr(0, slash == std::wstring::npos ? 0 : slash).c_str());
  return folder.empty() ? PSRI_DEFAULT_FONT : folder + "\\" PSRI_DEFAULT_FONT;
}

// Windows has no file size signal.
void keepfilesizesignal() {}

void cleanuponsignals() {
  ::SetConsoleCtrlHandler(onconsoleevent, TRUE);
}

namespace system {

bool readstdin(std::size_t limit, bool whole, Input& in, std::string& why) {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size{};
  const bool regular = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size);
  if (regular && whole && static_cast<std::uint64_t>(size.QuadPart) > limit) {
    why = toolarge(limit);
    return false;
  }
  if (regular) in.size = size.QuadPart;
  return readhandle(h, limit, whole, regular, in, why);
}

}  // namespace system

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool InputFile::open(const std::string& path, std::string& why) {
  std::wstring wide;
  if (!widepath(path, wide, why)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = "Is a directory";
    return false;
  }
  Handle h(::CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    why = lasterror();
    return false;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(h.get(), &size)) {
    why = "not a regular file";
    return false;
  }
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(h.release());
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool InputFile::readat(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (handle_ == -1 || offset > size_ || size > size_ - offset) return false;
  auto* to = static_cast<char*>(buffer);
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), to, want, &got, &at) || got == 0) {
      return false;
    }
    to += got;
    size -= got;
    offset += got;
  }
  return true;
}

bool InputFile::readrest(std::size_t limit, bool whole, Input& in, std::string& why) const {
  return readhandle(reinterpret_cast<HANDLE>(handle_), limit, whole, true, in, why);
}

bool stderristerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Windows flushes a folder's files only one by one (FlushFileBuffers on a
// volume needs an administrator): the files were written, and the system
// writes them out in its own time.
bool syncfilesystem(const std::string&, std::string&) {
  return true;
}

bool writestdout(std::string_view bytes, std::string& why) {
  if (std::fflush(stdout) != 0) {
    why = "Input/output error";
    return false;
  }
  return writeall(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, why);
}

}  // namespace psri::tool
