// SPDX-License-Identifier: MIT
// How an output is written, on every platform: what cp keeps, and never a
// half-written file.
#include "files/files.hpp"
#include "files/system.hpp"

namespace psri::tool {

namespace {

bool replace(const system::Target& target, std::string_view bytes, bool durable, std::string& why) {
  system::TempFile temp;
  return temp.create(target, why) && temp.write(bytes, why) && temp.commit(durable, why);
}

// What at an output's name refuses the write, one rule for writefile and
// StreamedOutput: a link or a FIFO where only a replacement may be made (a
// streamed output is always one), a folder, a file the caller may not
// write unless forced.
bool refused(const system::Target& target, const WriteOptions& options, bool streamed,
             std::string& why) {
  if (options.replaceonly && target.symlink) {
    why = "a symbolic link; not written";
  } else if ((options.replaceonly || streamed) && target.kind == system::Kind::kStream) {
    why = "not a regular file; not written";
  } else if (target.kind == system::Kind::kDirectory) {
    why = system::kIsDirectory;
  } else if (target.kind == system::Kind::kRegular && target.denied && !options.force) {
    why = system::kDeniedUnlessForced;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool writefile(const std::string& path, std::string_view bytes, std::string& why,
               const WriteOptions& options) {
  if (path == "-") return writestdout(bytes, why);
  if (path.empty()) {
    why = system::kNoSuchFile;
    return false;
  }
  if (options.expectnew && system::makenew(path, bytes, options.durable)) return true;
  system::Target target;
  if (!system::probe(path, target, why) || refused(target, options, false, why)) return false;
  switch (target.kind) {
    case system::Kind::kAbsent: return replace(target, bytes, options.durable, why);
    case system::Kind::kDirectory:
      return false;  // refused
    // A FIFO or a device is written into, never replaced, or the shell's
    // redirection would lose the output.
    case system::Kind::kStream: return system::writeinto(target, bytes, false, why);
    case system::Kind::kRegular: break;
  }
  // Every name of a file of several links keeps seeing it: written in
  // place, now that all of bytes is ready.
  if (target.links > 1 && !target.denied && !options.replaceonly) {
    return system::writeinto(target, bytes, true, why);
  }
  return replace(target, bytes, options.durable, why);
}

struct StreamedOutput::State {
  system::TempFile temp;
  WriteOptions options;
  std::string why;  // the first failure, for commit
  bool open = false;
};

StreamedOutput::StreamedOutput() : state_(new State) {}

StreamedOutput::~StreamedOutput() {
  delete state_;
}

bool StreamedOutput::open(const std::string& path, std::string& why, const WriteOptions& options) {
  system::Target target;
  if (path.empty()) {
    why = system::kNoSuchFile;
    return false;
  }
  if (!system::probe(path, target, why) || refused(target, options, true, why)) return false;
  state_->options = options;
  state_->open = state_->temp.create(target, why);
  return state_->open;
}

void StreamedOutput::write(std::string_view bytes) {
  if (state_->open && state_->why.empty()) (void)state_->temp.write(bytes, state_->why);
}

bool StreamedOutput::commit(std::string& why) {
  if (!state_->open) {
    why = state_->why.empty() ? "not open" : state_->why;
    return false;
  }
  state_->open = false;
  if (!state_->why.empty()) {
    why = state_->why;
    state_->temp.abandon();
    return false;
  }
  return state_->temp.commit(state_->options.durable, why);
}

struct ScratchFile::State {
  system::TempFile temp;
  std::string buffer;  // what is written, in writes of some size
  std::string why;     // the first failure, for readall
  bool open = false;
  bool flush() {
    if (!buffer.empty() && why.empty()) (void)temp.write(buffer, why);
    buffer.clear();
    return why.empty();
  }
};

ScratchFile::ScratchFile() : state_(new State) {}

ScratchFile::~ScratchFile() {
  delete state_;
}

bool ScratchFile::open(const std::string& beside, std::string& why) {
  // Never through what lies at the name: the file is made new beside it.
  system::Target target;
  target.path = beside;
  state_->open = state_->temp.create(target, why);
  return state_->open;
}

void ScratchFile::write(std::string_view bytes) {
  if (!state_->open) return;
  state_->buffer += bytes;
  if (state_->buffer.size() >= 1 << 16) (void)state_->flush();
}

bool ScratchFile::readall(std::string& bytes, std::string& why) {
  if (!state_->open) {
    why = "not open";
    return false;
  }
  state_->open = false;
  const bool ok = state_->flush() && state_->temp.readback(bytes, state_->why);
  if (!ok) why = state_->why;
  state_->temp.abandon();
  return ok;
}

bool istemporaryname(std::string_view name) {
  const std::string_view suffix = system::kTempSuffix;
  const std::size_t at = name.rfind(suffix);
  if (at == std::string_view::npos || at == 0 || name.size() != at + suffix.size() + 6) {
    return false;
  }
  for (const char c : name.substr(at + suffix.size())) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace psri::tool
