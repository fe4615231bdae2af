// SPDX-License-Identifier: MIT
// psri-tool: writes, checks and unpacks the review files the viewer shows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "tool/check.hpp"
#include "tool/outputfile.hpp"
#include "tool/render.hpp"
#include "tool/reviewsource.hpp"

namespace {

using namespace psri;
using namespace psri::tool;

constexpr const char* kUsage =
    "usage: psri-tool COMMAND [ARGS]\n"
    "\n"
    "Writes, checks and unpacks the review files that psri shows.\n"
    "\n"
    "commands:\n"
    "  pack SOURCE [-o FILE] [--wrap]  make a review file from its readable source\n"
    "  check FILE                      explain a review file and warn about its faults\n"
    "  unpack FILE [-o SOURCE]         turn a review file back into its source\n"
    "  render FILE (--png F | --html F | --ansi) [--row N | --pages] [--narrow]\n"
    "                                  draw the viewer's screen as a picture, a page or text\n"
    "\n"
    "'psri-tool COMMAND --help' tells more of each.\n";

constexpr const char* kPackHelp =
    "usage: psri-tool pack SOURCE [-o FILE] [--wrap]\n"
    "\n"
    "Writes the review file (default REVIEW.DAT) from SOURCE, UTF-8 text made of\n"
    "header lines, a blank line, and the review text:\n"
    "\n"
    "  graphics: 8          the six ratings, 0 to 10 with at most one decimal:\n"
    "  music: 7.5             graphics, music, playability, scrolling, sound, overall\n"
    "  playability: 9\n"
    "  scrolling: 10\n"
    "  sound: 6\n"
    "  overall: 8.5\n"
    "  capitals: white      the text's colours: capitals, lowercase, digits, other,\n"
    "  lowercase: lightgrey   and the scroll meter's: meter; a number 0-99 or a\n"
    "  digits: yellow         name (black blue green cyan red magenta brown\n"
    "  other: cyan            lightgrey darkgrey lightblue lightgreen lightcyan\n"
    "  meter: lightgreen      lightred lightmagenta yellow white), with an optional\n"
    "                         background: 'yellow on blue'\n"
    "  reviewer: Demo Critic  at most 29 bytes each\n"
    "  game: Sample Quest\n"
    "\n"
    "  The review text, in lines of at most 75 columns...\n"
    "\n"
    "Lines starting with '#' in the header are comments. A value in double quotes\n"
    "is kept as it stands; for a rating or a colour it is the field's exact bytes.\n"
    "\n"
    "Anything that can't be written faithfully is an error naming its line and\n"
    "column, and then no file is written or changed. A text line wider than 76\n"
    "columns is split by the screen and gets a warning; --wrap wraps long lines\n"
    "at word boundaries instead.\n";

constexpr const char* kCheckHelp =
    "usage: psri-tool check FILE\n"
    "\n"
    "Reads FILE as the viewer does and lists the header field by field with its\n"
    "offset, bytes and value, and the text's size in rows. Warns about what a\n"
    "reader of the screen would not see as meant: a field that is not a number, a\n"
    "rating outside 0-10, a colour with the same foreground and background, a name\n"
    "over 29 bytes or with control bytes, a text cut at the viewer's capacity, a\n"
    "file that ends inside the header, a carriage return without its line feed.\n"
    "\n"
    "Exit status: 0 clean, 1 with warnings, 2 when FILE can't be read.\n";

constexpr const char* kUnpackHelp =
    "usage: psri-tool unpack FILE [-o SOURCE]\n"
    "\n"
    "Writes the readable source of FILE to SOURCE, or to standard output. For every\n"
    "file that 'check' finds clean, 'pack' of the result gives FILE back byte for\n"
    "byte.\n";

bool wantshelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Reads a whole file through the same file access as the viewer: anything
// but a readable regular file is an error.
bool readfile(const std::string& path, std::string& bytes) {
  const std::int16_t h = dos::open(path.c_str(), dos::kReadOnly);
  if (h < 1) return false;
  bytes.resize(static_cast<std::size_t>(dos::filelength(h)));
  const int n = bytes.empty() ? 0 : dos::read(h, bytes.data(), static_cast<unsigned>(bytes.size()));
  dos::close(h);
  if (n < 0) return false;
  bytes.resize(static_cast<std::size_t>(n));
  return true;
}

int cantread(const std::string& path) {
  std::fprintf(stderr, "psri-tool: can't read '%s'\n", path.c_str());
  return 2;
}

// Splits args into positional ones and "-o VALUE"; false on a stray option.
bool options(const std::vector<std::string>& args, std::vector<std::string>& positional,
             std::string& output, std::vector<std::string> flags, std::vector<std::string>& given) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 == args.size()) return false;
      output = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      bool known = false;
      for (const std::string& f : flags) known = known || f == a;
      if (!known) return false;
      given.push_back(a);
    } else {
      positional.push_back(a);
    }
  }
  return true;
}

