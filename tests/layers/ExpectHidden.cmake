# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the probe TARGET in BUILD_DIR and passes only when the compiler stops because it finds no
# HEADER: the probe compiling, or failing for any other reason, fails the test.
#   cmake -DBUILD_DIR=<build folder> -DTARGET=<probe> -DHEADER=<header> -P ExpectHidden.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled: ${HEADER} is visible where it must not be")
endif()
# GCC: "<header>: No such file or directory"; clang: "'<header>' file not found".
string(FIND "${output}" "${HEADER}: No such file or directory" gcc_says)
string(FIND "${output}" "'${HEADER}' file not found" clang_says)
if(gcc_says EQUAL -1 AND clang_says EQUAL -1)
  message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${output}")
endif()
message(STATUS "${HEADER} is not visible to ${TARGET}, as it must be")
