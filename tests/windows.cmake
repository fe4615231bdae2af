# SPDX-License-Identifier: MIT
# GoogleTest from Debian's sources (libgtest-dev), built with the cross
# compiler; the unit tests that need no Unix, and the Windows backend's own.
set(gtest_force_shared_crt OFF)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_executable(unit_tests
  unit/console_test.cpp
  unit/consolekeys_test.cpp
  unit/keytable_test.cpp
  unit/keys_test.cpp
  unit/header_test.cpp
  unit/formatter_test.cpp
  unit/screen_test.cpp
  unit/viewer_test.cpp
  unit/render_test.cpp
  unit/winfiles_test.cpp
)
target_include_directories(unit_tests PRIVATE support)
target_link_libraries(unit_tests PRIVATE psri_toolcore gtest_main)
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120)
