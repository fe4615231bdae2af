// SPDX-License-Identifier: MIT
// psri-tool: writes, checks, unpacks and draws the review files psri shows.
//
// Every command is a row of one table: its name, its options, its operands,
// its help and its handler. One prologue parses the command line for all.
//
// Exit statuses: 0 done; 1 a source with errors, check's warnings, an
// output kept that -o or --force would replace, or what site could not
// read or left out; 2 a usage error, an input that can't be read or an
// output that can't be written.
#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "containers/container.hpp"
#include "containers/shelf.hpp"
#include "files/files.hpp"
#include "files/parallel.hpp"
#include "platform/codepages.hpp"
#include "platform/files.hpp"
#include "platform/version.hpp"
#include "render/formats.hpp"
#include "render/psf.hpp"
#include "render/screens.hpp"
#include "reviewfile/check.hpp"
#include "reviewfile/codepageguess.hpp"
#include "reviewfile/newsource.hpp"
#include "reviewfile/reviewfile.hpp"
#include "reviewfile/reviewsource.hpp"
#include "reviewfile/text.hpp"
#include "terminal/terminal.hpp"
#include "tool/helptext.hpp"
#include "tool/view.hpp"
#include "web/page.hpp"
#include "web/site.hpp"

namespace {

using namespace psri;
using namespace psri::tool;
using psri::tool::ReviewFile;

constexpr int kOk = 0;
constexpr int kFindings = 1;  // a source with errors, or check's warnings
constexpr int kFailure = 2;   // usage, input or output

constexpr const char* kVersion = PSRI_VERSION_TEXT("psri-tool");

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
  const char* command = nullptr;
  std::vector<std::string> args;  // the operands
  std::optional<std::string> output, png, html, font, colors, row, jobs, indexrows;
  bool wrap = false, json = false, ansi = false, pages = false, narrow = false, help = false;
  bool force = false, followlinks = false, translit = false, warnings = false;
  std::optional<std::string> title, baseurl;
  std::vector<std::string> excludes;
  std::vector<std::string> codepages;  // --codepage's values, in order
  Reading reading = Reading::kAuto;
  [[nodiscard]] WriteOptions write() const { return {force}; }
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
  kFollowLinks,
  kTranslit,
  kTitle,
  kBaseUrl,
  kWarnings,
  kExclude,
  kCodePage,
  kIndexRows,
};

// How many operands a command takes.
enum class Operands { kOne, kSome, kNoneOrOne };

struct Command {
  const char* name;
  const char* operand;  // its name in messages: SOURCE, FILE, PATH, DIR
  Operands operands;
  std::vector<option> options;
  const char* shorts;
  const char* help;
  int (*handler)(const Options& o);
};

// Parses argv (the command's own, argv[0] the command) with the long
// options the command takes; false after a usage error was reported.
bool parse(int argc, char** argv, const Command& command, Options& o, int& status) {
  std::vector<option> table = command.options;
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({nullptr, 0, nullptr, 0});
  const std::string optstring = std::string(":h") + command.shorts;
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
      case 'f': o.force = true; break;
      case 'j': o.jobs = optarg; break;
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
      case kFollowLinks: o.followlinks = true; break;
      case kTranslit: o.translit = true; break;
      case kTitle: o.title = optarg; break;
      case kBaseUrl: o.baseurl = optarg; break;
      case kWarnings: o.warnings = true; break;
      case kExclude: o.excludes.emplace_back(optarg); break;
      case kCodePage: o.codepages.emplace_back(optarg); break;
      case kIndexRows: o.indexrows = optarg; break;
      case ':': status = usageerror(argv[0], "option '" + given + "' needs a value"); return false;
      default: status = usageerror(argv[0], "unknown option '" + given + "'"); return false;
    }
  }
  for (int i = optind; i < argc; ++i) o.args.emplace_back(argv[i]);
  return true;
}

