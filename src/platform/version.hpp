// SPDX-License-Identifier: MIT
// --version's text for psri and psri-tool, in GNU's form: the program and
// its version, then the copyright and the licence.
#pragma once

#define PSRI_VERSION_TEXT(program)                                          \
  program " " PSRI_VERSION                                                  \
          "\n"                                                              \
          "Copyright (C) 2026 the psri authors\n"                           \
          "License MIT: <https://opensource.org/licenses/MIT>\n"            \
          "This is free software: you are free to change and redistribute " \
          "it.\n"                                                           \
          "There is NO WARRANTY, to the extent permitted by law.\n"
