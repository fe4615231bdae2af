// SPDX-License-Identifier: MIT
// psri against a pager (less) on the same review text, and against a floor
// program that answers each key with one byte, each in a pseudo-terminal of
// 80x25 read back through a terminal emulator: time to the first complete
// screen and its bytes, per-key latency, bytes per key, peak memory and CPU
// time. Rounds rotate which program goes first. The review is the sample's
// text repeated to 100 rows, unless a REVIEW.DAT is given. The terminal is
// xterm-256color, announcing 24-bit colour (COLORTERM=truecolor) or, with
// 256, not.
//
//   psri_pager_compare [ROUNDS] [truecolor|256] [REVIEW.DAT]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "ptyrun.hpp"
#include "reviews.hpp"
#include "viewer/session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using psri::test::PtyOptions;
using psri::test::PtyRun;
using psri::test::TempDir;

// Output has settled when none has come for this long. Every wait is
// bounded by kMaxWaitMs.
constexpr int kQuietMs = 60;
constexpr int kMaxWaitMs = 3000;

struct Key {
  const char* name;
  const char* bytes;
  int repeat;
};
// From the top: down a few rows, back up, a page down and up again. Each
// press changes the screen: a second PgDn would send nothing.
constexpr Key kKeys[] = {
    {"Down", "\x1b[B", 8}, {"Up", "\x1b[A", 8}, {"PgDn", "\x1b[6~", 1}, {"PgUp", "\x1b[5~", 1}};

// The COLORTERM the terminal announces: empty for none.
std::string colorterm = "truecolor";

struct Run {
  double startms = 0;                                           // to the first complete screen
  double startbytes = 0;                                        // of the first complete screen
  std::map<std::string, std::vector<double>> latencyms, bytes;  // per key press
  double peakkb = 0, cpums = 0;
  bool ok = false;
};

