// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for key presses into DOS key codes.
//
// A key with a character gives its CP437 code; a key without one gives 0
// and then its scan code. The decoder is a pure state machine so that it
// can be tested and fuzzed without a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keycodes.hpp"

namespace psri {

// How long the rest of an escape sequence may take after its ESC before a
// lone ESC is the Esc key: long enough for a cursor key's bytes to arrive
// apart over a slow ssh link, short enough that Esc feels immediate.
// ESCDELAY, in milliseconds as curses takes it, sets another, within
// these bounds. A terminal that speaks the progressive keyboard protocol
// sends Esc as a sequence of its own, and needs no wait at all.
inline constexpr int kEscapeWaitMs = 50;
inline constexpr int kEscapeWaitLeast = 10, kEscapeWaitMost = 1000;
// The wait that ESCDELAY's value (null where it is unset) asks for.
[[nodiscard]] int escapewait(const char* escdelay) noexcept;

class KeyDecoder {
 public:
  // A key string the terminal's description names (from terminfo), for
  // terminals that send something other than the usual CSI and SS3 forms.
  // Strings that are not escape sequences, or that don't fit, are ignored.
  void addsequence(std::string_view sequence, std::uint8_t scancode) noexcept;

  // Feeds bytes read from the terminal. Complete keys become codes.
  void feed(const std::uint8_t* bytes, std::size_t count) noexcept;

  // True while the decoder holds the start of an escape sequence and must
  // hear the rest within a short time to tell it from a lone Esc.
  [[nodiscard]] bool pending() const noexcept { return length_ > 0; }

  // The wait for the rest of an escape sequence ran out: a lone ESC is the
  // Esc key, anything longer is an unknown sequence and is dropped.
  void timeout() noexcept;

  [[nodiscard]] bool available() const noexcept { return count_ > 0; }

  // Whether the terminal has answered the progressive keyboard protocol's
  // query (CSI ? u): it can then be asked to send Esc as CSI 27 u, which
  // needs no wait. The answer itself is no key.
  [[nodiscard]] bool protocolanswered() const noexcept { return protocol_; }
  // The next code; only valid when available().
  [[nodiscard]] std::uint8_t next() noexcept;

 private:
  static constexpr std::size_t kMaxSequence = 32;
  static constexpr std::size_t kQueue = 256;
  static constexpr std::size_t kNamed = 24;

  // A key string the terminal's terminfo entry names.
  struct NamedKey {
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t length = 0;
    std::uint8_t scancode = 0;
  };

  void push(std::uint8_t code) noexcept;
  void pushkey(std::uint8_t scancode) noexcept;
  // Takes one byte from the terminal.
  void take(std::uint8_t b) noexcept;
  // A byte outside an escape sequence: a character, in UTF-8, or a control.
  void character(std::uint8_t b) noexcept;
  // Examines the bytes held after ESC; completes, keeps waiting or drops.
  void examine() noexcept;
  // The scan code of the named key the held bytes are, or -1; prefix tells
  // whether they begin one.
  [[nodiscard]] int matchnamed(bool& prefix) const noexcept;

  std::array<std::uint8_t, kMaxSequence> held_{};
  std::size_t length_ = 0;
  // A sequence too long to hold is skipped up to its final byte.
  bool skipping_ = false;

  std::array<std::uint8_t, 4> utf8_{};
  std::size_t utf8length_ = 0;
  std::size_t utf8need_ = 0;
  bool altutf8_ = false;  // the character being read came after ESC, with Alt
  // Two ESCs came: Alt before a key's own sequence, as urxvt and PuTTY send
  // it (ESC ESC [ B is Alt+Down), or, with nothing after, Alt+Esc.
  bool altesc_ = false;
  bool protocol_ = false;

  std::array<std::uint8_t, kQueue> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;

  std::array<NamedKey, kNamed> named_{};
  std::size_t namedcount_ = 0;
};

}  // namespace psri
