# SPDX-License-Identifier: MIT
# Run by cpack once it has packed the Windows zip: its entries in byte
# order, each dated the last commit's time and stripped of the access and
# change times the file system gave them, so that two builds of one commit
# make the same zip.
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT STRIP_NONDETERMINISM)
  message(FATAL_ERROR "the zip needs strip-nondeterminism (Debian's strip-nondeterminism)")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${STRIP_NONDETERMINISM} --timestamp=${CPACK_PSRI_ZIP_DATE} ${zip}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip-nondeterminism failed on ${zip}")
  endif()
endforeach()
