// SPDX-License-Identifier: MIT
#include "tool/check.hpp"

#include <cstdio>

#include "layout/formatter.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "review/header.hpp"
#include "tool/fields.hpp"
#include "tool/reviewsource.hpp"

namespace psri::tool {

namespace {

// Decodes a review file's bytes as the viewer would and returns a listing, with a row for each
// header field and one for the text, plus warnings about values that won't show as meant. The
// bytes are opened as an in-memory file: the header is read first, the position it stops at marks
// the start of the text, and the formatter then reads on from there. The offsets recorded with the
// header index the original bytes, so raw bytes and decoded values stand side by side. Header
// warnings come before those about the text.
constexpr const char* kRatingLabels[6] = {"Graphics",  "Music",     "Playability",
                                          "Scrolling", "Sound F/X", "Overall"};
constexpr const char* kColourLabels[5] = {"capitals colour", "lower-case colour", "digit colour",
                                          "other colour", "meter colour"};

std::string hexbytes(std::string_view bytes) {
  std::string out;
  // Up to 8 bytes are shown in full; of a longer field, the first 7 and the last. Nine bytes 01 to
  // 09 give "01 02 03 04 05 06 07 ... 09", 27 characters, which fits the listing's 30-column
  // field.
  const std::size_t shown = bytes.size() > 8 ? 7 : bytes.size();
  for (std::size_t i = 0; i < shown; ++i) {
    char hex[4];
    // Without the cast, a byte from 80h up could be sign-extended and print as FFFFFF.. instead of
    // two digits.
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  if (bytes.size() > shown) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes.back()));
    out += "... " + std::string(hex);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string glyphs(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char u[4];
    // u is not used as a terminated string: the count that encode_utf8 returns says how much of it
    // to append.
    out.append(u, cp437::encode_utf8(cp437::display(static_cast<std::uint8_t>(c)), u));
  }
  return out;
}

// Results longer than 255 bytes are cut. The arguments go through C varargs, so a std::string must
// be passed as c_str().
std::string printf(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

CheckReport check(std::string_view file) {
  CheckReport report;
  const std::int16_t h = dos::openmemory(file);
  ReviewHeader header;
  HeaderLayout layout;
  std::int32_t revlength = 0;
  readheader(h, header, revlength, &layout);
  // Must be taken between the two reads: formattext moves the position on.
  const std::int32_t textstart = dos::tell(h);
  static FormBuffer form;
  // The static buffer outlives the call, so it is reset to keep the previous file's text out.
  // Calls share it and must not overlap.
  form = FormBuffer{};
  const FormatStats stats = formattext(h, header, form.formdat(), revlength);
  dos::close(h);
  cuttorows(revlength);

  auto& out = report.listing;
  auto& warn = report.warnings;
  // A view into the caller's bytes. substr shortens a length that runs past the end, but throws
  // when the offset itself lies beyond it.
  const auto field = [&](const HeaderField& f) {
    return file.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.length));
  };
  const auto line = [&](const HeaderField& f, const std::string& name, const std::string& value) {
    out += printf("%6d  %-30s %-19s %s\n", static_cast<int>(f.offset), hexbytes(field(f)).c_str(),
                  name.c_str(), value.c_str());
  };

