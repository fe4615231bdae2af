// SPDX-License-Identifier: MIT
// psri-tool: writes, checks, unpacks and draws the review files psri shows.
//
// Exit statuses: 0 done; 1 a source with errors, or check's warnings; 2 a
// usage error, an input that can't be read or an output that can't be
// written.
#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/formats.hpp"
#include "render/psf.hpp"
#include "terminal/terminfo.hpp"
#include "tool/check.hpp"
#include "tool/files.hpp"
#include "tool/render.hpp"
#include "tool/review.hpp"
#include "tool/reviewfiles.hpp"
#include "tool/reviewsource.hpp"
#include "tool/text.hpp"
#include "tool/view.hpp"
#include "tool/web.hpp"

namespace {

using namespace psri;
using namespace psri::tool;
using psri::tool::Review;

constexpr int kOk = 0;
constexpr int kFindings = 1;  // a source with errors, or check's warnings
constexpr int kFailure = 2;   // usage, input or output

constexpr const char* kUsage =
    "usage: psri-tool COMMAND [OPTIONS] [ARGS]\n"
    "       psri-tool --help | --version\n"
    "\n"
    "Writes, checks and unpacks the review files that psri shows, and draws\n"
    "their screens.\n"
    "\n"
    "commands:\n"
    "  pack SOURCE [-o FILE] [--wrap]     make a review file from its readable source\n"
    "  check [--json] FILE...             explain review files and warn about their faults\n"
    "  unpack FILE [-o SOURCE]            turn a review file back into its source\n"
    "  render FILE (--png OUT | --html OUT | --ansi) [--row N | --pages] [--narrow]\n"
    "         [--font PSF] [--colors=16|256|truecolor]\n"
    "                                     draw the viewer's screen as a picture, a page or text\n"
    "  view PATH...                       show reviews in the viewer, following their files\n"
    "  site DIR -o OUT                    a web site of every review below DIR\n"
    "\n"
    "Wherever a review file is read (check, render, view), a readable source is\n"
    "read too and packed in memory: a file whose first line starts with '#' or\n"
    "with 'word:' is a source. --source and --review force either reading.\n"
    "A '-' as FILE or SOURCE is standard input; as OUT, standard output.\n"
    "\n"
    "Exit status: 0 done, 1 a source with errors or check's warnings, 2 a usage\n"
    "error or a file that can't be read or written.\n"
    "\n"
    "'psri-tool COMMAND --help' tells more of each.\n";

constexpr const char* kPackHelp =
    "usage: psri-tool pack SOURCE [-o FILE] [--wrap]\n"
    "\n"
    "Writes the review file FILE (default REVIEW.DAT; '-' for standard output)\n"
    "from SOURCE, UTF-8 text made of header lines, a blank line, and the text:\n"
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
    "  reviewer: Demo Critic  at most 29 bytes each; a reviewer name over 17 bytes\n"
    "  game: Sample Quest     runs over the frame and gets a warning\n"
    "\n"
    "  The review text, in lines of at most 75 columns...\n"
    "\n"
    "Lines starting with '#' in the header are comments. A value in double quotes\n"
    "is kept as it stands; for a rating or a colour it is the field's exact bytes.\n"
    "Inside quotes, \\xHH is the byte HH, \\\\ a backslash and \\\" a quote.\n"
    "\n"
    "Anything that can't be written faithfully is an error naming its line and\n"
    "column, and then no file is written or changed. A text line wider than 76\n"
    "columns is split by the screen and gets a warning; --wrap wraps long lines\n"
    "at word boundaries instead.\n"
    "\n"
    "  -o, --output FILE  the review file to write\n"
    "      --wrap         wrap long text lines at word boundaries\n";

constexpr const char* kCheckHelp =
    "usage: psri-tool check [--json] [--source | --review] FILE...\n"
    "\n"
    "Reads each FILE as the viewer does and lists the header field by field with\n"
    "its offset, bytes and value, and the text's size in rows. Warns about what a\n"
    "reader of the screen would not see as meant: a field that is not a number, a\n"
    "rating outside 0-10, a colour with the same foreground and background, a name\n"
    "over 29 bytes or with control bytes, a reviewer name that runs over the frame,\n"
    "a text cut at the viewer's capacity, a file that ends inside the header, a\n"
    "carriage return without its line feed. Every warning line begins with FILE.\n"
    "\n"
    "      --json    one JSON document per file, a line each: fields with offsets,\n"
    "                bytes and values, the text's length and rows, the warnings\n"
    "      --source  read every FILE as a source\n"
    "      --review  read every FILE as a review file\n"
    "\n"
    "Exit status: the worst of the files: 0 clean, 1 with warnings (or a source\n"
    "with errors), 2 when a FILE can't be read.\n";

constexpr const char* kUnpackHelp =
    "usage: psri-tool unpack FILE [-o SOURCE]\n"
    "\n"
    "Writes the readable source of the review file FILE to SOURCE, or to standard\n"
    "output. Bytes a source can't show as characters are written as escapes in\n"
    "quotes. For every file, 'pack' of the result gives FILE back byte for byte,\n"
    "but for what notes on standard error name (a byte skipped after a line break).\n"
    "\n"
    "  -o, --output SOURCE  the source to write ('-' for standard output)\n";

constexpr const char* kRenderHelp =
    "usage: psri-tool render FILE (--png OUT | --html OUT | --ansi) [--row N | --pages]\n"
    "                             [--narrow] [--font PSF] [--colors=MODE]\n"
    "                             [--source | --review]\n"
    "\n"
    "Draws the screen psri shows for the review FILE (or a source), through the\n"
    "viewer's own screen code: as it first appears, with text row N (counted from\n"
    "0, clamped as the keys clamp) at the top of the window, or every page from\n"
    "the top to the last.\n"
    "\n"
    "  --png OUT       a picture in the VGA's 8x16 glyphs and CGA colours, 720x400\n"
    "                  (9-pixel cells), or 640x400 with --narrow; with --pages, one\n"
    "                  file per page, numbered: OUT-1.png, OUT-2.png, ...\n"
    "  --html OUT      one standalone web page that scrolls as the viewer does, by\n"
    "                  its keys, the wheel and swipes; #row=N in its address opens it\n"
    "                  at row N; with --pages, every page one below the other\n"
    "  --ansi          UTF-8 text with colour sequences on standard output\n"
    "  --row N         the view with text row N at the window's top\n"
    "  --pages         every page\n"
    "  --narrow        8-pixel cells for --png\n"
    "  --font PSF      the console font for --png (default " PSRI_DEFAULT_FONT
    ")\n"
    "  --colors=MODE   --ansi's colours: 16, 256 or truecolor; by default as psri\n"
    "                  chooses them (COLORTERM, then the terminal's terminfo entry)\n"
    "  --source        read FILE as a source\n"
    "  --review        read FILE as a review file\n";

constexpr const char* kViewHelp =
    "usage: psri-tool view [--source | --review] PATH...\n"
    "\n"
    "Shows each PATH in the viewer, exactly as psri shows a review.dat: the same\n"
    "screen, keys and ways out. A PATH is a review file of any name, a source\n"
    "(packed in memory; nothing is written), or a folder, for every review.dat\n"
    "in it at any depth, in any case, in the order of their paths.\n"
    "\n"
    "While the viewer waits for a key it follows the file: a change on disk is\n"
    "shown within half a second, the view kept where it was. A source that\n"
    "fails to pack leaves the last good version on the screen, rings the bell\n"
    "and shows its first error in place of the scroll meter until it packs.\n"
    "\n"
    "keys: Down/P, Up/H, PgDn/Q, PgUp/I and Esc as in psri; Ctrl+L repaints;\n"
    "  Tab          the next review, with several\n"
    "  Shift+Tab    the previous review\n"
    "\n"
    "      --source  read every PATH as a source\n"
    "      --review  read every PATH as a review file\n"
    "\n"
    "Exit status: 0 after Esc, 1 a source with errors at the start, 2 a PATH\n"
    "that can't be read or no usable terminal.\n";

constexpr const char* kSiteHelp =
    "usage: psri-tool site DIR -o OUT\n"
    "\n"
    "Finds every review file in DIR (review.dat in any case, at any depth, in\n"
    "the order of their paths) and writes into OUT a page for each, as render\n"
    "--html makes it, and an index.html: a table of game, reviewer, the six\n"
    "ratings and the folder, each row linking its page, sorted by a click on a\n"
    "column's head. The pages' names are made from the folders' names with every\n"
    "byte but letters, digits, '.', '_' and '-' replaced, so nothing is written\n"
    "outside OUT. A file that can't be read is listed as such and skipped. The\n"
    "run ends with a summary line.\n"
    "\n"
    "  -o, --output OUT  the folder to write the site into (made if missing)\n"
    "\n"
    "Exit status: 0 done, 1 some files could not be read, 2 OUT can't be written.\n";

// Messages: "psri-tool: WHAT: reason", never a control character from a
// name or a file.
void say(std::string_view what, std::string_view reason) {
  const std::string line = "psri-tool: " + printable(what) + ": " + printable(reason) + "\n";
  std::fputs(line.c_str(), stderr);
}

int usageerror(const char* command, const std::string& problem) {
  const std::string cmd = command ? std::string(command) + " " : "";
  std::fprintf(stderr, "psri-tool: %s\nTry 'psri-tool %s--help'.\n", printable(problem).c_str(),
               cmd.c_str());
  return kFailure;
}

// A failed write of an output: "-" is named as standard output.
int writefailed(const std::string& path, const std::string& why) {
  say(path == "-" ? "standard output" : path, why);
  return kFailure;
}

// Help and version text on standard output.
int show(const char* text) {
  std::string why;
  if (!writestdout(text, why)) {
    say("standard output", why);
    return kFailure;
  }
  return kOk;
}

// The options of one command, parsed in one place.
struct Options {
  std::vector<std::string> args;  // the positional arguments
  std::optional<std::string> output, png, html, font, colors, row;
  bool wrap = false, json = false, ansi = false, pages = false, narrow = false, help = false;
  Reading reading = Reading::kAuto;
};

enum OptionId {
  kWrap = 256,
  kJson,
  kPng,
  kHtml,
  kAnsi,
  kRow,
  kPages,
  kNarrow,
  kFont,
  kColors,
  kSource,
  kReview,
};

// Parses argv (the command's own, argv[0] the command) with the long
// options the command takes; false after a usage error was reported.
bool parse(int argc, char** argv, const std::vector<option>& longs, const char* shorts, Options& o,
           int& status) {
  std::vector<option> table = longs;
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({nullptr, 0, nullptr, 0});
  const std::string optstring = std::string(":h") + shorts;
  opterr = 0;
  optind = 1;
  for (;;) {
    const int previous = optind;
    const int c = getopt_long(argc, argv, optstring.c_str(), table.data(), nullptr);
    if (c == -1) break;
    // The option as the user wrote it: a short one by its letter, a long
    // one by its name, an unknown long one as it stands.
    std::string given = previous < argc ? argv[previous] : "";
    if (optopt > 0 && optopt < 128 && std::isprint(optopt)) {
      given = std::string("-") + static_cast<char>(optopt);
    } else if (optopt != 0) {
      for (const option& l : table) {
        if (l.name && l.val == optopt) given = std::string("--") + l.name;
      }
    } else if (optind > 0 && optind <= argc) {
      given = argv[optind - 1];
    }
    switch (c) {
      case 'h': o.help = true; break;
      case 'o': o.output = optarg; break;
      case kWrap: o.wrap = true; break;
      case kJson: o.json = true; break;
      case kPng: o.png = optarg; break;
      case kHtml: o.html = optarg; break;
      case kAnsi: o.ansi = true; break;
      case kRow: o.row = optarg; break;
      case kPages: o.pages = true; break;
      case kNarrow: o.narrow = true; break;
      case kFont: o.font = optarg; break;
      case kColors: o.colors = optarg; break;
      case kSource: o.reading = Reading::kSource; break;
      case kReview: o.reading = Reading::kReview; break;
      case ':': status = usageerror(argv[0], "option '" + given + "' needs a value"); return false;
      default: status = usageerror(argv[0], "unknown option '" + given + "'"); return false;
    }
  }
  for (int i = optind; i < argc; ++i) o.args.emplace_back(argv[i]);
  return true;
}

// Reads FILE where a review is expected: a review file, or a source packed
// in memory. Null, with the status to end with, when it can't be had.
std::unique_ptr<Review> readreview(const std::string& path, Reading reading, int& status) {
  Input in;
  std::string why;
  if (!readinput(path, kMaxReviewBytes, false, in, why)) {
    say(path, why);
    status = kFailure;
    return nullptr;
  }
  Loaded loaded = loadinput(in, reading);
  reportdiagnostics(path, loaded.diagnostics);
  if (!loaded.review) {
    status = kFindings;
    return nullptr;
  }
  return std::move(loaded.review);
}

int pack(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv,
             {{"output", required_argument, nullptr, 'o'}, {"wrap", no_argument, nullptr, kWrap}},
             "o:", o, status)) {
    return status;
  }
  if (o.help) return show(kPackHelp);
  if (o.args.size() != 1) {
    return usageerror("pack", o.args.empty() ? "pack needs a SOURCE" : "pack takes one SOURCE");
  }
  const std::string& path = o.args[0];
  const std::string output = o.output.value_or("REVIEW.DAT");
  Input in;
  std::string why;
  if (!readinput(path, kMaxSourceBytes, true, in, why)) {
    say(path, why);
    return kFailure;
  }
  PackOptions opts;
  opts.wrap = o.wrap;
  std::string file;
  std::vector<Diagnostic> diagnostics;
  const bool ok = tool::pack(in.bytes, opts, file, diagnostics);
  reportdiagnostics(path, diagnostics);
  if (!ok) {
    say(output, "not written");
    return kFindings;
  }
  if (!writefile(output, file, why)) {
    say(output, why);
    return kFailure;
  }
  return kOk;
}