// The code page --codepage chose: its last value, a code page or (where
// guessing makes sense) auto; else the command's default. Site's GLOB=N
// values go to rules. False after a usage error was reported.
bool codepagechoice(const Options& o, bool guessing, CodePageChoice& choice, int& status,
                    std::vector<CodePageRule>* rules = nullptr) {
  for (const std::string& value : o.codepages) {
    const std::size_t equals = rules ? value.rfind('=') : std::string::npos;
    const std::string key = equals == std::string::npos ? value : value.substr(equals + 1);
    if (equals == std::string::npos && key == "auto") {
      if (!guessing) {
        status = usageerror(
            o.command, std::string(o.command) + " writes a code page: --codepage takes its number");
        return false;
      }
      choice = {nullptr, true};
      continue;
    }
    const codepage::CodePage* page = codepage::named(key);
    if (!page) {
      status = usageerror(o.command, unknowncodepage(key));
      return false;
    }
    if (equals == std::string::npos) {
      choice = {page, false};
    } else if (equals == 0) {
      status = usageerror(o.command, "--codepage GLOB=N needs a pattern before '='");
      return false;
    } else {
      rules->push_back({value.substr(0, equals), page});
    }
  }
  return true;
}

// The review of in, as loadinput reads it, its diagnostics reported. Null,
// with the status to end with, when it doesn't load.
std::unique_ptr<ReviewFile> loadreview(const std::string& path, const Input& in, Reading reading,
                                       const CodePageChoice& choice, int& status) {
  Loaded loaded = loadinput(in, reading, {}, choice);
  reportdiagnostics(path, loaded.diagnostics);
  if (!loaded.review) {
    status = kFindings;
    return nullptr;
  }
  return std::move(loaded.review);
}

// Reads FILE where a review is expected: a review file, or a source packed
// in memory. Null, with the status to end with, when it can't be had.
std::unique_ptr<ReviewFile> readreview(const std::string& path, Reading reading,
                                       const CodePageChoice& choice, int& status) {
  Input in;
  std::string why;
  if (!readpath(path, kMaxReviewBytes, false, in, why)) {
    say(path, why);
    status = kFailure;
    return nullptr;
  }
  return loadreview(path, in, reading, choice, status);
}

