# SPDX-License-Identifier: MIT
# The Windows zip: both programs, the font psri-tool render draws with and
# its licence, the sample review, the README and the licence, all in one
# folder.  cpack -G ZIP (in the build folder) makes
# psri-<version>-windows-x86_64.zip.
install(TARGETS psri psri-tool RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
install(FILES examples/REVIEW.DAT examples/sample-review.txt DESTINATION examples)
if(PSRI_HOST_FONT)
  find_file(PSRI_GPL2 GPL-2 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  install(FILES ${PSRI_HOST_FONT} DESTINATION .)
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
set(CPACK_STRIP_FILES ON)
include(CPack)
