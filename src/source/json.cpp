// SPDX-License-Identifier: MIT
#include "source/json.hpp"

#include <nlohmann/json.hpp>

namespace psri::tool {

std::string jsonstring(std::string_view text) {
  // Printable ASCII but the quote and the backslash needs no escape: most
  // names and hashes are only that, and go without a json value's making.
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) return "\"" + std::string(text) + "\"";
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace psri::tool