// A source as the platform's text files end their lines: CR LF on Windows,
// where an editor expects them; pack reads either.
std::string textlines(const std::string& text) {
#ifdef _WIN32
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

// Where pack writes into a folder ("" for the current one): the spelling
// of review.dat that psri would open there, when there is one, else
// REVIEW.DAT.
std::string reviewin(const std::string& folder) {
  const std::string prefix = folder.empty() ? "" : folder + (folder.back() == '/' ? "" : "/");
  std::string found;
  return dos::openedname((prefix + "review.dat").c_str(), found) ? found : prefix + "REVIEW.DAT";
}

// The output of a command that names its file itself: -o's name, or in a
// folder -o names, the command's own name for it; without -o, inside.
std::string outputpath(const Options& o, const std::string& inside,
                       std::string (*infolder)(const std::string&)) {
  if (!o.output) return inside;
  std::error_code ec;
  if (*o.output != "-" && std::filesystem::is_directory(fspath(*o.output), ec)) {
    return infolder(*o.output);
  }
  return *o.output;
}

// An output the user did not name is never replaced without --force, as
// gzip keeps a file it would write over: an original review file is not
// lost to a pack run in the wrong folder. True when the run may go on.
bool mayreplace(const Options& o, const std::string& output) {
  std::error_code ec;
  if (o.output || o.force ||
      !std::filesystem::exists(std::filesystem::symlink_status(fspath(output), ec))) {
    return true;
  }
  std::fprintf(stderr, "psri-tool: %s exists; -o %s or --force replaces it\n",
               printable(output).c_str(), printable(output).c_str());
  return false;
}

int newsource(const Options& o) {
  CodePageChoice choice;
  int status = kOk;
  if (!codepagechoice(o, false, choice, status)) return status;
  const codepage::CodePage& page = choice.page ? *choice.page : codepage::standard();
  const std::string source = tool::newsource(o.args.empty() ? "" : o.args[0], page);
  // The game's name must make a source that packs, as the rest does.
  std::string file;
  std::vector<Diagnostic> diagnostics;
  if (!tool::pack(source, {}, file, diagnostics)) {
    for (const Diagnostic& d : diagnostics) {
      if (d.error) say(o.args.empty() ? "new" : o.args[0], d.message);
    }
    return kFindings;
  }
  const std::string output = o.output.value_or("-");
  // A template never replaces a file, least of all an author's source.
  std::error_code ec;
  if (output != "-" && !o.force &&
      std::filesystem::exists(std::filesystem::symlink_status(fspath(output), ec))) {
    std::fprintf(stderr, "psri-tool: %s exists; --force replaces it\n", printable(output).c_str());
    return kFindings;
  }
  std::string why;
  if (!writefile(output, textlines(source), why, o.write())) return writefailed(output, why);
  return kOk;
}

int pack(const Options& o) {
  CodePageChoice choice;
  int status = kOk;
  if (!codepagechoice(o, false, choice, status)) return status;
  const std::string& path = o.args[0];
  const std::string output = outputpath(o, reviewin(""), reviewin);
  if (!mayreplace(o, output)) return kFindings;
  Input in;
  std::string why;
  if (!readinput(path, kMaxSourceBytes, true, in, why)) {
    say(path, why);
    return kFailure;
  }
  PackOptions opts;
  opts.wrap = o.wrap;
  opts.translit = o.translit;
  opts.codepage = choice.page;
  std::string file;
  std::vector<Diagnostic> diagnostics;
  const bool ok = tool::pack(in.bytes, opts, file, diagnostics);
  reportdiagnostics(path, diagnostics);
  if (!ok) {
    say(output, "not written");
    return kFindings;
  }
  if (!writefile(output, file, why, o.write())) return writefailed(output, why);
  return kOk;
}

// Every line of a listing begins with the file's name, as grep -H does.
std::string eachline(const std::string& name, const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    out += name + ": " + text.substr(at, end - at);
    at = end;
  }
  return out;
}

// check's output, gathered into writes of 64 KiB rather than one a file,
// where standard output leads elsewhere than standard error: where the two
// share a place (a terminal, one log), each file's lines go at once, in
// their order with the messages.
class CheckOutput {
 public:
  CheckOutput() : gather_(!stdoutsharesstderr()) {}
  // False when standard output can't be written (said already).
  bool add(const std::string& text) {
    pending_ += text;
    return (gather_ && pending_.size() < kGather) || flush();
  }
  bool flush() {
    std::string why;
    const bool ok = pending_.empty() || writestdout(pending_, why);
    pending_.clear();
    if (!ok) say("standard output", why);
    return ok;
  }

 private:
  static constexpr std::size_t kGather = 64 << 10;
  bool gather_;
  std::string pending_;
};

// What a walk for check found besides review files, said a line each (a
// record each with --json); anything it could not read makes the status
// kFailure, as does a walk that found no review file.
void reportwalk(const Options& o, CheckOutput& output, const std::string& path, const Walk& walk,
                int& worst) {
  for (const Walk::Problem& p : walk.problems) {
    if (o.json && p.error) {
      (void)output.add(unreadablejson(p.path, p.why) + "\n");
    } else {
      if (!output.flush()) return;
      say(p.path, p.error ? p.why : "note: " + p.why);
    }
    if (p.error) worst = kFailure;
  }
  // Where the walk could not read what it met, that was said; "none in it"
  // would tell less, and not the truth.
  const bool unread = std::any_of(walk.problems.begin(), walk.problems.end(),
                                  [](const Walk::Problem& p) { return p.error; });
  if (walk.files.empty() && !unread) say(path, "no review file (review.dat in any case) in it");
  if (walk.files.empty()) worst = kFailure;
}