int usage(const char* help) {
  std::fputs(help, stderr);
  return 2;
}

int pack(const std::vector<std::string>& args) {
  if (wantshelp(args)) return std::fputs(kPackHelp, stdout), 0;
  std::vector<std::string> positional, given;
  std::string output = "REVIEW.DAT";
  if (!options(args, positional, output, {"--wrap"}, given) || positional.size() != 1) {
    return usage(kPackHelp);
  }
  std::string source;
  if (!readfile(positional[0], source)) return cantread(positional[0]);
  PackOptions opts;
  opts.wrap = !given.empty();
  std::string file;
  std::vector<Diagnostic> diagnostics;
  const bool ok = tool::pack(source, opts, file, diagnostics);
  for (const Diagnostic& d : diagnostics) {
    std::string where = positional[0];
    if (d.line > 0) where += ":" + std::to_string(d.line);
    if (d.column > 0) where += ":" + std::to_string(d.column);
    std::fprintf(stderr, "%s: %s: %s\n", where.c_str(), d.error ? "error" : "warning",
                 d.message.c_str());
  }
  if (!ok) {
    std::fprintf(stderr, "psri-tool: '%s' not written\n", output.c_str());
    return 1;
  }
  std::string why;
  if (!writefile(output, file, why)) {
    std::fprintf(stderr, "psri-tool: can't write '%s': %s\n", output.c_str(), why.c_str());
    return 2;
  }
  return 0;
}

int check(const std::vector<std::string>& args) {
  if (wantshelp(args)) return std::fputs(kCheckHelp, stdout), 0;
  std::vector<std::string> positional, given;
  std::string output;
  if (!options(args, positional, output, {}, given) || positional.size() != 1 || !output.empty()) {
    return usage(kCheckHelp);
  }
  std::string file;
  if (!readfile(positional[0], file)) return cantread(positional[0]);
  const CheckReport report = tool::check(file);
  std::printf("%s: %s", positional[0].c_str(), report.listing.c_str());
  for (const std::string& w : report.warnings) std::printf("warning: %s\n", w.c_str());
  return report.warnings.empty() ? 0 : 1;
}

int unpack(const std::vector<std::string>& args) {
  if (wantshelp(args)) return std::fputs(kUnpackHelp, stdout), 0;
  std::vector<std::string> positional, given;
  std::string output;
  if (!options(args, positional, output, {}, given) || positional.size() != 1) {
    return usage(kUnpackHelp);
  }
  std::string file;
  if (!readfile(positional[0], file)) return cantread(positional[0]);
  std::vector<std::string> notes;
  const std::string source = tool::unpack(file, notes);
  for (const std::string& n : notes)
    std::fprintf(stderr, "%s: note: %s\n", positional[0].c_str(), n.c_str());
  if (output.empty()) {
    std::fwrite(source.data(), 1, source.size(), stdout);
    return 0;
  }
  std::string why;
  if (!writefile(output, source, why)) {
    std::fprintf(stderr, "psri-tool: can't write '%s': %s\n", output.c_str(), why.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (all.empty()) return usage(kUsage);
  const std::string command = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "pack") return pack(args);
  if (command == "check") return check(args);
  if (command == "unpack") return unpack(args);
  if (command == "render") return tool::render(args);
  std::fprintf(stderr, "psri-tool: unknown command '%s'\n\n", command.c_str());
  return usage(kUsage);
}
