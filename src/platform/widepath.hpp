// SPDX-License-Identifier: MIT
// Windows only: paths are UTF-8 throughout the programs and UTF-16 at the
// system's wide file calls, so that any name opens, whatever the code page.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace psri {

// The longest path the wide calls take with the \\?\ prefix.
inline constexpr int kWidePathMax = 32768;

// A UTF-8 path as UTF-16; false for one that is not UTF-8 or is too long.
inline bool widen(const char* utf8, std::wstring& wide) {
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 0 || n > kWidePathMax) return false;
  wide.assign(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return true;
}

namespace widepath_detail {

// Whether the system's usual path handling keeps the path as it is: it
// cuts a trailing dot or space off every name ("notes." opens "notes"),
// and it stops at MAX_PATH (folders at 248).
inline bool usualworks(const std::wstring& path) {
  if (path.size() >= 248) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != L'/' && path[i] != L'\\') continue;
    const std::wstring_view name(path.data() + start, i - start);
    if (!name.empty() && name != L"." && name != L".." &&
        (name.back() == L'.' || name.back() == L' ')) {
      return false;
    }
    start = i + 1;
  }
  return true;
}

// The \\?\ form of an absolute path (C:\..., \\server\share\...), which the
// system takes as it is: "." and ".." resolved here, by name, as they
// would have been.
inline std::wstring extended(const std::wstring& absolute) {
  std::wstring out;
  std::size_t at = 0, fixed = 0;  // names ".." can't go above
  if (absolute.size() >= 2 && absolute[0] == L'\\' && absolute[1] == L'\\') {
    out = L"\\\\?\\UNC";
    at = 2;
    fixed = 2;  // the server and the share
  } else {
    out = L"\\\\?\\" + absolute.substr(0, 2);
    at = 3;
  }
  std::vector<std::size_t> ends;  // where out ended before each name
  std::size_t names = 0;
  while (at <= absolute.size()) {
    std::size_t end = absolute.find(L'\\', at);
    if (end == std::wstring::npos) end = absolute.size();
    const std::wstring_view name(absolute.data() + at, end - at);
    if (name == L".." && names > fixed) {
      out.resize(ends.back());
      ends.pop_back();
      --names;
    } else if (!name.empty() && name != L"." && name != L"..") {
      ends.push_back(out.size());
      out += L'\\';
      out += name;
      ++names;
    }
    at = end + 1;
  }
  if (names == 0) out += L'\\';
  return out;
}

}  // namespace widepath_detail

// A path as the wide file calls should be given it: as it is where the
// system's usual handling keeps it, and otherwise in the \\?\ form, so
// that "notes." or a path of 300 characters opens what it names. Device
// names (NUL, CON) are short and end in no dot, and so stay devices.
inline std::wstring systempath(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0 ||
      widepath_detail::usualworks(path)) {
    return path;
  }
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  if (!unc && !drive) {
    std::wstring here(kWidePathMax, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(kWidePathMax, here.data());
    if (n == 0 || n >= kWidePathMax) return path;
    here.resize(n);
    if (here.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.size() >= 2 && path[1] == L':') {
      return path;  // relative to another drive's folder: left to the system
    }
    if (!path.empty() && path[0] == L'\\') {
      // From the root of the current folder's drive (or share).
      const std::size_t root =
          here.size() >= 2 && here[0] == L'\\' ? here.find(L'\\', here.find(L'\\', 2) + 1) : 2;
      path = here.substr(0, root == std::wstring::npos ? here.size() : root) + path;
    } else {
      path = here + L'\\' + path;
    }
  }
  return widepath_detail::extended(path);
}

// A UTF-8 path as the wide file calls take it (see systempath).
inline bool widenpath(const char* utf8, std::wstring& wide) {
  if (!widen(utf8, wide)) return false;
  wide = systempath(std::move(wide));
  return wide.size() < static_cast<std::size_t>(kWidePathMax);
}

// UTF-16 (from the system: a name, an argument) as UTF-8.
inline std::string narrow(const wchar_t* wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(n - 1));
  return utf8;
}

}  // namespace psri
#endif
