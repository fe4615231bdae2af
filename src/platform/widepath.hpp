// SPDX-License-Identifier: MIT
// Windows only: paths are UTF-8 throughout the programs and UTF-16 at the
// system's wide file calls, so that any name opens, whatever the code page.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <array>
#include <string>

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
