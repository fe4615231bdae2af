// SPDX-License-Identifier: MIT
// psri-tool site: a page per review below a folder, and an index of them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "render/formats.hpp"
#include "tool/files.hpp"
#include "tool/reviewfiles.hpp"
#include "tool/text.hpp"
#include "tool/web.hpp"

namespace psri::tool {

namespace {

using nlohmann::json;

// The list of the files site wrote into OUT, so that a later run removes
// those of its own it no longer makes, and nothing else.
constexpr const char* kManifest = ".psri-site.json";

std::string ratingtext(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", r);
  return text;
}

constexpr const char* kIndexScript = R"(
(function () {
  var table = document.getElementById("reviews");
  var heads = table.tHead.rows[0].cells;
  for (var c = 0; c < heads.length; c++) (function (c) {
    var down = false;
    heads[c].addEventListener("click", function () {
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      down = !down;
      rows.sort(function (a, b) {
        var x = a.cells[c].getAttribute("data-v"), y = b.cells[c].getAttribute("data-v");
        var nx = parseFloat(x), ny = parseFloat(y);
        var r = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.localeCompare(y);
        return down ? r : -r;
      });
      rows.forEach(function (r) { body.appendChild(r); });
      for (var h = 0; h < heads.length; h++) heads[h].removeAttribute("aria-sort");
      heads[c].setAttribute("aria-sort", down ? "ascending" : "descending");
    });
  })(c);
})();
)";

// A name the site writes: letters, digits, '.', '_' and '-', ending in
// .html, not hidden. Only such names are ever taken from a manifest.
bool sitename(const std::string& name) {
  if (name.size() < 6 || name.size() > 200 || name.front() == '.') return false;
  if (name.compare(name.size() - 5, 5, ".html") != 0) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// A page's name from its review's folder below the site's root, never from
// its place in the list, so that it stays when others come and go: every
// byte but letters, digits, '.', '_' and '-' replaced, "issue01/orbital"
// as issue01_orbital.html, the root's own review as review.html.
std::string stem(const std::string& folder) {
  std::string name;
  for (const char c : folder == "." ? std::string("review") : folder) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    name += keep ? c : '_';
  }
  if (name.front() == '.') name.front() = '_';  // never hidden
  if (name.size() > 120) name.resize(120);
  return name;
}

// Eight hex digits of the FNV-1a hash of a path's bytes.
std::string shorthash(const std::string& path) {
  std::uint32_t h = 2166136261u;
  for (const char c : path) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

// The pages' names for the folders, in their order. Where two folders come
// to one name, or a name would be the index's, each of them gets its
// folder's hash too.
std::vector<std::string> pagenames(const std::vector<std::string>& folders) {
  std::map<std::string, int> uses;
  for (const std::string& f : folders) ++uses[stem(f)];
  std::vector<std::string> names;
  for (const std::string& f : folders) {
    const std::string base = stem(f);
    const bool clash = uses[base] > 1 || base == "index";
    names.push_back(base + (clash ? "-" + shorthash(f) : "") + ".html");
  }
  return names;
}

// Writes one of the site's files into out; a symbolic link planted there
// is refused, not followed.
bool writeinto(const std::string& out, const std::string& name, const std::string& bytes) {
  const std::string target = out + "/" + name;
  std::string why;
  if (issymlink(target)) {
    why = "a symbolic link; not written";
  } else if (writefile(target, bytes, why)) {
    return true;
  }
  std::fprintf(stderr, "psri-tool: %s: %s\n", printable(target).c_str(), why.c_str());
  return false;
}

// The names the last run wrote, as its manifest lists them.
std::set<std::string> lastwritten(const std::string& out) {
  std::set<std::string> names;
  Input in;
  std::string why;
  if (!readinput(out + "/" + kManifest, 1 << 20, true, in, why)) return names;
  const json manifest = json::parse(in.bytes, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_array()) {
    return names;
  }
  for (const json& f : manifest["files"]) {
    if (f.is_string() && sitename(f.get<std::string>())) names.insert(f.get<std::string>());
  }
  return names;
}

// Removes what the last run wrote and this one didn't: regular files of
// the site's names only, never a link or anything else.
void removestale(const std::string& out, const std::set<std::string>& before,
                 const std::set<std::string>& now) {
  for (const std::string& name : before) {
    if (now.count(name)) continue;
    removeregular(out + "/" + name);
  }
}

}  // namespace

bool writesite(const std::string& dir, const std::string& out, SiteReport& report) {
  namespace fs = std::filesystem;
  std::string why;
  std::error_code ec;
  if (!fs::is_directory(fspath(dir), ec)) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(dir).c_str(),
                 fs::exists(fspath(dir), ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT));
    return false;
  }
  const std::vector<std::string> files = reviewfiles(dir, why);
  fs::create_directories(fspath(out), ec);
  if (ec || !fs::is_directory(fspath(out))) {
    std::fprintf(stderr, "psri-tool: %s: %s\n", printable(out).c_str(),
                 ec ? ec.message().c_str() : std::strerror(ENOTDIR));
    return false;
  }
  std::vector<std::string> folders;
  for (const std::string& file : files) {
    std::string folder = utf8path(fspath(file).parent_path().lexically_relative(fspath(dir)));
    folders.push_back(folder.empty() ? "." : folder);
  }
  const std::vector<std::string> names = pagenames(folders);
  const std::set<std::string> before = lastwritten(out);
  std::set<std::string> written;
  std::string rowshtml;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    const std::string& folder = folders[i];
    Input in;
    std::string cell = "<td data-v=\"" + render::escapedtext(printable(folder)) + "\">" +
                       render::escapedtext(printable(folder)) + "</td>";
    if (!readinput(file, kMaxReviewBytes, false, in, why)) {
      std::fprintf(stderr, "psri-tool: %s: %s\n", printable(file).c_str(), why.c_str());
      ++report.unreadable;
      rowshtml +=
          "<tr class=\"unreadable\"><td data-v=\"\">can't be read: " + render::escapedtext(why) +
          "</td>";
      for (int k = 0; k < 1 + kRatings; ++k) rowshtml += "<td data-v=\"\"></td>";
      rowshtml += cell + "</tr>\n";
      continue;
    }
    const auto review = loadreview(std::move(in.bytes), in.size);
    const std::string& name = names[i];
    if (!writeinto(out, name, scrollpage(*review))) return false;
    written.insert(name);
    ++report.pages;
    const ReviewHeader& h = review->loaded.header;
    const auto text = [](const std::array<char, kNameBytes + 1>& bytes) {
      return render::escapedtext(displayedname(bytes.data()));
    };
    const std::string game = text(h.gamename), reviewer = text(h.authorname);
    rowshtml += "<tr><td data-v=\"" + game + "\"><a href=\"" + name + "\">" +
                (game.empty() ? std::string("(no name)") : game) + "</a></td><td data-v=\"" +
                reviewer + "\">" + reviewer + "</td>";
    for (const double r : h.rates) {
      rowshtml += "<td class=\"n\" data-v=\"" + ratingtext(r) + "\">" + ratingtext(r) + "</td>";
    }
    rowshtml += cell + "</tr>\n";
  }
  std::string index =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Reviews - psri</title>\n<style>\n"
      "body { background: #000000; color: #AAAAAA; font: 15px \"DejaVu Sans Mono\", monospace; }\n"
      "table { border-collapse: collapse; }\n"
      "th { color: #FFFF55; cursor: pointer; text-align: left; padding: 2px 9px; }\n"
      "td { padding: 2px 9px; } td.n { text-align: right; }\n"
      "a { color: #55FFFF; } tr.unreadable td { color: #FF5555; }\n"
      "</style>\n</head>\n<body>\n<table id=\"reviews\">\n<thead><tr>"
      "<th>Game</th><th>Reviewer</th><th>Graphics</th><th>Music</th><th>Playability</th>"
      "<th>Scrolling</th><th>Sound "
      "F/X</th><th>Overall</th><th>Folder</th></tr></thead>\n<tbody>\n" +
      rowshtml + "</tbody>\n</table>\n<script>" + kIndexScript + "</script>\n</body>\n</html>\n";
  if (!writeinto(out, "index.html", index)) return false;
  written.insert("index.html");
  removestale(out, before, written);
  const json manifest = {{"written_by", "psri-tool site"},
                         {"files", json(std::vector<std::string>(written.begin(), written.end()))}};
  return writeinto(out, kManifest, manifest.dump(1) + "\n");
}

}  // namespace psri::tool
