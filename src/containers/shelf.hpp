// SPDX-License-Identifier: MIT
// Paths that go on through archives and disk images as through folders:
// "shelf/issue05.zip/GAMES/REVIEW.DAT", "issue05.img/REVIEWS/DOOM",
// "cd.iso/MAGS/ISSUE3.ZIP/disk1.img". The file system is asked first; only
// a path it has no file for is read as one through containers, whose
// members' names match ignoring case, as DOS matched them.
#pragma once

#include <string>
#include <vector>

#include "files/files.hpp"
#include "files/reviewfiles.hpp"

namespace psri::tool {

// The file on disk that path lies in: path itself where it is a regular
// file, else its longest leading part that is one; "" where there is none
// (path lies in folders only, or nowhere).
[[nodiscard]] std::string hostfile(const std::string& path);

// Reads path as readinput does; a path the file system has no file for is
// read through the containers it goes through. A member is read under the
// same bound as a file, and one larger than limit is an error, whatever
// whole says: a container's member is never cut. A container named itself
// (a floppy with one review on it) stands for its one review; where inside
// is given, a container named itself is walked into it instead, and the
// read is false with why empty.
[[nodiscard]] bool readpath(const std::string& path, std::size_t limit, bool whole, Input& in,
                            std::string& why, Walk* inside = nullptr);

// Walks path as walkreviews does, and into every archive and disk image on
// the way, found by their bytes, nested ones too, kMaxNesting deep at most.
// path itself may be a container, or lie inside one. Links, unsafe names,
// encrypted members, containers that can't be read and bounds reached
// are among the walk's problems, with the container's path and the
// member's name.
[[nodiscard]] Walk walkshelf(const std::string& path, const WalkOptions& options = {});

// The review files a path stands for, as walkshelf finds them; why is set
// when there are none.
[[nodiscard]] std::vector<std::string> reviewfiles(const std::string& path, std::string& why);

}  // namespace psri::tool
