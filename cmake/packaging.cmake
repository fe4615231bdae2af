# SPDX-License-Identifier: MIT
# The install tree and the Debian package made from it.

install(TARGETS psri psri-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and the changelog go in compressed, as Debian's policy asks;
# gzip -n keeps the bytes free of time stamps, so builds are reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PSRI_GZIPPED)
foreach(source docs/psri.1 docs/psri-tool.1 docs/changelog)
  get_filename_component(name ${source} NAME)
  set(gz ${PROJECT_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND PSRI_GZIPPED ${gz})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${PSRI_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/gz/psri.1.gz ${PROJECT_BINARY_DIR}/gz/psri-tool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME changelog.gz)
install(FILES examples/REVIEW.DAT examples/sample-review.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES docs/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME psri)

set(CPACK_PACKAGE_NAME psri)
set(CPACK_PACKAGE_VENDOR "the psri authors")
set(CPACK_PACKAGE_CONTACT "psri authors <psri@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer for game reviews from DOS disk magazines")
set(CPACK_PACKAGE_DESCRIPTION
    "psri shows one game review, as the disk magazines of the DOS years shipped\n"
    "them, on an 80x25 colour text screen in the terminal: a framed template\n"
    "with the game and reviewer names, the review text in a scrolling window\n"
    "coloured by character class, a scroll meter and six rating bars. The\n"
    "companion psri-tool packs review files from readable sources, checks and\n"
    "unpacks them, and draws their screens as PNG pictures, HTML pages or text.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY psri)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-data)
include(CPack)