// The characters of another code page that the fonts of pictures and
// pages have no glyph for, for check to warn of; the fonts are read once,
// for the first review that needs them.
const std::vector<char32_t>* blankglyphs(const ReviewFile& review) {
  if (review.codepage == &codepage::standard()) return nullptr;
  static const std::unique_ptr<render::Fonts> fonts = [] {
    std::string why;
    return tool::loadfonts(std::nullopt, why);
  }();
  return fonts ? &fonts->missing(*review.codepage) : nullptr;
}

// One file's check, made on any thread; what it says is said later, in
// the files' order, by reportcheck.
struct Checked {
  std::string path;
  bool read = false;
  bool container = false;  // an archive or a disk image, walked instead
  std::string why;         // why it could not be read
  std::vector<Diagnostic> diagnostics;
  std::string out;  // its listing or JSON document
  int status = kOk;
};

// Checks one review file, read into in (or, where it can't be read, with
// why).
Checked checkfile(const Options& o, const CodePageChoice& choice, const std::string& path,
                  bool read, const Input& in, const std::string& why) {
  Checked c;
  c.path = path;
  c.read = read;
  c.why = why;
  if (!read) {
    c.status = kFailure;
    // With --json, one record for every input, those that can't be had too.
    if (o.json) c.out = unreadablejson(path, why) + "\n";
    return c;
  }
  PackOptions packing;
  packing.translit = o.translit;
  Loaded loaded = loadinput(in, o.reading, packing, choice);
  c.diagnostics = std::move(loaded.diagnostics);
  if (!loaded.review) {
    c.status = kFindings;
    if (o.json) c.out = unpackedjson(path, c.diagnostics) + "\n";
    return c;
  }
  const ReviewFile& review = *loaded.review;
  const CheckReport r = tool::check(review, path, {!o.json, o.json, blankglyphs(review)});
  if (o.json) {
    c.out = r.json + "\n";
  } else {
    const std::string name = printable(path);
    c.out = eachline(name, r.listing);
    for (const std::string& w : r.warnings) c.out += name + ": warning: " + printable(w) + "\n";
    const std::string hint = codepagehint(review);
    if (!hint.empty()) c.out += name + ": note: " + hint + "\n";
  }
  if (!r.warnings.empty()) c.status = kFindings;
  return c;
}

// Says what a file's check found: its messages to standard error, its
// listing or document to standard output. False when standard output
// can't be written.
bool reportcheck(CheckOutput& output, const Checked& c, int& worst) {
  if (!c.read) {
    if (!output.flush()) return false;
    say(c.path, c.why);
  }
  reportdiagnostics(c.path, c.diagnostics);
  if (!output.add(c.out)) return false;
  worst = std::max(worst, c.status);
  return true;
}

// Checks count files on every core, a batch at a time, each made by
// checkat(i), and says each one's findings in their order; false when
// standard output can't be written. then(c) says what else a file needs
// (a container's walk): false ends it too.
bool checkall(std::size_t count, const std::function<Checked(std::size_t)>& checkat,
              CheckOutput& output, int& worst,
              const std::function<bool(const Checked&)>& then = nullptr) {
  constexpr std::size_t kBatch = 1024;
  std::vector<Checked> batch;
  for (std::size_t start = 0; start < count; start += kBatch) {
    const std::size_t n = std::min(kBatch, count - start);
    batch.assign(n, Checked{});
    inparallel(n, 0, [&](std::size_t k) { batch[k] = checkat(start + k); });
    for (const Checked& c : batch) {
      if (c.container ? !then(c) : !reportcheck(output, c, worst)) return false;
    }
  }
  return true;
}

