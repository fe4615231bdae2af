# SPDX-License-Identifier: MIT
# Writes a header that holds each script and style sheet of SCRIPTS (.js and
# .css files between '|') as a string constant: page.js as kPageJs, index.css
# as kIndexCss. Run with cmake -DOUTPUT=... -DSCRIPTS=... -P embed-scripts.cmake.
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
set(text "// Generated from the pages' scripts at build time; edit those, not this.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n\nnamespace psri::web {\n\n")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(extension ${script} LAST_EXT)
  string(SUBSTRING ${name} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${name} 1 -1 rest)
  file(READ ${script} body)
  # Comments on lines of their own are for the reader of the source, not
  # for the page's weight.
  if(extension STREQUAL ".css")
    string(REGEX REPLACE "(^|\n)[ ]*/\\*[^\n]*\\*/" "" body "${body}")
    set(kind Css)
  else()
    string(REGEX REPLACE "(^|\n)[ ]*//[^\n]*" "" body "${body}")
    set(kind Js)
  endif()
  string(REGEX REPLACE "^\n+" "" body "${body}")
  if(body MATCHES "\\)psri_js\"")
    message(FATAL_ERROR "${script} holds the string that ends its embedding")
  endif()
  # A string literal's pieces are joined by the compiler: each piece stays
  # far below the length every compiler takes.
  string(APPEND text "inline constexpr std::string_view k${first}${rest}${kind} =\n")
  string(LENGTH "${body}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${body}" ${at} 4000 piece)
    string(APPEND text "    R\"psri_js(${piece})psri_js\"\n")
    math(EXPR at "${at} + 4000")
  endwhile()
  string(APPEND text "    \"\";\n\n")
endforeach()
string(APPEND text "}  // namespace psri::web\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
