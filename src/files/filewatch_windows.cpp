// SPDX-License-Identifier: MIT
// Following the viewed file on Windows: a change notification on its
// folder wakes the key wait (one wait for it and the console's input), and
// the file's size and time tell whether it was the file that changed.
#include <windows.h>

#include "files/filewatch.hpp"
#include "platform/widepath.hpp"

namespace psri::tool {

namespace {

std::wstring folderof(const std::string& path) {
  std::wstring wide;
  if (!widenpath(path.c_str(), wide)) return L".";
  const std::size_t slash = wide.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? wide.substr(0, 1) : wide.substr(0, slash);
}

}  // namespace

void FileWatch::close() {
  if (change_) ::FindCloseChangeNotification(change_);
  change_ = nullptr;
}

void FileWatch::release() {
  close();
}

// A change notification closes at once.
void FileWatch::handoff() {}

bool FileWatch::watch() {
  close();
  HANDLE h = ::FindFirstChangeNotificationW(folderof(path_).c_str(), FALSE,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                FILE_NOTIFY_CHANGE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  change_ = h;
  return true;
}

std::intptr_t FileWatch::watchhandle() const {
  return change_ ? reinterpret_cast<std::intptr_t>(change_) : -1;
}

FileWatch::Stamp FileWatch::stamp() const {
  std::wstring wide;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!widenpath(path_.c_str(), wide) ||
      !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return {};
  }
  const auto join = [](DWORD high, DWORD low) {
    return static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
  };
  return {join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime), 0,
          join(data.nFileSizeHigh, data.nFileSizeLow), 0,
          static_cast<long long>(data.dwFileAttributes)};
}

bool FileWatch::readevents() {
  // Something in the folder changed: wait until it has been quiet, then
  // see whether the file is another.
  if (::WaitForSingleObject(change_, 0) == WAIT_OBJECT_0) {
    writing_ = true;
    lastwrite_ = Clock::now();
    if (!::FindNextChangeNotification(change_)) {
      close();
      polling_ = true;
    }
  }
  return false;
}

bool FileWatch::changed() {
  bool differs = false;
  if (!polling_ && change_) readevents();
  if (polling_ && watch()) {
    polling_ = false;
    differs = true;
  }
  if (polling_ || (writing_ && Clock::now() - lastwrite_ >= std::chrono::milliseconds(kQuietMs))) {
    writing_ = false;
    const Stamp now = stamp();
    differs = differs || !(now == stamp_);
    stamp_ = now;
  }
  return differs;
}

}  // namespace psri::tool
