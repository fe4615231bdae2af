// SPDX-License-Identifier: MIT
// Runs a program in a pseudo-terminal and reads its screen back through a
// real terminal emulator: keys in, screen out.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "vtscreen.hpp"

namespace psri::test {

// A shell command line run in dir, its standard error joined to its
// standard output: the exit status (-1 for none) and all it wrote.
struct ShellResult {
  int status;
  std::string out;
};
[[nodiscard]] ShellResult runshell(const std::string& dir, const std::string& command);
// A word as a shell reads it back whole: in single quotes (holding none).
[[nodiscard]] inline std::string shellquoted(const std::string& word) {
  return "'" + word + "'";
}
// The bundled sample review's bytes.
[[nodiscard]] std::string sample();

// A folder of its own for one run, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const;
  [[nodiscard]] std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// runshell in a TempDir.
[[nodiscard]] inline ShellResult runshell(const TempDir& dir, const std::string& command) {
  return runshell(dir.path(), command);
}

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";  // empty: unset
  std::string colorterm = "truecolor";  // empty: unset
  std::string stdoutfile;               // empty: standard output is the terminal
  std::string locale = "C.UTF-8";       // LC_ALL
  // More of the environment: NAME=VALUE each.
  std::vector<std::string> env;
};

class PtyRun {
 public:
  PtyRun(const std::string& program, const std::string& dir, const PtyOptions& options = {},
         const std::vector<std::string>& args = {});
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  void send(std::string_view bytes);
  // Reads output until none has come for quietms, or maxms have passed.
  // Returns the bytes read.
  std::string settle(int quietms = 150, int maxms = 5000);
  // Waits for the program to end, reading its output; true when it ended.
  bool waitexit(int maxms = 5000);
  void signal(int sig);
  void resize(int rows, int cols);

  [[nodiscard]] int status() const { return status_; }  // as waitpid gives it
  [[nodiscard]] pid_t pid() const { return pid_; }
  // What the program used, once it has ended.
  [[nodiscard]] const struct rusage& usage() const { return usage_; }
  // When the program was started, and when its output last arrived.
  [[nodiscard]] std::chrono::steady_clock::time_point started() const { return started_; }
  [[nodiscard]] std::chrono::steady_clock::time_point lastoutput() const { return lastoutput_; }
  [[nodiscard]] bool exited() const { return exited_; }
  // When waitexit saw the program end.
  [[nodiscard]] std::chrono::steady_clock::time_point exitedat() const { return exitedat_; }
  [[nodiscard]] const VtScreen& screen() const { return vt_; }
  [[nodiscard]] const std::string& output() const { return output_; }
  // The terminal's settings as the program left them.
  [[nodiscard]] struct termios termios() const;
  [[nodiscard]] struct termios startingtermios() const { return start_; }
  // Writes to the terminal as another program would, over the screen.
  void scribble(std::string_view bytes);
  // Sets the terminal's modes, as a shell does while the program is stopped.
  void settermios(const struct termios& t);

 private:
  bool readsome(int timeoutms);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int status_ = 0;
  bool exited_ = false;
  struct termios start_ {};
  struct rusage usage_ {};
  std::chrono::steady_clock::time_point started_, lastoutput_, exitedat_;
  VtScreen vt_;
  std::string output_;
};

}  // namespace psri::test
