// SPDX-License-Identifier: MIT
// Archives, read through libarchive from bytes in memory or on disk, never
// extracted: zip, rar, 7z, lha, cab, tar (plain, gzip, bzip2, xz) and ISO
// 9660 with its Joliet names. Only those formats and filters are enabled:
// none that runs an outside program, and not mtree, whose text names files
// on the reader's own disk.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "containers/container.hpp"
#include "containers/libarchive.hpp"
#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace psri::tool {

namespace {

// A name as the archive holds it, as UTF-8: libarchive's own conversion
// where it has one (zip's UTF-8 flag, Joliet, rar and 7z's Unicode names),
// else the bytes as they are when they are UTF-8, else as code page 437,
// the DOS tools' character set.
std::string entryname(const LibArchive& la, archive_entry* e) {
  if (const char* utf8 = la.archive_entry_pathname_utf8(e)) return utf8;
  const char* raw = la.archive_entry_pathname(e);
  if (!raw) return "";
  const std::string_view bytes(raw);
  bool valid = true;
  for (std::string_view rest = bytes; !rest.empty() && valid;) {
    char32_t cp = 0;
    const std::size_t n = utf8::decode(rest, cp);
    valid = cp != 0xFFFD || rest.substr(0, n) == "\xEF\xBF\xBD";
    rest.remove_prefix(n);
  }
  if (valid) return std::string(bytes);
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    char buffer[4];
    out.append(buffer, utf8::encode(b < 0x80 ? char32_t{b} : cp437::kGlyphs[b], buffer));
  }
  return out;
}

class Archive final : public Container {
 public:
  Archive(const LibArchive& la, const ByteSource& bytes, Budget& budget)
      : la_(la), bytes_(bytes), budget_(budget) {}
  ~Archive() override { close(); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Lists every member: the archive read through once, its data skipped.
  bool list(std::string& why) {
    if (!start(why)) return false;
    archive_entry* e = nullptr;
    for (;;) {
      const int r = la_.archive_read_next_header(a_, &e);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) {
        const std::string failed = error();
        if (members_.empty()) {
          why = failed;
          return false;
        }
        notes_.push_back({"", "the rest can't be read: " + failed});
        break;
      }
      ++at_;
      if (members_.size() >= kMaxMembers) {
        notes_.push_back(
            {"", "more than " + std::to_string(kMaxMembers) + " members; the rest not read"});
        break;
      }
      Member m;
      const std::string raw = entryname(la_, e);
      m.name = raw;
      const mode_t type = la_.archive_entry_filetype(e);
      // The container's own root, as ISO 9660 lists it: no member.
      if (type == AE_IFDIR && raw.find_first_not_of("./") == std::string::npos &&
          raw.find("..") == std::string::npos) {
        continue;
      }
      if (la_.archive_entry_hardlink(e) || type == AE_IFLNK) {
        m.kind = Member::Kind::kLink;
      } else if (type == AE_IFDIR) {
        m.kind = Member::Kind::kFolder;
      } else if (type == AE_IFREG) {
        m.kind = Member::Kind::kFile;
      } else {
        m.kind = Member::Kind::kOther;
      }
      if (!membername(m.name)) m.kind = Member::Kind::kUnsafe;
      m.size = la_.archive_entry_size_is_set(e) ? la_.archive_entry_size(e) : -1;
      m.encrypted = la_.archive_entry_is_encrypted(e) != 0;
      if (m.kind == Member::Kind::kUnsafe) m.name = raw;  // as the archive names it
      const bool encrypted = m.encrypted;
      members_.push_back(std::move(m));
      entries_.push_back(at_);
      if (!encrypted && !skipdata(why)) {
        notes_.push_back({"", why + "; the rest not read"});
        break;
      }
    }
    return true;
  }

  bool read(std::size_t index, std::size_t limit, std::string& bytes, std::string& why) override {
    const Member& m = members_[index];
    if (m.encrypted) {
      why = "encrypted; not read";
      return false;
    }
    const std::int64_t entry = entries_[index];
    // Reading on where the member was left; a member before the current
    // one means a new pass from the start.
    const bool on = a_ && at_ == entry && consumed_ == bytes.size() && bytes.size() > 0;
    if (!on && (!a_ || at_ >= entry)) {
      if (!start(why)) return false;
    }
    archive_entry* e = nullptr;
    while (at_ < entry) {
      if ((at_ >= 0 && !skipdata(why)) || la_.archive_read_next_header(a_, &e) < ARCHIVE_WARN) {
        if (why.empty()) why = error();
        close();
        return false;
      }
      ++at_;
    }
    if (!on) {
      bytes.clear();
      consumed_ = 0;
    }
    std::array<char, 65536> buffer;
    while (bytes.size() <= limit) {
      const std::size_t want = std::min(buffer.size(), limit + 1 - bytes.size());
      const la_ssize_t n = la_.archive_read_data(a_, buffer.data(), want);
      if (n < 0) {
        why = error();
        close();
        return false;
      }
      if (n == 0) break;
      if (!budget_.take(static_cast<std::uint64_t>(n), why)) {
        close();
        return false;
      }
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
      consumed_ = bytes.size();
    }
    return true;
  }

 private:
  // Whether the format passes over a member's data without decompressing
  // it: zip and lha by the sizes in their headers, ISO 9660 and a tar that
  // no filter wraps by seeking. Skipping in any other (a .tar.gz, a solid
  // 7z or rar, a cab) means decompressing, and is counted against the
  // budget as a read is.
  bool skipsfree() const {
    switch (la_.archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) {
      case ARCHIVE_FORMAT_ZIP:
      case ARCHIVE_FORMAT_LHA:
      case ARCHIVE_FORMAT_ISO9660: return true;
      case ARCHIVE_FORMAT_TAR: return la_.archive_filter_count(a_) <= 1;
      default: return false;
    }
  }