// What a terminal sends for the key in the mode the program has asked for
// so far: the cursor keys as SS3 (ESC O B) once it has set application
// cursor keys (DECCKM, CSI ? 1 h; less does, from terminfo's smkx), as CSI
// (ESC [ B) otherwise. Sent the other way, less takes ESC [ B for no key,
// echoes it and rings the bell.
std::string keybytes(const Key& key, const std::string& output) {
  const std::size_t set = output.rfind("\x1b[?1h"), reset = output.rfind("\x1b[?1l");
  const bool application = set != std::string::npos && (reset == std::string::npos || reset < set);
  std::string bytes = key.bytes;
  if (application && bytes.size() == 3 && bytes[1] == '[' && (bytes[2] == 'A' || bytes[2] == 'B')) {
    bytes[1] = 'O';
  }
  return bytes;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The q-quantile, interpolated between the two nearest values.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(at);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// VmHWM of a running process, in KiB, from /proc/PID/status.
double vmhwm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

Run measure(const std::string& program, const std::vector<std::string>& args,
            const std::string& dir, const char* quit) {
  Run r;
  PtyOptions options;
  options.colorterm = colorterm;
  PtyRun run(program, dir, options, args);
  // The first screen is complete when output stops: both programs then
  // wait for a key.
  run.settle(kQuietMs * 3, kMaxWaitMs);
  r.startms = ms(run.lastoutput() - run.started());
  r.startbytes = static_cast<double>(run.output().size());
  for (const Key& key : kKeys) {
    for (int i = 0; i < key.repeat; ++i) {
      const std::size_t before = run.output().size();
      const auto sent = Clock::now();
      run.send(keybytes(key, run.output()));
      run.settle(kQuietMs, kMaxWaitMs);
      const std::size_t written = run.output().size() - before;
      // A press that changes nothing has no latency to count.
      if (written > 0) r.latencyms[key.name].push_back(ms(run.lastoutput() - sent));
      r.bytes[key.name].push_back(static_cast<double>(written));
    }
  }
  // The program's own peak, while it still runs: the rusage of a child
  // counts the fork it was started from, which inflates a small program.
  r.peakkb = vmhwm(run.pid());
  run.send(quit);
  r.ok = run.waitexit(kMaxWaitMs);
  const struct rusage& u = run.usage();
  r.cpums = (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
  return r;
}

// The review text as the viewer lays it out: each 76-cell row a line of
// UTF-8, trailing blanks dropped.
std::string astext(const std::string& file) {
  static psri::Review s;
  psri::loadreview(s, file);
  psri::cuttorows(s.revlength);
  std::string text;
  for (int row = 0; row < s.revlength / psri::kRowCells; ++row) {
    std::string line;
    for (int c = 0; c < psri::kRowCells; ++c) {
      char u[4];
      line.append(u,
                  psri::utf8::encode(
                      psri::cp437::display(s.form.formdat()[(row * psri::kRowCells + c) * 2]), u));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// How long psri takes to end after Esc, from the key to the process's
// exit: on a terminal that answered the progressive keyboard protocol's
// query, Esc is CSI 27 u and needs no wait; elsewhere a lone ESC waits
// ESCDELAY for the rest of a key. The floor's is the same span for its 'q'.
double escms(const char* program, const std::string& dir, bool protocol) {
  PtyOptions options;
  options.colorterm = colorterm;
  PtyRun run(program, dir, options);
  run.settle(kQuietMs * 3, kMaxWaitMs);
  if (protocol) {
    run.send("\x1b[?0u");  // the terminal's answer: flags 0
    run.settle(kQuietMs, kMaxWaitMs);
  }
  const bool floor = std::string(program) == PSRI_FLOOR;
  const auto sent = Clock::now();
  run.send(floor ? "q" : protocol ? "\x1b[27u" : "\x1b");
  if (!run.waitexit(kMaxWaitMs)) return -1;
  return ms(run.exitedat() - sent);
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  int next = 2;
  if (argc > next && (std::string(argv[next]) == "256" || std::string(argv[next]) == "truecolor")) {
    colorterm = std::string(argv[next]) == "256" ? "" : "truecolor";
    ++next;
  }
  const std::string review =
      argc > next ? readfile(argv[next]) : psri::test::repeatedrows(readfile(PSRI_SAMPLE), 100);
  if (review.empty()) {
    std::fprintf(stderr, "no review to compare on\n");
    return 2;
  }
  TempDir dir;
  dir.write("REVIEW.DAT", review);
  dir.write("review.txt", astext(review));
  // less as it comes: no options from the environment, no history file.
  unsetenv("LESS");
  unsetenv("LESSOPEN");
  unsetenv("LESSCLOSE");
  setenv("LESSHISTFILE", "-", 1);

  std::vector<Run> psri, less, floor;
  for (int round = 0; round < rounds; ++round) {
    const auto p = [&] { psri.push_back(measure(PSRI_BINARY, {}, dir.path(), "\x1b")); };
    const auto l = [&] { less.push_back(measure(PSRI_LESS, {"review.txt"}, dir.path(), "q")); };
    const auto f = [&] { floor.push_back(measure(PSRI_FLOOR, {}, dir.path(), "q")); };
    for (int k = 0; k < 3; ++k) {
      switch ((round + k) % 3) {
        case 0: p(); break;
        case 1: l(); break;
        default: f(); break;
      }
    }
    if (!psri.back().ok || !less.back().ok || !floor.back().ok) {
      std::fprintf(stderr, "a program did not end when asked to\n");
      return 1;
    }
  }

  // Medians over the rounds, and the medians of the per-round ratios.
  const auto row = [&](const char* name, auto get) {
    std::vector<double> a, b, c, tol, tofloor;
    for (int i = 0; i < rounds; ++i) {
      const double x = get(psri[static_cast<std::size_t>(i)]);
      const double y = get(less[static_cast<std::size_t>(i)]);
      const double z = get(floor[static_cast<std::size_t>(i)]);
      a.push_back(x);
      b.push_back(y);
      c.push_back(z);
      if (y > 0) tol.push_back(x / y);
      if (z > 0) tofloor.push_back(x / z);
    }
    const auto ratio = [](const std::vector<double>& v) {
      char text[32] = "-";
      if (!v.empty()) std::snprintf(text, sizeof text, "%.2f", median(v));
      return std::string(text);
    };
    std::printf("| %-26s | %10.3f | %10.3f | %10.3f | %9s | %10s |\n", name, median(a), median(b),
                median(c), ratio(tol).c_str(), ratio(tofloor).c_str());
  };
  std::printf("%d rounds, 80x25, TERM=xterm-256color, %s; medians\n\n", rounds,
              colorterm.empty() ? "256 colours (no COLORTERM)" : "COLORTERM=truecolor");
  std::printf("| %-26s | %10s | %10s | %10s | %9s | %10s |\n", "measure", "psri", "less", "floor",
              "psri/less", "psri/floor");
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(12, '-').c_str(),
              std::string(11, '-').c_str(), std::string(12, '-').c_str());
  row("first screen (ms)", [](const Run& r) { return r.startms; });
  row("first screen (bytes)", [](const Run& r) { return r.startbytes; });
  for (const Key& key : kKeys) {
    const std::string name = key.name;
    row((name + " latency (ms)").c_str(),
        [&](const Run& r) { return median(r.latencyms.at(name)); });
  }
  for (const Key& key : kKeys) {
    const std::string name = key.name;
    row((name + " bytes").c_str(), [&](const Run& r) { return median(r.bytes.at(name)); });
  }
  row("peak resident memory (KiB)", [](const Run& r) { return r.peakkb; });
  row("CPU time (ms)", [](const Run& r) { return r.cpums; });

  // Esc to the exit, against the floor's quit to its exit, paired by round.
  std::vector<double> instant, waited, quit, tofloor;
  for (int round = 0; round < rounds; ++round) {
    instant.push_back(escms(PSRI_BINARY, dir.path(), true));
    waited.push_back(escms(PSRI_BINARY, dir.path(), false));
    quit.push_back(escms(PSRI_FLOOR, dir.path(), false));
    if (quit.back() > 0) tofloor.push_back(instant.back() / quit.back());
  }
  std::printf(
      "\nEsc to the exit: %.3f ms with the keyboard protocol (%.2f x the floor's quit to its "
      "exit, %.3f ms; IQR of the ratio %.2f-%.2f), %.3f ms without (ESCDELAY's wait)\n",
      median(instant), median(tofloor), median(quit), quantile(tofloor, 0.25),
      quantile(tofloor, 0.75), median(waited));
  return 0;
}
