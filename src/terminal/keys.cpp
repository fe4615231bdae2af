// SPDX-License-Identifier: MIT
#include "terminal/keys.hpp"

#include "platform/cp437.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
constexpr std::uint8_t kShiftTab = 15;

// What the parse of the held bytes decided.
enum class Parse { kWait, kKey, kDrop, kAlt };

// The scan code of a CSI sequence "ESC [ params final", or 0 when it names
// no key. Modifier parameters (Shift, Ctrl, Alt) are ignored: Ctrl+Up is Up.
std::uint8_t csikey(int first, std::uint8_t final) noexcept {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    case 'Z': return kShiftTab;
    case '~':
      switch (first) {
        case 1:
        case 7: return scan::kHome;
        case 2: return scan::kIns;
        case 3: return scan::kDel;
        case 4:
        case 8: return scan::kEnd;
        case 5: return scan::kPgUp;
        case 6: return scan::kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<std::uint8_t>(scan::kF1 + (first - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<std::uint8_t>(scan::kF1 + 5 + (first - 17));
        case 23: return kF11;
        case 24: return kF12;
        default: return 0;
      }
    default: return 0;
  }
}

std::uint8_t ss3key(std::uint8_t final) noexcept {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    default: return 0;
  }
}

// Parses the held bytes, which begin with ESC.
Parse parse(const std::uint8_t* held, std::size_t length, std::uint8_t& key) noexcept {
  key = 0;
  if (length < 2) return Parse::kWait;
  const std::uint8_t intro = held[1];
  if (intro == 'O') {
    if (length == 2) return Parse::kWait;
    const std::uint8_t b = held[length - 1];
    if ((b >= '0' && b <= '9') || b == ';') return Parse::kWait;  // modifiers
    if (b < 0x40 || b > 0x7E) return Parse::kDrop;
    key = ss3key(b);
    return key ? Parse::kKey : Parse::kDrop;
  }
  if (intro != '[') return Parse::kAlt;
  if (length == 2) return Parse::kWait;
  // The Linux console sends F1-F5 as ESC [ [ A .. ESC [ [ E.
  if (held[2] == '[') {
    if (length == 3) return Parse::kWait;
    const std::uint8_t b = held[3];
    if (b >= 'A' && b <= 'E') {
      key = static_cast<std::uint8_t>(scan::kF1 + (b - 'A'));
      return Parse::kKey;
    }
    return Parse::kDrop;
  }
  const std::uint8_t b = held[length - 1];
  if (b >= 0x20 && b <= 0x3F) return Parse::kWait;  // parameters, intermediates
  if (b < 0x40 || b > 0x7E) return Parse::kDrop;
  int first = 0;
  bool digits = false;
  for (std::size_t i = 2; i + 1 < length && held[i] >= '0' && held[i] <= '9'; ++i) {
    if (first < 1000) first = first * 10 + (held[i] - '0');
    digits = true;
  }
  if (!digits) first = 1;
  key = csikey(first, b);
  return key ? Parse::kKey : Parse::kDrop;
}

}  // namespace

void KeyDecoder::addsequence(std::string_view sequence, std::uint8_t scancode) noexcept {
  if (sequence.size() < 2 || sequence.size() > Extra{}.bytes.size()) return;
  if (static_cast<std::uint8_t>(sequence[0]) != kEsc) return;
  if (extracount_ == extra_.size()) return;
  Extra& e = extra_[extracount_++];
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    e.bytes[i] = static_cast<std::uint8_t>(sequence[i]);
  }
  e.length = static_cast<std::uint8_t>(sequence.size());
  e.scancode = scancode;
}

int KeyDecoder::matchextra(bool& prefix) const noexcept {
  prefix = false;
  for (std::size_t i = 0; i < extracount_; ++i) {
    const Extra& e = extra_[i];
    if (length_ > e.length) continue;
    bool same = true;
    for (std::size_t j = 0; j < length_ && same; ++j) same = held_[j] == e.bytes[j];
    if (!same) continue;
    if (length_ == e.length) return e.scancode;
    prefix = true;
  }
  return -1;
}