int check(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv,
             {{"json", no_argument, nullptr, kJson},
              {"source", no_argument, nullptr, kSource},
              {"review", no_argument, nullptr, kReview}},
             "", o, status)) {
    return status;
  }
  if (o.help) return show(kCheckHelp);
  if (o.args.empty()) return usageerror("check", "check needs a FILE");
  int worst = kOk;
  for (const std::string& path : o.args) {
    int filestatus = kOk;
    const auto review = readreview(path, o.reading, filestatus);
    if (!review) {
      worst = std::max(worst, filestatus);
      continue;
    }
    const CheckReport r = tool::check(*review, path);
    std::string out;
    const std::string name = printable(path);
    if (o.json) {
      out = r.json + "\n";
    } else {
      out = name + ": " + r.listing;
      for (const std::string& w : r.warnings) out += name + ": warning: " + printable(w) + "\n";
    }
    std::string why;
    if (!writestdout(out, why)) {
      say("standard output", why);
      return kFailure;
    }
    worst = std::max(worst, r.warnings.empty() ? kOk : kFindings);
  }
  return worst;
}

int unpack(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv, {{"output", required_argument, nullptr, 'o'}}, "o:", o, status)) {
    return status;
  }
  if (o.help) return show(kUnpackHelp);
  if (o.args.size() != 1) {
    return usageerror("unpack", o.args.empty() ? "unpack needs a FILE" : "unpack takes one FILE");
  }
  const std::string& path = o.args[0];
  Input in;
  std::string why;
  if (!readinput(path, kMaxReviewBytes, false, in, why)) {
    say(path, why);
    return kFailure;
  }
  std::vector<std::string> notes;
  const std::string source = tool::unpack(in.bytes, notes);
  for (const std::string& n : notes) say(path, "note: " + n);
  const std::string output = o.output.value_or("-");
  if (!writefile(output, source, why)) {
    return writefailed(output, why);
  }
  return kOk;
}