// Checks every review file of a walk, each container read through once.
bool checkshelf(const Options& o, CheckOutput& output, const CodePageChoice& choice,
                const std::string& path, const Shelf& shelf, int& worst) {
  reportwalk(o, output, path, shelf.walk, worst);
  ShelfReader reader(shelf, kMaxReviewBytes);
  return checkall(
      shelf.walk.files.size(),
      [&](std::size_t i) {
        Input in;
        std::string why;
        const bool read = reader.read(i, in, why);
        return checkfile(o, choice, shelf.walk.files[i], read, in, why);
      },
      output, worst);
}

// check's arguments: a file is read as it is (an archive or a disk image
// among them told by the bytes read, and then walked); a folder, or a path
// that goes on into a container, stands for every review file inside,
// each listed as a file of its own. The files are read and checked on
// every core, and their findings said in the arguments' order.
int check(const Options& o) {
  int worst = kOk;
  CodePageChoice choice{nullptr, true};  // check guesses unless told
  if (!codepagechoice(o, true, choice, worst)) return worst;
  CheckOutput output;
  const auto walk = [&](const Checked& c) {
    return checkshelf(o, output, choice, c.path,
                      walkshelf(c.path, WalkOptions{false, "", {}, false}), worst);
  };
  const auto checkarg = [&](std::size_t i) {
    const std::string& a = o.args[i];
    std::error_code ec;
    Checked c;
    c.path = a;
    c.container = true;  // walked, unless a file that is no container
    if (a == "-" || std::filesystem::is_regular_file(fspath(a), ec)) {
      Input in;
      std::string why;
      const bool read = readinput(a, kMaxReviewBytes, false, in, why);
      if (!read || a == "-" || containerkind(in.bytes) == ContainerKind::kNone) {
        c = checkfile(o, choice, a, read, in, why);
      }
    }
    return c;
  };
  if (!checkall(o.args.size(), checkarg, output, worst, walk)) return kFailure;
  return output.flush() ? worst : kFailure;
}

int unpack(const Options& o) {
  CodePageChoice choice;
  int status = kOk;
  if (!codepagechoice(o, true, choice, status)) return status;
  const std::string& path = o.args[0];
  Input in;
  std::string why;
  if (!readpath(path, kMaxReviewBytes, false, in, why)) {
    say(path, why);
    return kFailure;
  }
  std::vector<std::string> notes;
  const codepage::CodePage* page = choice.page ? choice.page : &codepage::standard();
  if (choice.guess) {
    const auto review = loadreviewfile(in.bytes, in.size);
    page = guessof(*review).page;
  }
  const std::string source = tool::unpack(in.bytes, notes, *page);
  for (const std::string& n : notes) say(path, "note: " + n);
  const std::string output = outputpath(o, "-", [](const std::string& folder) {
    return folder + (folder.back() == '/' ? "" : "/") + "review.txt";
  });
  if (!writefile(output, textlines(source), why, o.write())) return writefailed(output, why);
  return kOk;
}

// --ansi's colours: as given; else none where NO_COLOR is set, or as the
// viewer would choose them for the terminal on standard output.
std::optional<ColorMode> ansimode(const std::optional<std::string>& given) {
  if (!given) {
    const char* nocolor = std::getenv("NO_COLOR");
    if (nocolor && *nocolor) return ColorMode::kNone;
    return choosecolormode(std::getenv("COLORTERM"), outputcolors());
  }
  if (*given == "16") return ColorMode::k16;
  if (*given == "256") return ColorMode::k256;
  if (*given == "truecolor" || *given == "24bit") return ColorMode::kTrueColor;
  if (*given == "8") return ColorMode::k8;
  return std::nullopt;
}

// A file name pattern for --pages: a regular file's name, which the page
// numbers can be put into.
bool pagepattern(const std::string& path) {
  if (path == "-") return false;
  std::error_code ec;
  const auto status = std::filesystem::status(fspath(path), ec);
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

// An option's value as a whole number from low to high; none where it is
// anything else.
std::optional<long> wholenumber(const std::string& text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < low || n > high) return std::nullopt;
  return n;
}

