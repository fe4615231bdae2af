// SPDX-License-Identifier: MIT
// Paths that go on through archives and disk images as through folders:
// "shelf/issue05.zip/GAMES/REVIEW.DAT", "issue05.img/REVIEWS/DOOM",
// "cd.iso/MAGS/ISSUE3.ZIP/disk1.img". The file system is asked first; only
// a path it has no file for is read as one through containers, whose
// members' names match ignoring case, as DOS matched them.
//
// Paths flow one way: the files room finds what is on disk, this room
// opens the containers among it and hands their members on, as data. A
// walk lists; a ShelfReader then reads what the walk listed, each
// container once; nothing is kept between one call and the next.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "files/reviewfiles.hpp"

namespace psri::tool {

// The file on disk that path lies in: path itself where it is a regular
// file, else its longest leading part that is one; "" where there is none
// (path lies in folders only, or nowhere).
[[nodiscard]] std::string hostfile(const std::string& path);

// What a walk of a shelf found. walk.files are in byte order of their
// paths, each as the path given leads it; for each, where it lies.
struct Shelf {
  Walk walk;
  struct Place {
    std::string host;  // the file on disk it lies in; "" for a review file on disk
    std::string met;   // its path as the walk met it, members spelled as their containers do
  };
  std::vector<Place> places;  // one for each of walk.files
};

// Walks path as walkreviews does, and into every archive and disk image on
// the way, found by their bytes, nested ones too, kMaxNesting deep at most.
// path itself may be a container, or lie inside one; a container that
// holds no review file gives none. Links, unsafe names, encrypted members,
// containers that can't be opened or read and bounds reached are among the
// walk's problems, with the container's path and the member's name.
// Reviews' bytes are not read.
[[nodiscard]] Shelf walkshelf(const std::string& path, const WalkOptions& options = {});

// Reads the review files of a shelf, at most limit bytes of each, a
// member larger than that being an error. A review file on disk is read as
// readinput reads it; the first read of one inside a container reads that
// container through once, in the order it lists its members, for all of
// its reviews the shelf holds, which are kept until each has been read
// once (past 64 MiB of them, in an unnamed temporary file). Safe to call
// from several threads at once.
class ShelfReader {
 public:
  ShelfReader(const Shelf& shelf, std::size_t limit);
  ~ShelfReader();
  ShelfReader(const ShelfReader&) = delete;
  ShelfReader& operator=(const ShelfReader&) = delete;
  [[nodiscard]] bool read(std::size_t index, Input& in, std::string& why);

 private:
  struct Group;
  void load(Group& group, const std::string& host);
  const Shelf& shelf_;
  std::size_t limit_;
  std::mutex mutex_;
  std::map<std::string, std::set<std::string>>
      wanted_;  // by host: its reviews, as the walk met them
  std::map<std::string, std::shared_ptr<Group>> groups_;  // by host, while any is unread
};

// Reads path as readinput does; a path the file system has no file for is
// read through the containers it goes through. A member is read under the
// same bound as a file, and one larger than limit is an error, whatever
// whole says: a container's member is never cut. A container named itself
// (a floppy with one review on it) stands for its one review.
[[nodiscard]] bool readpath(const std::string& path, std::size_t limit, bool whole, Input& in,
                            std::string& why);

// The review files a path stands for, as walkshelf finds them; why is set
// when there are none.
[[nodiscard]] std::vector<std::string> reviewfiles(const std::string& path, std::string& why);

}  // namespace psri::tool
