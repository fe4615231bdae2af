// SPDX-License-Identifier: MIT
// The terminal writer's colours: the SGR parameters of each colour in each
// mode, the choice of mode, and the changes of attribute.
#include <string_view>

#include "platform/palette.hpp"
#include "terminal/screenwriter.hpp"

namespace psri {

std::size_t colorparameters(ColorMode mode, bool foreground, int color, char* out) noexcept {
  std::size_t length = 0;
  const auto put = [&](std::string_view part) {
    for (const char c : part) out[length++] = c;
  };
  const auto number = [&](unsigned value) {
    char digits[3];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) out[length++] = digits[--n];
  };
  switch (mode) {
    case ColorMode::kTrueColor: {
      const palette::Rgb c = palette::kCga[static_cast<std::size_t>(color)];
      put(foreground ? "38;2;" : "48;2;");
      number(c.r);
      put(";");
      number(c.g);
      put(";");
      number(c.b);
      break;
    }
    case ColorMode::k256:
      put(foreground ? "38;5;" : "48;5;");
      number(palette::k256OfCga[static_cast<std::size_t>(color)]);
      break;
    case ColorMode::kNone: break;
    case ColorMode::k16:
    case ColorMode::k8: {
      const unsigned ansi = palette::kAnsiOfCga[static_cast<std::size_t>(color & 7)];
      unsigned base = foreground ? 30 : 40;
      if (mode == ColorMode::k16 && foreground && color >= 8) base = 90;
      number(base + ansi);
      break;
    }
  }
  return length;
}

ColorMode choosecolormode(const char* colorterm, int colors) noexcept {
  if (colorterm &&
      (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit")) {
    return ColorMode::kTrueColor;
  }
  if (colors >= 256) return ColorMode::k256;
  if (colors >= 16) return ColorMode::k16;
  return ColorMode::k8;
}

void ScreenWriter::appendcolor(bool foreground, int color, OutputBuffer& out) const noexcept {
  const ColorText& text = colortext_[static_cast<std::size_t>(foreground ? color : 16 + color)];
  out.appendfixed(text.bytes, text.length);
}

void ScreenWriter::setattribute(std::uint8_t attr, OutputBuffer& out) noexcept {
  if (attrknown_ && attr == attr_) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  const int oldfg = attr_ & 0x0F;
  const int oldbg = (attr_ >> 4) & 0x07;
  const bool oldblink = (attr_ & 0x80) != 0;

  if (mode_ == ColorMode::kNone) {
    // No colours: only bold for the bright foregrounds, and blink.
    const bool bold = !attrknown_ || (fg >= 8) != (oldfg >= 8);
    const bool blinks = !attrknown_ || blink != oldblink;
    if (bold || blinks) {
      out.append("\x1b[");                         // SGR
      if (bold) out.append(fg >= 8 ? "1" : "22");  // bold, or normal intensity
      if (bold && blinks) out.append(';');
      if (blinks) out.append(blink ? "5" : "25");  // blink, or steady
      out.append('m');
    }
    attr_ = attr;
    attrknown_ = true;
    return;
  }
  out.append("\x1b[");  // SGR
  bool first = true;
  auto separate = [&] {
    if (!first) out.append(';');
    first = false;
  };
  if (mode_ == ColorMode::k8) {
    const bool bold = fg >= 8;
    if (!attrknown_ || bold != (oldfg >= 8)) {
      separate();
      out.append(bold ? "1" : "22");  // bold, or normal intensity
    }
    if (!attrknown_ || (fg & 7) != (oldfg & 7)) {
      separate();
      appendcolor(true, fg, out);
    }
  } else if (!attrknown_ || fg != oldfg) {
    separate();
    appendcolor(true, fg, out);
  }
  if (!attrknown_ || bg != oldbg) {
    separate();
    appendcolor(false, bg, out);
  }
  if (!attrknown_ || blink != oldblink) {
    separate();
    out.append(blink ? "5" : "25");  // blink, or steady
  }
  out.append('m');
  attr_ = attr;
  attrknown_ = true;
}

void ScreenWriter::setbackground(std::uint8_t attr, OutputBuffer& out) noexcept {
  if (!attrknown_) {
    setattribute(attr, out);
    return;
  }
  const int bg = (attr >> 4) & 0x07;
  if (((attr_ >> 4) & 0x07) == bg) return;
  if (mode_ != ColorMode::kNone) {
    out.append("\x1b[");  // SGR: the background alone
    appendcolor(false, bg, out);
    out.append('m');
  }
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | (bg << 4));
}

}  // namespace psri
