// SPDX-License-Identifier: MIT
#include "render/zpack.hpp"

#include <zlib.h>

namespace psri::render {

namespace {

// One deflater a thread, kept from call to call and reset for each. A fresh
// one allocates and clears some 270 KB (its window and hash tables), which
// for a site's thousands of pictures and pages was a fifth of their
// packing, and on every core at once page faults that wait on each other.
// Reset and given the call's level before any input, it writes exactly the
// bytes a fresh one would.
class Deflater {
 public:
  Deflater() { ready_ = ::deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) ::deflateEnd(&stream_);
  }

  std::string pack(std::string_view bytes, int level) {
    if (!ready_ || ::deflateReset(&stream_) != Z_OK ||
        ::deflateParams(&stream_, level, Z_DEFAULT_STRATEGY) != Z_OK) {
      return {};
    }
    std::string out(::deflateBound(&stream_, static_cast<uLong>(bytes.size())), '\0');
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    // The bound holds the whole stream, so one call finishes it.
    if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) return {};
    out.resize(stream_.total_out);
    return out;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::string zlibstream(std::string_view bytes, int level) {
  thread_local Deflater deflater;
  return deflater.pack(bytes, level);
}

}  // namespace psri::render
