// SPDX-License-Identifier: MIT
#include "ptyrun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace psri::test {

// Runs a program on a pseudo-terminal and keeps its raw output, the screen a terminal emulator
// makes of that output, and its exit status, with scratch folders and plain shell runs beside it.
// The constructor forks the program onto the slave end, and the parent keeps both ends open.
// Output reaches the record and the emulator in readsome, which settle and waitexit call, so a
// test has to go through one of them before it looks at the screen.
std::string sample() {
  std::ifstream in(std::string(PSRI_EXAMPLES) + "/REVIEW.DAT", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives status -1 both when the shell can't be started and when a signal ended it. The folder is
// put in single quotes, so its name must hold none.
ShellResult runshell(const std::string& dir, const std::string& command) {
  const std::string line = "cd '" + dir + "' && " + command + " 2>&1";
  FILE* p = popen(line.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

namespace {

long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TempDir::TempDir() {
  char pattern[] = "/tmp/psri-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::filesystem::remove_all(path_);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

PtyRun::PtyRun(const std::string& program, const std::string& dir, const PtyOptions& options,
               const std::vector<std::string>& args)
    : vt_(options.rows, options.cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  // Taken before the fork, so these are the settings as they were before the program could change
  // them.
  tcgetattr(slave_, &start_);
  started_ = lastoutput_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A process must lead a session without a terminal before TIOCSCTTY can give it one; Ctrl+C
    // and size changes are signalled through that controlling terminal.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (!options.stdoutfile.empty()) {
      // Opened before the chdir, so a relative name counts from the test's own folder; input and
      // errors stay on the terminal.
      const int fd = open(options.stdoutfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
    }
    close(master_);
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (options.term.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", options.term.c_str(), 1);
    }
    if (options.colorterm.empty()) {
      unsetenv("COLORTERM");
    } else {
      setenv("COLORTERM", options.colorterm.c_str(), 1);
    }
    setenv("LC_ALL", options.locale.c_str(), 1);
    // putenv keeps the pointer, and the strings last until execv. Coming after the setenv calls,
    // an entry here can override TERM or LC_ALL.
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails; _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyRun::~PtyRun() {
  // Once the program is reaped its pid may belong to another process, so it is killed only if not
  // yet waited for.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  close(master_);
  close(slave_);
}

bool PtyRun::readsome(int timeoutms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutms) <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  // The parent's own slave end stays open, so the program's end brings no hangup here: false means
  // silence or an error, not an exit.
  if (n <= 0) return false;
  lastoutput_ = std::chrono::steady_clock::now();
  output_.append(buffer, static_cast<std::size_t>(n));
  vt_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  return true;
}

void PtyRun::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Returns just what arrived during this call. With quietms 50 and maxms 200, silence is noticed in
// steps of 20 ms, so it ends after about 60 quiet ms, or at about 200 if output keeps coming.
std::string PtyRun::settle(int quietms, int maxms) {
  const std::size_t before = output_.size();
  const long long end = nowms() + maxms;
  long long lastdata = nowms();
  while (nowms() < end) {
    if (readsome(20)) {
      lastdata = nowms();
    } else if (nowms() - lastdata >= quietms) {
      break;
    }
  }
  return output_.substr(before);
}

bool PtyRun::waitexit(int maxms) {
  const long long end = nowms() + maxms;
  // The end is seen the moment it comes through a descriptor of the
  // process (Linux 5.3 and later), the output read meanwhile; elsewhere by
  // asking between reads.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  while (!exited_ && nowms() < end) {
    if (process >= 0) {
      pollfd p[2] = {{master_, POLLIN, 0}, {process, POLLIN, 0}};
      if (poll(p, 2, 20) > 0 && (p[1].revents & POLLIN) != 0)
        exitedat_ = std::chrono::steady_clock::now();
      if ((p[0].revents & POLLIN) != 0) readsome(0);
    } else {
      readsome(20);
    }
    // WNOHANG gives 0 while the program runs; once it has ended, this reaps it and fills in its
    // status and resource usage together.
    if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
      exited_ = true;
      if (process < 0) exitedat_ = std::chrono::steady_clock::now();
    }
  }
  if (process >= 0) close(process);
  // Output written just before the exit may still wait in the terminal, so it is read until 20 ms
  // pass without any.
  while (readsome(20)) {
  }
  return exited_;
}

void PtyRun::signal(int sig) {
  kill(pid_, sig);
}

void PtyRun::resize(int rows, int cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator changes first, so that what the program redraws on the signal lands on a screen
  // of the new size.
  vt_.resize(rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the program
}

struct termios PtyRun::termios() const {
  struct termios t {};
  tcgetattr(slave_, &t);
  return t;
}

// Writes to the slave end as another program on the same terminal would, so the bytes come back
// through readsome as output.
void PtyRun::scribble(std::string_view bytes) {
  const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
  (void)n;
}

void PtyRun::settermios(const struct termios& t) {
  tcsetattr(slave_, TCSANOW, &t);
}

}  // namespace psri::test