void KeyDecoder::push(std::uint8_t code) noexcept {
  if (count_ == queue_.size()) return;  // a flood of keys beyond what is read is dropped
  queue_[(head_ + count_) % queue_.size()] = code;
  ++count_;
}

void KeyDecoder::pushkey(std::uint8_t scancode) noexcept {
  if (count_ + 2 > queue_.size()) return;
  push(0);
  push(scancode);
}

std::uint8_t KeyDecoder::next() noexcept {
  const std::uint8_t code = queue_[head_];
  head_ = (head_ + 1) % queue_.size();
  --count_;
  return code;
}

void KeyDecoder::feed(const std::uint8_t* bytes, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) byte(bytes[i]);
}

void KeyDecoder::byte(std::uint8_t b) noexcept {
  if (skipping_) {
    if (b == kEsc) {
      skipping_ = false;
    } else {
      if (b >= 0x40 && b <= 0x7E) skipping_ = false;
      return;
    }
  }
  if (length_ > 0) {
    if (length_ == 1 && b == kEsc) {
      push(kEsc);  // the first of two ESCs was a key of its own
      return;
    }
    held_[length_++] = b;
    sequence();
    return;
  }
  if (b == kEsc) {
    utf8need_ = 0;
    held_[0] = b;
    length_ = 1;
    return;
  }
  plain(b);
}

void KeyDecoder::sequence() noexcept {
  bool prefix = false;
  const int extra = matchextra(prefix);
  if (extra >= 0) {
    length_ = 0;
    pushkey(static_cast<std::uint8_t>(extra));
    return;
  }
  std::uint8_t key = 0;
  const Parse result = parse(held_.data(), length_, key);
  if (result == Parse::kKey) {
    length_ = 0;
    pushkey(key);
    return;
  }
  if (prefix) return;
  switch (result) {
    case Parse::kWait:
      if (length_ == held_.size()) {
        // Longer than any key: skip the rest of it up to its final byte.
        length_ = 0;
        skipping_ = true;
      }
      return;
    case Parse::kAlt: {
      // ESC and a character, as Alt+character sends it: Esc, then the
      // character on its own.
      const std::uint8_t b = held_[1];
      length_ = 0;
      push(kEsc);
      plain(b);
      return;
    }
    case Parse::kDrop: {
      // An unknown or broken sequence is dropped whole. A control byte that
      // broke it off is kept as the key it is.
      const std::uint8_t b = held_[length_ - 1];
      length_ = 0;
      if (b < 0x20) byte(b);
      return;
    }
    case Parse::kKey: return;
  }
}

void KeyDecoder::timeout() noexcept {
  if (length_ == 1) push(kEsc);
  length_ = 0;
  skipping_ = false;
}

void KeyDecoder::plain(std::uint8_t b) noexcept {
  if (utf8need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_[utf8length_++] = b;
      if (utf8length_ == utf8need_) {
        char32_t cp = 0;
        const std::string_view text(reinterpret_cast<const char*>(utf8_.data()), utf8length_);
        utf8need_ = 0;
        if (cp437::decode_utf8(text, cp) == utf8length_) {
          const int code = cp437::from_unicode(cp);
          if (code > 0) push(static_cast<std::uint8_t>(code));  // CP437 lacks it: dropped
        }
      }
      return;
    }
    utf8need_ = 0;  // a broken character is dropped; this byte starts afresh
  }
  if (b < 0x80) {
    if (b == 0x7F) {
      push(8);  // Backspace
    } else if (b == 0) {
      pushkey(3);  // Ctrl+@ (Ctrl+Space), as DOS reports it
    } else {
      push(b);
    }
    return;
  }
  std::size_t need = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
  }
  if (need == 0) return;  // not the start of a UTF-8 character
  utf8_[0] = b;
  utf8length_ = 1;
  utf8need_ = need;
}

}  // namespace psri
