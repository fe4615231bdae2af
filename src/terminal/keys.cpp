// SPDX-License-Identifier: MIT
#include "terminal/keys.hpp"

#include <cstdlib>

#include "platform/cp437.hpp"

namespace psri {

namespace {

// Every key sequence is first brought to one form, CSI "ESC [ number ;
// modifier final": SS3 "ESC O final" is that form with the number 1, rxvt's
// modified keys (final '$', '^' or '@' for '~', lower-case arrows) carry
// their modifier in the final byte, and the Linux console's "ESC [ [ A".."E"
// are F1-F5. One table then maps the form to its key, and the key with its
// modifiers to the scan code the BIOS gives (kKeyCodes): Ctrl+Up is 0,141,
// not Up.
struct KeyForm {
  std::uint8_t final;
  int number;  // the first parameter, 1 when there is none
  Key key;
};
constexpr KeyForm kKeyForms[] = {
    {'A', 1, Key::kUp},   {'B', 1, Key::kDown}, {'C', 1, Key::kRight}, {'D', 1, Key::kLeft},
    {'H', 1, Key::kHome}, {'F', 1, Key::kEnd},  {'P', 1, Key::kF1},    {'Q', 1, Key::kF2},
    {'R', 1, Key::kF3},   {'S', 1, Key::kF4},   {'Z', 1, Key::kTab},   {'~', 1, Key::kHome},
    {'~', 7, Key::kHome}, {'~', 2, Key::kIns},  {'~', 3, Key::kDel},   {'~', 4, Key::kEnd},
    {'~', 8, Key::kEnd},  {'~', 5, Key::kPgUp}, {'~', 6, Key::kPgDn},  {'~', 11, Key::kF1},
    {'~', 12, Key::kF2},  {'~', 13, Key::kF3},  {'~', 14, Key::kF4},   {'~', 15, Key::kF5},
    {'~', 17, Key::kF6},  {'~', 18, Key::kF7},  {'~', 19, Key::kF8},   {'~', 20, Key::kF9},
    {'~', 21, Key::kF10}, {'~', 23, Key::kF11}, {'~', 24, Key::kF12},
};

// The modifiers of an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl
// 4, Meta 8); Meta counts as Alt.
Modifiers modifiersof(int parameter) noexcept {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// The scan code of a sequence in the one form, or 0 for none. CSI Z is
// Shift+Tab whatever else is held.
std::uint8_t keyof(std::uint8_t final, int number, Modifiers mods) noexcept {
  if (final == '$') mods.shift = true;  // rxvt: Shift, Ctrl, both
  if (final == '^') mods.ctrl = true;
  if (final == '@') mods.shift = mods.ctrl = true;
  if (final == '$' || final == '^' || final == '@') final = '~';
  if (final == 'Z') mods.shift = true;
  for (const KeyForm& k : kKeyForms) {
    if (k.final == final && k.number == number) return scancodeof(k.key, mods);
  }
  return 0;
}

// The number pad's keys, as the keyboard protocol numbers them (KP_0 is
// 57399, KP_DOWN 57420): with NumLock on, the digits and the point, as the
// BIOS gives them; with it off, the grey keys' codes. The operators and
// Enter are their characters either way. into gets one code or two;
// returns how many, 0 for no key of the pad.
int keypadkey(int code, bool numlock, std::uint8_t (&into)[2]) noexcept {
  constexpr int kFirst = 57399;  // KP_0
  // KP_0 ... KP_9, KP_DECIMAL without NumLock, then KP_LEFT ... KP_DELETE.
  static constexpr Key kGrey[] = {Key::kIns,  Key::kEnd,  Key::kDown,  Key::kPgDn,
                                  Key::kLeft, Key::kIns,  Key::kRight, Key::kHome,
                                  Key::kUp,   Key::kPgUp, Key::kDel};
  static constexpr Key kArrows[] = {Key::kLeft, Key::kRight, Key::kUp,  Key::kDown, Key::kPgUp,
                                    Key::kPgDn, Key::kHome,  Key::kEnd, Key::kIns,  Key::kDel};
  static constexpr char kSigns[] = "/*-+\r=,";  // KP_DIVIDE ... KP_SEPARATOR
  const int k = code - kFirst;
  if (k < 0 || k > 27) return 0;
  if (k <= 10 && numlock) {
    into[0] = static_cast<std::uint8_t>(k == 10 ? '.' : '0' + k);
    return 1;
  }
  if (k <= 10) {
    // The pad's 5 without NumLock is a key of its own, 0 and 76.
    constexpr std::uint8_t kPadFive = 76;
    into[0] = 0;
    into[1] = k == 5 ? kPadFive : scancodeof(kGrey[k], {});
    return 2;
  }
  if (k <= 17) {
    into[0] = static_cast<std::uint8_t>(kSigns[k - 11]);
    return 1;
  }
  into[0] = 0;
  into[1] = k <= 27 && k - 18 < 10 ? scancodeof(kArrows[k - 18], {}) : 0;
  return 2;
}

// The codes of a key the progressive keyboard protocol reports as
// "CSI code ; modifiers u": Esc, and the characters it tells apart from
// their control codes. into gets one code or two; returns how many.
int protocolkey(int code, Modifiers mods, bool numlock, std::uint8_t (&into)[2]) noexcept {
  if (code == kEsc) {
    // Esc, Shift+Esc and Ctrl+Esc are 27, as the BIOS gives them, and end
    // the viewer; Alt+Esc is 0 and 1 (Ctrl counts before Alt).
    if (mods.ctrl || !mods.alt) {
      into[0] = kEsc;
      return 1;
    }
    into[0] = 0;
    into[1] = 1;
    return 2;
  }
  if (code > 0 && code < 0x80) {
    const auto c =
        static_cast<std::uint8_t>(mods.shift && code >= 'a' && code <= 'z' ? code - 32 : code);
    if (mods.alt) {
      into[0] = 0;
      into[1] = altscancode(c);
      return 2;
    }
    if (mods.ctrl && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))) {
      into[0] = static_cast<std::uint8_t>(c & 0x1F);  // Ctrl+C is 3, as DOS gives it
      return 1;
    }
    into[0] = c;
    return 1;
  }
  if (const int n = keypadkey(code, numlock, into)) return n;
  // A key with no DOS code (a media key, a modifier of its own).
  into[0] = into[1] = 0;
  return 2;
}

// What one look at the held bytes decided.
struct Step {
  enum class What {
    kWait,    // a sequence so far: wait for more
    kKey,     // a whole key: its codes
    kDrop,    // an unknown or broken sequence
    kAlt,     // ESC and a character: Alt and that character
    kAnswer,  // the terminal's answer to the keyboard protocol's query
  } what;
  std::uint8_t codes[2] = {0, 0};
  int count = 0;
};

Step scankey(std::uint8_t scancode) noexcept {
  if (scancode == 0) return {Step::What::kDrop};
  Step s{Step::What::kKey};
  s.codes[1] = scancode;
  s.count = 2;
  return s;
}

// The numbers of "ESC [ ? n ; n ; n final", from held[2] to the final byte.
// A field may have sub-fields after ':' (the keyboard protocol's alternate
// keys after the key's code, its event type after the modifiers): only the
// event type is kept.
struct Parameters {
  int values[3] = {0, 0, 0};
  int count = 0;
  int event = 1;       // 1 a press, 2 a repeat, 3 a release
  bool query = false;  // it starts with '?'
  bool plain = true;   // digits, ';' and ':' only
};
Parameters parameters(const std::uint8_t* held, std::size_t length) noexcept {
  Parameters p;
  std::size_t i = 2;
  if (i + 1 < length && held[i] == '?') {
    p.query = true;
    ++i;
  }
  bool any = false;
  int sub = 0;  // the sub-field of the field read now
  for (; i + 1 < length; ++i) {
    const std::uint8_t b = held[i];
    if (b >= '0' && b <= '9') {
      if (sub == 0 && p.count < 3 && p.values[p.count] < 100000) {
        p.values[p.count] = p.values[p.count] * 10 + (b - '0');
      } else if (sub == 1 && p.count == 1 && p.event < 100) {
        p.event = p.event * 10 + (b - '0');
      }
      any = true;
    } else if (b == ';') {
      if (p.count < 3) ++p.count;
      sub = 0;
      any = true;
    } else if (b == ':') {
      if (++sub == 1 && p.count == 1) p.event = 0;
      any = true;
    } else {
      p.plain = false;
    }
  }
  if (any && p.count < 3) ++p.count;
  return p;
}

// before: ESC O, and what follows: a key, its modifier in digits before it
// on some terminals, rxvt's Ctrl+arrows in lower case
Step parsess3(const std::uint8_t* held, std::size_t length) noexcept {
  using What = Step::What;
  if (length == 2) return {What::kWait};
  const std::uint8_t b = held[length - 1];
  if ((b >= '0' && b <= '9') || b == ';') return {What::kWait};
  if (b < 0x40 || b > 0x7E) return {What::kDrop};
  int modifier = 0;
  for (std::size_t i = 2; i + 1 < length; ++i) {
    if (held[i] == ';') {
      modifier = 0;
    } else if (modifier < 1000) {
      modifier = modifier * 10 + (held[i] - '0');
    }
  }
  if (b >= 'a' && b <= 'd') return scankey(keyof(b - 'a' + 'A', 1, {false, true, false}));
  // The number pad in application mode, which an earlier program may have
  // left on: its characters, as with NumLock on.
  static constexpr char kPad[] = "j*k+l,m-n.o/p0q1r2s3t4u5v6w7x8y9M\rX=";  // key, character
  for (std::size_t i = 0; i + 1 < sizeof kPad; i += 2) {
    if (b != static_cast<std::uint8_t>(kPad[i]) || (b == 'M' && modifier > 1)) continue;
    Step s{What::kKey};
    s.codes[0] = static_cast<std::uint8_t>(kPad[i + 1]);
    s.count = 1;
    return s;
  }
  return scankey(keyof(b, 1, modifiersof(modifier)));
}

// Examines the held bytes, which begin with ESC.
Step parse(const std::uint8_t* held, std::size_t length) noexcept {
  using What = Step::What;
  if (length < 2) return {What::kWait};
  const std::uint8_t intro = held[1];
  if (intro == 'O') return parsess3(held, length);
  if (intro != '[') return {What::kAlt};
  if (length == 2) return {What::kWait};
  // before: ESC [ [, the Linux console's F1-F5
  if (held[2] == '[') {
    if (length == 3) return {What::kWait};
    const std::uint8_t b = held[3];
    return scankey(b >= 'A' && b <= 'E'
                       ? scancodeof(static_cast<Key>(static_cast<int>(Key::kF1) + (b - 'A')), {})
                       : 0);
  }
  // before: ESC [ and parameters, up to a final byte
  const std::uint8_t b = held[length - 1];
  // rxvt ends a modified key with '$', '^' or '@' right after its number,
  // where other sequences have them as intermediate or parameter bytes.
  bool digits = length > 3;
  for (std::size_t i = 2; i + 1 < length; ++i) digits = digits && held[i] >= '0' && held[i] <= '9';
  const bool rxvt = (b == '$' || b == '^' || b == '@') && digits;
  if (!rxvt && b >= 0x20 && b <= 0x3F) return {What::kWait};  // parameters, intermediates
  if (!rxvt && (b < 0x40 || b > 0x7E)) return {What::kDrop};
  const Parameters p = parameters(held, length);
  if (!p.plain) return {What::kDrop};
  if (b == 'u' && p.query) return {What::kAnswer};  // CSI ? flags u
  if (p.query) return {What::kDrop};
  if (b == 'u' && p.count >= 1) {
    if (p.event == 3) return {What::kDrop};  // a release: only presses are keys
    const int modifier = p.count > 1 ? p.values[1] : 1;
    const bool numlock = modifier > 1 && ((modifier - 1) & 128) != 0;
    Step s{What::kKey};
    s.count = protocolkey(p.values[0], modifiersof(modifier), numlock, s.codes);
    return s;
  }
  // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
  if (b == '~' && p.count == 3 && p.values[0] == 27) {
    Step s{What::kKey};
    s.count = protocolkey(p.values[2], modifiersof(p.values[1]), false, s.codes);
    return s;
  }
  if (b >= 'a' && b <= 'd' && p.count == 0) {
    return scankey(keyof(b - 'a' + 'A', 1, {true, false, false}));  // rxvt: Shift+arrows
  }
  return scankey(keyof(b, p.count > 0 && p.values[0] > 0 ? p.values[0] : 1,
                       modifiersof(p.count > 1 ? p.values[1] : 1)));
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
  // After an ESC of its own, the key comes with Alt: the BIOS's Alt code
  // of a key alone or with Shift; Ctrl counts before Alt and stays.
  if (altesc_) {
    for (const KeyCodes& k : kKeyCodes) {
      if (scancode != 0 && (k.plain == scancode || k.shift == scancode)) {
        scancode = k.alt;
        break;
      }
    }
    altesc_ = false;
  }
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
      if (altesc_) push(kEsc);  // three: the first was a key of its own
      altesc_ = true;
      return;
    }
    if (length_ == 1 && altesc_ && b != '[' && b != 'O') {
      push(kEsc);  // the first of two ESCs was a key of its own
      altesc_ = false;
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
    if (step.count == 2 && step.codes[0] == 0) {
      pushkey(step.codes[1]);
      return;
    }
    altesc_ = false;
    for (int i = 0; i < step.count; ++i) push(step.codes[i]);
    return;
  }
  if (step.what == Step::What::kAnswer) {
    length_ = 0;
    altesc_ = false;
    protocol_ = true;
    return;
  }
  if (prefix) return;
  switch (step.what) {
    case Step::What::kWait:
      if (length_ == held_.size()) {
        // Longer than any key: skip the rest of it up to its final byte.
        length_ = 0;
        altesc_ = false;
        skipping_ = true;
      }
      return;
    case Step::What::kAlt: {
      // ESC and a character at once, as Alt+character sends it: Alt and
      // that key, as the BIOS gives it (0 and the key's scan code), or a
      // key with no code (0 and 0) where it gives none. Never Esc.
      const std::uint8_t b = held_[1];
      length_ = 0;
      if (b >= 0x80) {
        altutf8_ = true;  // the rest of its character goes with it
        character(b);
        return;
      }
      // Enter and Backspace are keys of their own; other control codes are
      // Ctrl+Alt with a letter, as Alt with it.
      std::uint8_t code = b == '\t' ? scancodeof(Key::kTab, {false, false, true}) : altscancode(b);
      if (code == 0 && b >= 1 && b <= 26) code = altscancode(static_cast<char32_t>(b + 'a' - 1));
      pushkey(code);
      return;
    }
    case Step::What::kDrop: {
      // An unknown or broken sequence is dropped whole. A control byte that
      // broke it off is kept as the key it is.
      const std::uint8_t b = held_[length_ - 1];
      length_ = 0;
      altesc_ = false;
      if (b < 0x20) take(b);
      return;
    }
    case Step::What::kKey:
    case Step::What::kAnswer: return;
  }
}

