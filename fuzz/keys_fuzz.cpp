// SPDX-License-Identifier: MIT
// Fuzzes the key decoder with arbitrary terminal input, with the wait for
// an escape sequence's rest running out wherever a 0xFF byte stands.
#include <cstddef>
#include <cstdint>

#include "terminal/keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  psri::KeyDecoder decoder;
  decoder.addsequence("\x1b[G", 76);
  decoder.addsequence("\x1bOw", 71);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0xFF) {
      decoder.feed(data + start, i - start);
      if (decoder.pending()) decoder.timeout();
      while (decoder.available()) (void)decoder.next();
      start = i + 1;
    }
  }
  if (decoder.pending()) __builtin_trap();  // a timeout always settles the decoder
  return 0;
}