  // Passes over what is left of the current member's data; false, with
  // why, where doing so would pass the budget or the data can't be read.
  bool skipdata(std::string& why) {
    if (skipsfree()) return true;
    std::array<char, 65536> buffer;
    for (;;) {
      const la_ssize_t n = la_.archive_read_data(a_, buffer.data(), buffer.size());
      if (n == 0) return true;
      if (n < 0) {
        why = error();
        return false;
      }
      if (!budget_.take(static_cast<std::uint64_t>(n), why)) return false;
    }
  }

  std::string error() const {
    const char* text = a_ ? la_.archive_error_string(a_) : nullptr;
    return text ? text : "can't be read";
  }

  void close() {
    if (a_) la_.archive_read_free(a_);
    a_ = nullptr;
  }

  bool start(std::string& why) {
    close();
    a_ = la_.archive_read_new();
    at_ = -1;
    position_ = 0;
    if (!a_) {
      why = "out of memory";
      return false;
    }
    // Every reader built in: a libarchive that lacks a library answers
    // ARCHIVE_WARN and would run an outside program instead, which this
    // tool never does.
    using Support = decltype(LibArchive::archive_read_support_filter_gzip) LibArchive::*;
    static constexpr std::array<std::pair<Support, const char*>, 12> kSupport = {{
        {&LibArchive::archive_read_support_filter_gzip, "gzip"},
        {&LibArchive::archive_read_support_filter_bzip2, "bzip2"},
        {&LibArchive::archive_read_support_filter_xz, "xz"},
        {&LibArchive::archive_read_support_filter_lzma, "lzma"},
        {&LibArchive::archive_read_support_format_zip, "zip"},
        {&LibArchive::archive_read_support_format_7zip, "7z"},
        {&LibArchive::archive_read_support_format_rar, "rar"},
        {&LibArchive::archive_read_support_format_rar5, "rar 5"},
        {&LibArchive::archive_read_support_format_lha, "lha"},
        {&LibArchive::archive_read_support_format_cab, "cab"},
        {&LibArchive::archive_read_support_format_iso9660, "ISO 9660"},
        {&LibArchive::archive_read_support_format_tar, "tar"},
    }};
    for (const auto& [support, name] : kSupport) {
      if ((la_.*support)(a_) != ARCHIVE_OK) {
        why = std::string("this build's libarchive can't read ") + name +
              " itself, and no outside program is run; not read";
        close();
        return false;
      }
    }
#ifdef _WIN32
    // Names the archive does not mark as Unicode are read as UTF-8, as the
    // Linux build reads them in its UTF-8 locale, rather than in the
    // system's ANSI code page; those that are no UTF-8 are then code page
    // 437's (entryname).
    (void)la_.archive_read_set_options(
        a_,
        "zip:hdrcharset=UTF-8,tar:hdrcharset=UTF-8,lha:hdrcharset=UTF-8,"
        "cab:hdrcharset=UTF-8,rar:hdrcharset=UTF-8");
#endif
    la_.archive_read_set_seek_callback(a_, &Archive::seek);
    if (la_.archive_read_open2(a_, this, nullptr, &Archive::pull, &Archive::skip, nullptr) !=
        ARCHIVE_OK) {
      why = error();
      close();
      return false;
    }
    return true;
  }

  static la_ssize_t pull(archive*, void* self, const void** data) {
    auto* me = static_cast<Archive*>(self);
    const std::uint64_t left = me->bytes_.size() - std::min(me->position_, me->bytes_.size());
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(me->buffer_.size(), left));
    if (n > 0 && !me->bytes_.readat(me->position_, me->buffer_.data(), n)) return -1;
    me->position_ += n;
    *data = me->buffer_.data();
    return static_cast<la_ssize_t>(n);
  }

  static la_int64_t skip(archive*, void* self, la_int64_t request) {
    auto* me = static_cast<Archive*>(self);
    const std::uint64_t left = me->bytes_.size() - std::min(me->position_, me->bytes_.size());
    const auto n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
    me->position_ += n;
    return static_cast<la_int64_t>(n);
  }

  static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* me = static_cast<Archive*>(self);
    const auto size = static_cast<la_int64_t>(me->bytes_.size());
    la_int64_t to = offset;
    if (whence == SEEK_CUR) to += static_cast<la_int64_t>(me->position_);
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return ARCHIVE_FATAL;
    me->position_ = static_cast<std::uint64_t>(to);
    return to;
  }

  const LibArchive& la_;
  const ByteSource& bytes_;
  Budget& budget_;
  archive* a_ = nullptr;
  std::int64_t at_ = -1;               // the header read last, counted from 0
  std::vector<std::int64_t> entries_;  // each member's header number
  std::size_t consumed_ = 0;           // the bytes of the current member read so far
  std::uint64_t position_ = 0;
  std::array<char, 65536> buffer_{};
};

}  // namespace

std::unique_ptr<Container> openarchive(const ByteSource& bytes, Budget& budget, std::string& why) {
  const LibArchive* la = libarchive(why);
  if (!la) return nullptr;
  auto a = std::make_unique<Archive>(*la, bytes, budget);
  if (!a->list(why)) return nullptr;
  return a;
}

}  // namespace psri::tool
