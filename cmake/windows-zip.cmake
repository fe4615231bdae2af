# SPDX-License-Identifier: MIT
# The Windows zip: both programs, the font psri-tool render draws with and
# its licence, the sample review, the README and the licence, all in one
# folder.  cpack -G ZIP (in the build folder) makes
# psri-<version>-windows-x86_64.zip.
install(TARGETS psri psri-tool RUNTIME DESTINATION .)
# README.md with Windows' line ends, as README.txt below.
file(READ ${PROJECT_SOURCE_DIR}/README.md PSRI_README)
string(REPLACE "\n" "\r\n" PSRI_README "${PSRI_README}")
file(WRITE ${PROJECT_BINARY_DIR}/README.md "${PSRI_README}")
install(FILES ${PROJECT_BINARY_DIR}/README.md LICENSE DESTINATION .)
# The sample beside psri.exe too: the first double-click shows a review.
install(FILES examples/REVIEW.DAT DESTINATION .)
# README.txt, what a Windows user reads first, with Windows' line ends.
file(READ ${PROJECT_SOURCE_DIR}/docs/README-windows.txt PSRI_WINDOWS_README)
string(REPLACE "\n" "\r\n" PSRI_WINDOWS_README "${PSRI_WINDOWS_README}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${PSRI_WINDOWS_README}")
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES examples/REVIEW.DAT examples/sample-review.txt DESTINATION examples)
if(PSRI_HOST_FONT)
  find_file(PSRI_GPL2 GPL-2 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  install(FILES ${PSRI_HOST_FONT} DESTINATION .)
  if(PSRI_LETTERS_FONTS)
    install(FILES ${PSRI_LETTERS_FONTS} DESTINATION .)
  endif()
  install(FILES docs/default8x16-font.txt DESTINATION .)
  if(PSRI_GPL2)
    install(FILES ${PSRI_GPL2} DESTINATION . RENAME default8x16-GPL-2.txt)
  endif()
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME psri)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME psri-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Stripped when linked: strip would date them.
set(CPACK_STRIP_FILES OFF)
# The same bytes from every build of one commit: once packed, the zip's
# entries are put in byte order and dated the last commit's time
# (SOURCE_DATE_EPOCH where it is set), by Debian's strip-nondeterminism.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(PSRI_ZIP_DATE $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE PSRI_ZIP_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT PSRI_ZIP_DATE)
    set(PSRI_ZIP_DATE 0)
  endif()
endif()
set(CPACK_PSRI_ZIP_DATE ${PSRI_ZIP_DATE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip-dates.cmake)
include(CPack)
