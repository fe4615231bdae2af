# SPDX-License-Identifier: MIT
# The install tree and the Debian package made from it.

install(TARGETS psri psri-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages carry the project's version, one string for both.
foreach(page psri.1 psri-tool.1)
  configure_file(docs/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()

# Man pages and the changelog go in compressed, as Debian's policy asks;
# gzip -n keeps the bytes free of time stamps, so builds are reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PSRI_GZIPPED)
foreach(source ${PROJECT_BINARY_DIR}/man/psri.1 ${PROJECT_BINARY_DIR}/man/psri-tool.1
               ${PROJECT_SOURCE_DIR}/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(gz ${PROJECT_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${gz}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND PSRI_GZIPPED ${gz})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${PSRI_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/gz/psri.1.gz ${PROJECT_BINARY_DIR}/gz/psri-tool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME changelog.gz)
install(FILES examples/REVIEW.DAT examples/sample-review.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES completions/psri-tool.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME psri-tool)
install(FILES completions/psri.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME psri)
# The Debian files and zsh's completions, where the install goes decides.
configure_file(cmake/install-layout.cmake.in ${PROJECT_BINARY_DIR}/install-layout.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/install-layout.cmake)

# The Debian package is made by scripts/make-deb, with Debian's own tools.

