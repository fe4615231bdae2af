// SPDX-License-Identifier: MIT
// What is drawn over the template: the names in the title line, the rating
// bars and the scroll meter.
#pragma once

#include <cstdint>

#include "platform/console.hpp"
#include "review/header.hpp"

namespace psri {

// Prints the game name at column 11 and the reviewer name at column 62 of
// row 1, in light red, each followed by a blank. A name is printed as data:
// it wraps and its control bytes act as the console makes them.
void titleline(Console& con, const ReviewHeader& header) noexcept;

// Draws one rating bar: squares value down to 1 from column x, then a grey
// square at column x + value when half is 1. A square whose column lies
// off the screen is not drawn.
void showdots(Console& con, int x, int y, int value, unsigned char half) noexcept;

// Draws the six bars of the header's ratings.
void drawratings(Console& con, const ReviewHeader& header) noexcept;

// For a terminal without colours: the rating bars' squares differ only by
// colour (filled ones green to red, the grey half square, the dark grey
// empty ones of the template), so each square that isn't filled takes a
// shape of its own: an empty one a middle dot, the half one a ½. Only a
// copy of the screen that is about to be shown is changed.
void ratingshapes(Console& con) noexcept;

// Draws the meter with cells 1 to p_done filled in the scrollycolor
// attribute and the scale elsewhere.
void scrollbar(Console& con, int p_done, std::int16_t scrollycolor) noexcept;

// The meter position, 0 at the top to 50 on the last page, for the view
// offset and the text length in whole rows.
[[nodiscard]] std::int32_t meterposition(std::int32_t outoffset, std::int32_t revlength) noexcept;

}  // namespace psri