// Checks render's options against each other; a usage error's status, or
// kOk with views filled.
int renderviews(const Options& o, Views& views) {
  if (o.png.has_value() + o.html.has_value() + o.ansi != 1) {
    return usageerror("render", "render needs one of --png, --html and --ansi");
  }
  if (o.pages && o.row) return usageerror("render", "--row and --pages don't go together");
  if (o.pages && o.png && !pagepattern(*o.png)) {
    return usageerror("render", "--pages writes a file per page: it needs a regular file's name");
  }
  // A picture is bytes no terminal should be sent, unless asked for.
  if (o.png && *o.png == "-" && stdoutisterminal()) {
    return usageerror("render", "a PNG is not written to a terminal; redirect standard output");
  }
  views.pages = o.pages;
  if (o.row) {
    const std::optional<long> row = wholenumber(*o.row, 0, kMaxRows);
    if (!row) {
      return usageerror("render", "--row takes a text row from 0 to " + std::to_string(kMaxRows));
    }
    views.row = static_cast<int>(*row);
  }
  return kOk;
}

int render(const Options& o) {
  Views views;
  if (const int status = renderviews(o, views); status != kOk) return status;
  const std::optional<ColorMode> mode = ansimode(o.colors);
  if (!mode) return usageerror("render", "--colors takes 16, 256 or truecolor");
  CodePageChoice choice;
  if (int status = kOk; !codepagechoice(o, true, choice, status)) return status;

  const std::string& path = o.args[0];
  // The font is read before anything is written, so that a bad font leaves
  // no picture behind.
  std::string why;
  // A page draws with it too; without --font, a page whose default font
  // can't be read is drawn in the browser's monospace instead.
  std::unique_ptr<render::Fonts> fonts;
  if (o.png || (o.html && !o.pages)) {
    std::string failed;
    fonts = tool::loadfonts(o.font, why, &failed);
    if (!fonts && (o.png || o.font)) {
      say(failed, why);
      return kFailure;
    }
  }
  int status = kOk;
  const auto review = readreview(path, o.reading, choice, status);
  if (!review) return status;
  const std::vector<Console> shots = screens(*review, views);
  const codepage::CodePage& letters = *review->codepage;
  const render::Font* font = fonts ? &fonts->of(letters) : nullptr;

  if (o.ansi) {
    if (!writestdout(render::toansi(shots, *mode, letters), why)) return writefailed("-", why);
    return kOk;
  }
  if (o.html) {
    // One page that scrolls as the viewer does; with --pages, every page
    // one below the other.
    const std::string game = gametitle(*review);
    const std::string page =
        o.pages
            ? render::tohtml(
                  shots, pagetitle(*review),
                  "The review screen of " + (game.empty() ? std::string("a game") : game), letters)
            : scrollpage(*review, {views.row, font});
    if (!writefile(*o.html, page, why, o.write())) return writefailed(*o.html, why);
    return kOk;
  }
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::string out = shots.size() == 1 ? *o.png : numbered(*o.png, i + 1);
    const std::string encoded = render::screenpng(shots[i], *font, o.narrow);
    if (encoded.empty()) why = "the picture can't be encoded";
    if (encoded.empty() || !writefile(out, encoded, why, o.write())) return writefailed(out, why);
  }
  return kOk;
}

int view(const Options& o) {
  CodePageChoice choice;
  if (int status = kOk; !codepagechoice(o, true, choice, status)) return status;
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
  return tool::view(paths, o.reading, choice);
}

