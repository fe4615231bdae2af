// SPDX-License-Identifier: MIT
#include "tool/outputfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace psri::tool {

// Writes bytes to a uniquely named neighbour of path, syncs and closes it, then renames it over
// path. Each step runs its check only while the ones before it succeeded. On failure why gets the
// errno text and the temporary file, if one was made, is unlinked.
bool writefile(const std::string& path, std::string_view bytes, std::string& why) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the mode a new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    // A write may take fewer bytes than asked for, so done marks where the next one starts.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  // Read before close and unlink, since either call can overwrite errno.
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::rename(name.data(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace psri::tool