void KeyDecoder::timeout() noexcept {
  if (length_ == 1 && altesc_) {
    // ESC ESC and nothing after, as alacritty sends Alt+Esc: 0 and 1, as
    // the BIOS gives it, and not Esc.
    push(0);
    push(1);
  } else if (length_ == 1) {
    push(kEsc);
  }
  length_ = 0;
  skipping_ = false;
  altesc_ = false;
}

void KeyDecoder::character(std::uint8_t b) noexcept {
  if (utf8need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_[utf8length_++] = b;
      if (utf8length_ == utf8need_) {
        char32_t cp = 0;
        const std::string_view text(reinterpret_cast<const char*>(utf8_.data()), utf8length_);
        utf8need_ = 0;
        const bool alt = altutf8_;
        altutf8_ = false;
        if (utf8::decode(text, cp) == utf8length_) {
          // A typed character is its CP437 code from 32 on; one whose
          // glyph sits among the control codes (← is 27) or that CP437
          // lacks is a key with no code, never a control.
          const int code = cp437::from_unicode(cp);
          if (alt || code < 32) {
            pushkey(0);
          } else {
            push(static_cast<std::uint8_t>(code));
          }
        }
      }
      return;
    }
    utf8need_ = 0;  // a broken character is dropped; this byte starts afresh
    altutf8_ = false;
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

int escapewait(const char* escdelay) noexcept {
  if (!escdelay || !*escdelay) return kEscapeWaitMs;
  char* end = nullptr;
  const long ms = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || end == escdelay) return kEscapeWaitMs;
  return ms < kEscapeWaitLeast  ? kEscapeWaitLeast
         : ms > kEscapeWaitMost ? kEscapeWaitMost
                                : static_cast<int>(ms);
}

}  // namespace psri