int site(const Options& o) {
  if (!o.output) return usageerror("site", "site needs -o OUT");
  if (*o.output == "-") return usageerror("site", "site writes a folder: -o needs its name");
  {
    // A site's folder is never its own collection: the walk leaves OUT
    // out, so there would be nothing to publish but its removal.
    std::error_code ec;
    if (std::filesystem::equivalent(fspath(o.args[0]), fspath(*o.output), ec)) {
      return usageerror("site", "-o names the collection's own folder: give the site another");
    }
  }
  SiteOptions options;
  if (int status = kOk; !codepagechoice(o, true, options.codepage, status, &options.codepages)) {
    return status;
  }
  if (o.jobs) {
    const std::optional<long> jobs = wholenumber(*o.jobs, 1, 256);
    if (!jobs) return usageerror("site", "--jobs takes a number from 1 to 256");
    options.jobs = static_cast<unsigned>(*jobs);
  }
  if (o.indexrows) {
    const std::optional<long> rows = wholenumber(*o.indexrows, 1, 100000);
    if (!rows) return usageerror("site", "--index-rows takes a number from 1 to 100000");
    options.indexrows = static_cast<std::size_t>(*rows);
  }
  // The pages draw the screen in the fonts render --png uses, where they
  // can be read; else in the browser's monospace.
  std::string why, failed;
  const std::unique_ptr<render::Fonts> fonts = tool::loadfonts(o.font, why, &failed);
  if (fonts) {
    options.fonts = fonts.get();
  } else if (o.font) {
    say(failed, why);
    return kFailure;
  }
  options.followlinks = o.followlinks;
  options.warnings = o.warnings;
  options.excludes = o.excludes;
  if (o.title) {
    if (o.title->empty()) return usageerror("site", "--title needs a text");
    options.title = *o.title;
  }
  if (o.baseurl) {
    const std::string& u = *o.baseurl;
    if (u.rfind("https://", 0) != 0 && u.rfind("http://", 0) != 0) {
      return usageerror("site", "--base-url takes an address starting with https:// or http://");
    }
    options.baseurl = u.back() == '/' ? u : u + "/";
  }
  SiteReport report;
  if (!writesite(o.args[0], *o.output, report, options)) return kFailure;
  if (!writestdout("psri-tool: " + sitesummary(report, *o.output) + "\n", why)) {
    return writefailed("-", why);
  }
  return report.unreadable > 0 || report.skipped > 0 ? kFindings : kOk;
}

const option kOutput{"output", required_argument, nullptr, 'o'};
const option kForce{"force", no_argument, nullptr, 'f'};
const option kTranslitOption{"translit", no_argument, nullptr, kTranslit};
const option kSourceOption{"source", no_argument, nullptr, kSource};
const option kReviewOption{"review", no_argument, nullptr, kReview};
const option kCodePageOption{"codepage", required_argument, nullptr, kCodePage};

const Command kCommands[] = {
    {"new",
     "GAME",
     Operands::kNoneOrOne,
     {kOutput, kForce, kCodePageOption},
     "o:f",
     help::kNew,
     newsource},
    {"pack",
     "SOURCE",
     Operands::kOne,
     {kOutput, kForce, {"wrap", no_argument, nullptr, kWrap}, kTranslitOption, kCodePageOption},
     "o:f",
     help::kPack,
     pack},
    {"check",
     "FILE",
     Operands::kSome,
     {{"json", no_argument, nullptr, kJson},
      kSourceOption,
      kReviewOption,
      kTranslitOption,
      kCodePageOption},
     "",
     help::kCheck,
     check},
    {"unpack",
     "FILE",
     Operands::kOne,
     {kOutput, kForce, kCodePageOption},
     "o:f",
     help::kUnpack,
     unpack},
    {"render",
     "FILE",
     Operands::kOne,
     {{"png", required_argument, nullptr, kPng},
      {"html", required_argument, nullptr, kHtml},
      {"ansi", no_argument, nullptr, kAnsi},
      {"row", required_argument, nullptr, kRow},
      {"pages", no_argument, nullptr, kPages},
      {"narrow", no_argument, nullptr, kNarrow},
      {"font", required_argument, nullptr, kFont},
      {"colors", required_argument, nullptr, kColors},
      {"colours", required_argument, nullptr, kColors},
      kForce,
      kSourceOption,
      kReviewOption,
      kCodePageOption},
     "f",
     help::kRender,
     render},
    {"view",
     "PATH",
     Operands::kSome,
     {kSourceOption, kReviewOption, kCodePageOption},
     "",
     help::kView,
     view},
    {"site",
     "DIR",
     Operands::kOne,
     {kOutput,
      {"jobs", required_argument, nullptr, 'j'},
      {"font", required_argument, nullptr, kFont},
      {"follow-links", no_argument, nullptr, kFollowLinks},
      {"title", required_argument, nullptr, kTitle},
      {"base-url", required_argument, nullptr, kBaseUrl},
      {"warnings", no_argument, nullptr, kWarnings},
      {"exclude", required_argument, nullptr, kExclude},
      {"index-rows", required_argument, nullptr, kIndexRows},
      kCodePageOption},
     "o:j:",
     help::kSite,
     site},
};

