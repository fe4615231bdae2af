// SPDX-License-Identifier: MIT
// libarchive's functions, as the archive reader calls them: on Linux from
// the shared library loaded the first time a path goes into an archive,
// so that every other run of psri-tool (a --version, a review file, a disk
// image) starts without mapping libarchive and the dozen libraries it
// brings; on Windows from the library linked in.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace psri::tool {

// The functions used, a line each.
// clang-format off
#define PSRI_LIBARCHIVE_FUNCTIONS(X) \
  X(archive_read_new) \
  X(archive_read_free) \
  X(archive_read_open2) \
  X(archive_read_next_header) \
  X(archive_read_data) \
  X(archive_read_set_seek_callback) \
  X(archive_read_set_options) \
  X(archive_read_support_filter_gzip) \
  X(archive_read_support_filter_bzip2) \
  X(archive_read_support_filter_xz) \
  X(archive_read_support_filter_lzma) \
  X(archive_read_support_format_zip) \
  X(archive_read_support_format_7zip) \
  X(archive_read_support_format_rar) \
  X(archive_read_support_format_rar5) \
  X(archive_read_support_format_lha) \
  X(archive_read_support_format_cab) \
  X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_tar) \
  X(archive_error_string) \
  X(archive_format) \
  X(archive_filter_count) \
  X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_entry_filetype) \
  X(archive_entry_hardlink) \
  X(archive_entry_is_encrypted)
// clang-format on

struct LibArchive {
#define PSRI_LIBARCHIVE_FIELD(name) decltype(&::name) name = nullptr;
  PSRI_LIBARCHIVE_FUNCTIONS(PSRI_LIBARCHIVE_FIELD)
#undef PSRI_LIBARCHIVE_FIELD
};

// The functions, loaded once for the run; null, with why, where the
// library can't be loaded.
[[nodiscard]] const LibArchive* libarchive(std::string& why);

}  // namespace psri::tool