// --ansi's colours: as given, or as the viewer would choose them for the
// terminal on standard output.
std::optional<ColorMode> ansimode(const std::optional<std::string>& given) {
  if (!given) return choosecolormode(std::getenv("COLORTERM"), terminfocolors(STDOUT_FILENO));
  if (*given == "16") return ColorMode::k16;
  if (*given == "256") return ColorMode::k256;
  if (*given == "truecolor" || *given == "24bit") return ColorMode::kTrueColor;
  if (*given == "8") return ColorMode::k8;
  return std::nullopt;
}

int render(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv,
             {{"png", required_argument, nullptr, kPng},
              {"html", required_argument, nullptr, kHtml},
              {"ansi", no_argument, nullptr, kAnsi},
              {"row", required_argument, nullptr, kRow},
              {"pages", no_argument, nullptr, kPages},
              {"narrow", no_argument, nullptr, kNarrow},
              {"font", required_argument, nullptr, kFont},
              {"colors", required_argument, nullptr, kColors},
              {"colours", required_argument, nullptr, kColors},
              {"source", no_argument, nullptr, kSource},
              {"review", no_argument, nullptr, kReview}},
             "", o, status)) {
    return status;
  }
  if (o.help) return show(kRenderHelp);
  if (o.args.size() != 1) {
    return usageerror("render", o.args.empty() ? "render needs a FILE" : "render takes one FILE");
  }
  if (o.png.has_value() + o.html.has_value() + o.ansi != 1) {
    return usageerror("render", "render needs one of --png, --html and --ansi");
  }
  if (o.pages && o.row) return usageerror("render", "--row and --pages don't go together");
  if (o.pages && o.png && *o.png == "-") {
    return usageerror("render", "--pages writes a file per page: --png needs a file name");
  }
  Views views;
  views.pages = o.pages;
  if (o.row) {
    char* end = nullptr;
    errno = 0;
    const long row = std::strtol(o.row->c_str(), &end, 10);
    if (o.row->empty() || *end != '\0' || errno != 0 || row < 0 || row > kMaxRows) {
      return usageerror("render", "--row takes a text row from 0 to " + std::to_string(kMaxRows));
    }
    views.row = static_cast<int>(row);
  }
  const std::optional<ColorMode> mode = ansimode(o.colors);
  if (!mode) return usageerror("render", "--colors takes 16, 256 or truecolor");

  const std::string& path = o.args[0];
  // The font is read before anything is written, so that a bad font leaves
  // no picture behind.
  auto font = std::make_unique<render::Font>();
  std::string why;
  if (o.png) {
    const std::string fontpath = o.font.value_or(PSRI_DEFAULT_FONT);
    if (!render::loadfont(fontpath, *font, why)) {
      say(fontpath, why);
      return kFailure;
    }
  }
  const auto review = readreview(path, o.reading, status);
  if (!review) return status;
  const std::vector<Console> shots = screens(*review, views);

  if (o.ansi) {
    if (!writestdout(render::toansi(shots, *mode), why)) {
      say("standard output", why);
      return kFailure;
    }
    return kOk;
  }
  if (o.html) {
    // One page that scrolls as the viewer does; with --pages, every page
    // one below the other.
    const std::string game = gametitle(*review);
    const std::string page = o.pages
                                 ? render::tohtml(shots, pagetitle(*review),
                                                  "The review screen of " +
                                                      (game.empty() ? std::string("a game") : game))
                                 : scrollpage(*review, views.row);
    if (!writefile(*o.html, page, why)) {
      return writefailed(*o.html, why);
    }
    return kOk;
  }
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::string out = shots.size() == 1 ? *o.png : numbered(*o.png, i + 1);
    const std::string encoded = render::encodepng(render::rasterize(shots[i], *font, o.narrow));
    if (encoded.empty()) why = "the picture can't be encoded";
    if (encoded.empty() || !writefile(out, encoded, why)) {
      return writefailed(out, why);
    }
  }
  return kOk;
}

