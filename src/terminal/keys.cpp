// SPDX-License-Identifier: MIT
#include "terminal/keys.hpp"

#include "platform/cp437.hpp"

namespace psri {

namespace {

constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;

// Every key sequence is first brought to one form, CSI "ESC [ number
// final": SS3 "ESC O final" is that form with the number 1, rxvt's
// modified keys (final '$' or '^' for '~', lower-case arrows) lose their
// modifier, and the Linux console's "ESC [ [ A".."E" are F1-F5. One table
// then maps the form to its key. Modifier parameters are ignored: Ctrl+Up
// is Up.
struct KeyForm {
  std::uint8_t final;
  int number;  // the first parameter, 1 when there is none
  std::uint8_t scancode;
};
constexpr KeyForm kKeyForms[] = {
    {'A', 1, scan::kUp},      {'B', 1, scan::kDown},     {'C', 1, scan::kRight},
    {'D', 1, scan::kLeft},    {'H', 1, scan::kHome},     {'F', 1, scan::kEnd},
    {'P', 1, scan::kF1},      {'Q', 1, scan::kF1 + 1},   {'R', 1, scan::kF1 + 2},
    {'S', 1, scan::kF1 + 3},  {'Z', 1, scan::kShiftTab}, {'~', 1, scan::kHome},
    {'~', 7, scan::kHome},    {'~', 2, scan::kIns},      {'~', 3, scan::kDel},
    {'~', 4, scan::kEnd},     {'~', 8, scan::kEnd},      {'~', 5, scan::kPgUp},
    {'~', 6, scan::kPgDn},    {'~', 11, scan::kF1},      {'~', 12, scan::kF1 + 1},
    {'~', 13, scan::kF1 + 2}, {'~', 14, scan::kF1 + 3},  {'~', 15, scan::kF1 + 4},
    {'~', 17, scan::kF1 + 5}, {'~', 18, scan::kF1 + 6},  {'~', 19, scan::kF1 + 7},
    {'~', 20, scan::kF1 + 8}, {'~', 21, scan::kF1 + 9},  {'~', 23, kF11},
    {'~', 24, kF12},
};

// The key of a sequence in the one form, or 0 for none.
std::uint8_t keyof(std::uint8_t final, int number) noexcept {
  if (final == '$' || final == '^') final = '~';                // rxvt: Shift, Ctrl
  if (final >= 'a' && final <= 'd') final = final - 'a' + 'A';  // rxvt: modified arrows
  for (const KeyForm& k : kKeyForms) {
    if (k.final == final && k.number == number) return k.scancode;
  }
  return 0;
}

// What one look at the held bytes decided.
struct Step {
  enum class What {
    kWait,  // a sequence so far: wait for more
    kKey,   // a whole key: scancode
    kDrop,  // an unknown or broken sequence
    kAlt,   // ESC and a character: Alt and that character
  } what;
  std::uint8_t scancode = 0;
};

// Examines the held bytes, which begin with ESC.
Step parse(const std::uint8_t* held, std::size_t length) noexcept {
  using What = Step::What;
  if (length < 2) return {What::kWait};
  const auto found = [](std::uint8_t scancode) {
    return scancode ? Step{What::kKey, scancode} : Step{What::kDrop};
  };
  const std::uint8_t intro = held[1];
  // before: ESC O, and what follows
  if (intro == 'O') {
    if (length == 2) return {What::kWait};
    const std::uint8_t b = held[length - 1];
    if ((b >= '0' && b <= '9') || b == ';') return {What::kWait};  // modifiers
    if (b < 0x40 || b > 0x7E) return {What::kDrop};
    return found(keyof(b, 1));
  }
  if (intro != '[') return {What::kAlt};
  if (length == 2) return {What::kWait};
  // before: ESC [ [, the Linux console's F1-F5
  if (held[2] == '[') {
    if (length == 3) return {What::kWait};
    const std::uint8_t b = held[3];
    return found(b >= 'A' && b <= 'E' ? static_cast<std::uint8_t>(scan::kF1 + (b - 'A')) : 0);
  }
  // before: ESC [ and parameters, up to a final byte
  const std::uint8_t b = held[length - 1];
  int number = 0;
  std::size_t digits = 0;
  for (std::size_t i = 2; i + 1 < length && held[i] >= '0' && held[i] <= '9'; ++i) {
    if (number < 1000) number = number * 10 + (held[i] - '0');
    ++digits;
  }
  // rxvt ends a shifted key with '$' right after its number, where other
  // sequences have it as an intermediate byte.
  const bool rxvtshift = b == '$' && digits > 0 && digits == length - 3;
  if (!rxvtshift && b >= 0x20 && b <= 0x3F) return {What::kWait};  // parameters, intermediates
  if (!rxvtshift && (b < 0x40 || b > 0x7E)) return {What::kDrop};
  return found(keyof(b, digits > 0 ? number : 1));
}

}  // namespace

void KeyDecoder::addsequence(std::string_view sequence, std::uint8_t scancode) noexcept {
  if (sequence.size() < 2 || sequence.size() > NamedKey{}.bytes.size()) return;
  if (static_cast<std::uint8_t>(sequence[0]) != kEsc) return;
  if (namedcount_ == named_.size()) return;
  NamedKey& e = named_[namedcount_++];
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    e.bytes[i] = static_cast<std::uint8_t>(sequence[i]);
  }
  e.length = static_cast<std::uint8_t>(sequence.size());
  e.scancode = scancode;
}

