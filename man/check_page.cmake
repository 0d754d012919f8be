# Renders one manual page with groff and fails when groff fails or prints
# anything on standard error (every warning enabled).
#   cmake -DGROFF=/usr/bin/groff -DPAGE=path/to/page.1 -P check_page.cmake
if(NOT GROFF OR NOT PAGE)
  message(FATAL_ERROR "usage: cmake -DGROFF=<groff> -DPAGE=<page> -P check_page.cmake")
endif()
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "${PAGE}: no such page")
endif()
execute_process(COMMAND "${GROFF}" -man -ww -z -Tutf8 "${PAGE}"
                RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff status ${status}\n${warnings}")
endif()