int view(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv,
             {{"source", no_argument, nullptr, kSource}, {"review", no_argument, nullptr, kReview}},
             "", o, status)) {
    return status;
  }
  if (o.help) return show(kViewHelp);
  if (o.args.empty()) return usageerror("view", "view needs a PATH");
  std::vector<std::string> paths;
  for (const std::string& a : o.args) {
    std::string why;
    const std::vector<std::string> found = reviewfiles(a, why);
    if (found.empty()) {
      say(a, why);
      return kFailure;
    }
    paths.insert(paths.end(), found.begin(), found.end());
  }
  return tool::view(paths, o.reading);
}

int site(int argc, char** argv) {
  Options o;
  int status = kOk;
  if (!parse(argc, argv, {{"output", required_argument, nullptr, 'o'}}, "o:", o, status)) {
    return status;
  }
  if (o.help) return show(kSiteHelp);
  if (o.args.size() != 1) {
    return usageerror("site", o.args.empty() ? "site needs a DIR" : "site takes one DIR");
  }
  if (!o.output) return usageerror("site", "site needs -o OUT");
  SiteReport report;
  if (!writesite(o.args[0], *o.output, report)) return kFailure;
  const std::string summary =
      "psri-tool: site: " + std::to_string(report.pages) + " review" +
      (report.pages == 1 ? "" : "s") + " written to " + printable(*o.output) + "/index.html" +
      (report.unreadable > 0 ? ", " + std::to_string(report.unreadable) + " unreadable" : "") +
      "\n";
  std::string why;
  if (!writestdout(summary, why)) {
    say("standard output", why);
    return kFailure;
  }
  return report.unreadable > 0 ? kFindings : kOk;
}

int run(int argc, char** argv) {
  if (argc < 2) return usageerror(nullptr, "no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") return show(kUsage);
  if (command == "--version" || command == "-V") return show("psri-tool " PSRI_VERSION "\n");
  cleanuponsignals();
  if (command == "pack") return pack(argc - 1, argv + 1);
  if (command == "check") return check(argc - 1, argv + 1);
  if (command == "unpack") return unpack(argc - 1, argv + 1);
  if (command == "render") return render(argc - 1, argv + 1);
  if (command == "view") return view(argc - 1, argv + 1);
  if (command == "site") return site(argc - 1, argv + 1);
  if (!command.empty() && command[0] == '-') {
    return usageerror(nullptr, "unknown option '" + command + "'");
  }
  return usageerror(nullptr, "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  int status = run(argc, argv);
  // Whatever reached standard output must have been written.
  if (std::fclose(stdout) != 0 && status != kFailure) {
    say("standard output", std::strerror(errno));
    status = kFailure;
  }
  return status;
}