  out += printf("%zu bytes\n", file.size());
  out += printf("%6s  %-30s %-19s %s\n", "offset", "bytes", "field", "value");
  for (int i = 0; i < kRatings; ++i) {
    const HeaderField& f = layout.rates[static_cast<std::size_t>(i)];
    const double r = header.rates[static_cast<std::size_t>(i)];
    line(f, std::string(kRatingLabels[i]) + " rating", printf("%g", r));
    const std::string bytes(field(f));
    double value = 0;
    // An empty field is not reported as a bad number, but its rating still gets the range test.
    // value only serves the test; the messages quote r, the number from the header.
    if (f.length > 0 && !fieldnumber(bytes, value)) {
      warn.push_back(printf("offset %d: the %s rating \"%s\" is not a number; the viewer reads %g",
                            static_cast<int>(f.offset), kRatingLabels[i], glyphs(bytes).c_str(),
                            r));
    } else if (r < 0 || r > 10) {
      // 0 and 10 themselves pass. A rating of -0.5 gets the grey square wording; -1 and 10.5 both
      // get "no coloured square".
      warn.push_back(
          printf("offset %d: the %s rating %g lies outside 0-10; its bar shows %s",
                 static_cast<int>(f.offset), kRatingLabels[i], r,
                 r < 0 && r > -1 ? "a grey square left of the bar" : "no coloured square"));
    }
  }
  // Same order as kColourLabels and layout.colors, since one index serves all three.
  const std::int16_t colours[5] = {header.capscolor, header.lowcasecolor, header.numcolor,
                                   header.miscolor, header.scrollycolor};
  for (int i = 0; i < 5; ++i) {
    const HeaderField& f = layout.colors[static_cast<std::size_t>(i)];
    // Only the low byte names the colour: 263 is listed as 263 with the name of colour 7.
    const int attr = colours[i] & 0xFF;
    line(f, kColourLabels[i],
         printf("%d, %s", static_cast<int>(colours[i]), colourname(attr).c_str()));
    const std::string bytes(field(f));
    double value = 0;
    if (f.length > 0 && !fieldnumber(bytes, value, false)) {
      warn.push_back(printf("offset %d: the %s \"%s\" is not a number; the viewer reads %d, %s",
                            static_cast<int>(f.offset), kColourLabels[i], glyphs(bytes).c_str(),
                            static_cast<int>(colours[i]), colourname(attr).c_str()));
    } else if ((attr & 15) == ((attr >> 4) & 7)) {
      // The low four bits are the foreground, bits 4 to 6 the background; bit 7 is left out of the
      // comparison. So 11h and 91h both warn (1 on 1), while 19h (9 on 1) does not.
      warn.push_back(printf("offset %d: the %s is %s: what it colours can't be seen",
                            static_cast<int>(f.offset), kColourLabels[i],
                            colourname(attr).c_str()));
    }
  }
  const auto name = [&](const HeaderField& f, std::int16_t length, const char* label) {
    // Takes the shorter of the field and length. The count printed is length itself, so it can
    // exceed the glyphs shown.
    const std::string_view bytes = field(f).substr(0, static_cast<std::size_t>(length));
    line(f, label, printf("\"%s\" (%d bytes)", glyphs(bytes).c_str(), static_cast<int>(length)));
    if (length > kNameBytes) {
      warn.push_back(printf("offset %d: the %s has %d bytes; the viewer keeps the first %d",
                            static_cast<int>(f.offset), label, static_cast<int>(length),
                            kNameBytes));
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      if (b < 0x20) {
        warn.push_back(printf("offset %d: the %s holds the control byte %d, which %s",
                              static_cast<int>(f.offset + static_cast<std::int32_t>(i)), label, b,
                              b == 0    ? "ends it as printed"
                              : b == 7  ? "rings the bell instead of showing"
                              : b == 8  ? "steps back a column instead of showing"
                              : b == 10 ? "moves down a row instead of showing"
                              : b == 13 ? "returns to column 1 instead of showing"
                                        : "shows as a picture"));
        // One warning a name: the first control byte ends the scan.
        break;
      }
    }
  };
  name(layout.authorname, layout.authorlength, "reviewer name");
  name(layout.gamename, layout.gamelength, "game name");
  if (layout.truncated) {
    warn.push_back(printf("offset %zu: the file ends inside the header", file.size()));
  }

  const auto textlength = static_cast<std::int32_t>(file.size()) - textstart;
  out += printf("%6d  %-30s %-19s %d bytes, %d rows of the %d the viewer holds\n",
                static_cast<int>(textstart), "", "text", static_cast<int>(textlength),
                static_cast<int>(revlength / kRowCells), kMaxRows);
  if (stats.cut) {
    // textread is relative to the start of the text. With 9000 bytes of text and 8200 read, the
    // cut is at textstart + 8200 and 800 bytes are reported as not shown.
    warn.push_back(
        printf("offset %d: the text is cut here: the viewer holds %d rows of 76 "
               "columns, and the %d bytes after this are not shown",
               static_cast<int>(textstart + stats.textread), kMaxRows,
               static_cast<int>(textlength - stats.textread)));
  }
  const std::string_view text = file.substr(static_cast<std::size_t>(textstart));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    // Tested first, so that text[i + 1] below stays within the text.
    if (i + 1 == text.size()) {
      warn.push_back(printf("offset %d: the text ends with a carriage return without its line feed",
                            static_cast<int>(textstart + static_cast<std::int32_t>(i))));
    } else if (text[i + 1] != '\n') {
      // CR CR LF warns once, about byte 13: the second CR is skipped as the first one's partner,
      // and the LF then passes as an ordinary byte.
      warn.push_back(
          printf("offset %d: a carriage return is followed by byte %d, not a line "
                 "feed; the viewer skips that byte unseen",
                 static_cast<int>(textstart + static_cast<std::int32_t>(i)),
                 static_cast<unsigned char>(text[i + 1])));
    }
    ++i;  // the byte after a CR is never looked at
  }
  return report;
}

}  // namespace psri::tool