// The one prologue: options, --help, the operands' count, then the handler.
int runcommand(const Command& c, int argc, char** argv) {
  Options o;
  o.command = c.name;
  int status = kOk;
  if (!parse(argc, argv, c, o, status)) return status;
  if (o.help) return show(c.help);
  const std::string operand = c.operand;
  if (o.args.empty() && c.operands != Operands::kNoneOrOne) {
    return usageerror(c.name, std::string(c.name) + " needs a " + operand);
  }
  if (c.operands != Operands::kSome && o.args.size() > 1) {
    return usageerror(c.name, std::string(c.name) + " takes one " + operand);
  }
  return c.handler(o);
}

int run(int argc, char** argv) {
  if (argc < 2 && ownconsole()) {
    // A double-click: a guide, kept until a key.
    const int status = show(help::kDropGuide);
    holdownconsole();
    return status;
  }
  if (argc < 2) return usageerror(nullptr, "no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") return show(help::kUsage);
  if (command == "--version" || command == "-V") return show(kVersion);
  cleanuponsignals();
  for (const Command& c : kCommands) {
    if (command == c.name) return runcommand(c, argc - 1, argv + 1);
  }
  // Paths with no command, as a file or a folder dropped on the program
  // gives them: each one that exists is shown as view would, with view's
  // --codepage before them where given.
  const bool codepage = command == "--codepage" || command.rfind("--codepage=", 0) == 0;
  if (!command.empty() && command[0] == '-' && !codepage) {
    return usageerror(nullptr, "unknown option '" + command + "'");
  }
  std::error_code ec;
  if (codepage || std::filesystem::exists(fspath(command), ec)) {
    std::vector<char*> viewargs{argv[0], const_cast<char*>("view")};
    viewargs.insert(viewargs.end(), argv + 1, argv + argc);
    viewargs.push_back(nullptr);
    for (const Command& c : kCommands) {
      if (std::string(c.name) == "view") {
        return runcommand(c, static_cast<int>(viewargs.size()) - 2, viewargs.data() + 1);
      }
    }
  }
  return usageerror(nullptr, "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::vector<char*> pointers;
  platformstart(argc, argv, args, pointers);
  int status = kFailure;
  // The last resort: whatever no command foresaw (memory gone, a system
  // error the library throws) ends the program with a message, never an
  // uncaught exception.
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("psri-tool", "out of memory");
  } catch (const std::exception& e) {
    say("psri-tool", e.what());
  }
  // Whatever reached standard output must have been written.
  if (std::fclose(stdout) != 0 && status != kFailure) {
    say("standard output", std::strerror(errno));
    status = kFailure;
  }
  // A window of its own (a double-click, a file dropped on the program)
  // stays until a key, so that a failure can be read.
  if (status == kFailure) holdownconsole();
  return status;
}