int KeyDecoder::matchnamed(bool& prefix) const noexcept {
  prefix = false;
  for (std::size_t i = 0; i < namedcount_; ++i) {
    const NamedKey& e = named_[i];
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
  for (std::size_t i = 0; i < count; ++i) take(bytes[i]);
}

void KeyDecoder::take(std::uint8_t b) noexcept {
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
    examine();
    return;
  }
  if (b == kEsc) {
    utf8need_ = 0;
    held_[0] = b;
    length_ = 1;
    return;
  }
  character(b);
}

void KeyDecoder::examine() noexcept {
  bool prefix = false;
  const int named = matchnamed(prefix);
  if (named >= 0) {
    length_ = 0;
    pushkey(static_cast<std::uint8_t>(named));
    return;
  }
  const Step step = parse(held_.data(), length_);
  if (step.what == Step::What::kKey) {
    length_ = 0;
    pushkey(step.scancode);
    return;
  }
  if (prefix) return;
  switch (step.what) {
    case Step::What::kWait:
      if (length_ == held_.size()) {
        // Longer than any key: skip the rest of it up to its final byte.
        length_ = 0;
        skipping_ = true;
      }
      return;
    case Step::What::kAlt: {
      // ESC and a character, as Alt+character sends it: Esc, then the
      // character on its own.
      const std::uint8_t b = held_[1];
      length_ = 0;
      push(kEsc);
      character(b);
      return;
    }
    case Step::What::kDrop: {
      // An unknown or broken sequence is dropped whole. A control byte that
      // broke it off is kept as the key it is.
      const std::uint8_t b = held_[length_ - 1];
      length_ = 0;
      if (b < 0x20) take(b);
      return;
    }
    case Step::What::kKey: return;
  }
}

void KeyDecoder::timeout() noexcept {
  if (length_ == 1) push(kEsc);
  length_ = 0;
  skipping_ = false;
}

void KeyDecoder::character(std::uint8_t b) noexcept {
  if (utf8need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_[utf8length_++] = b;
      if (utf8length_ == utf8need_) {
        char32_t cp = 0;
        const std::string_view text(reinterpret_cast<const char*>(utf8_.data()), utf8length_);
        utf8need_ = 0;
        if (utf8::decode(text, cp) == utf8length_) {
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
  const std::size_t need = utf8::leadlength(b);
  if (need == 0) return;  // not the start of a UTF-8 character
  utf8_[0] = b;
  utf8length_ = 1;
  utf8need_ = need;
}

}  // namespace psri
