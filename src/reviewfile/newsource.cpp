// SPDX-License-Identifier: MIT
// psri-tool new: a complete source to start a review from.
#include "reviewfile/newsource.hpp"

namespace psri::tool {

std::string newsource(std::string_view game, const codepage::CodePage& page) {
  const std::string name = game.empty() ? std::string("Your Game") : std::string(game);
  return "# A review for psri. Header lines are 'key: value'; a line starting with '#'\n"
         "# is a comment. A blank line ends the header, and the review text follows.\n"
         "# Pack it with: psri-tool pack THIS-FILE -o REVIEW.DAT\n"
         "#\n" +
         (&page == &codepage::standard()
              ? std::string()
              : "# The code page the text and names are written in, as the machines of the\n"
                "# time had it loaded: pack writes every letter it has.\n"
                "codepage: " +
                    std::string(page.key) + "\n") +
         "# The graphics rating: 0 to 10, with at most one decimal, as all six are.\n"
         "graphics: 8\n"
         "# The music rating.\n"
         "music: 7.5\n"
         "# How it plays.\n"
         "playability: 9\n"
         "# How smoothly it scrolls.\n"
         "scrolling: 6\n"
         "# The sound effects.\n"
         "sound: 7\n"
         "# The overall rating, the last bar.\n"
         "overall: 8\n"
         "# The colour of the text's capitals: 0 to 99, or a name (black, blue, green,\n"
         "# cyan, red, magenta, brown, lightgrey, darkgrey, lightblue, lightgreen,\n"
         "# lightcyan, lightred, lightmagenta, yellow, white), with 'on' and a dark one.\n"
         "capitals: white\n"
         "# The colour of lower-case letters.\n"
         "lowercase: lightgrey\n"
         "# The colour of digits.\n"
         "digits: yellow\n"
         "# The colour of everything else: punctuation, blanks, box drawing.\n"
         "other: lightcyan\n"
         "# The scroll meter's colour.\n"
         "meter: yellow on blue\n"
         "# Your name, at most 17 bytes to stay inside the title line.\n"
         "reviewer: Your Name\n"
         "# The game's name, at most 29 bytes.\n"
         "game: " +
         name +
         "\n"
         "\n" +
         name +
         " - the review\n"
         "\n"
         "The text starts here, after the blank line that ends the header. Write it\n"
         "in lines of at most 75 columns; psri shows it as it stands, in the colours\n"
         "above. Up, Down, PgUp and PgDn scroll it in psri, and Esc quits.\n";
}

}  // namespace psri::tool
