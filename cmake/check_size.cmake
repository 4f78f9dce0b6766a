# Fails when PROGRAM, stripped with STRIP, is LIMIT bytes or more; prints its size.
# Usage: cmake -DPROGRAM=... -DSTRIP=... -DLIMIT=... -P check_size.cmake
get_filename_component(name ${PROGRAM} NAME)
set(stripped ${CMAKE_CURRENT_BINARY_DIR}/stripped-${name})
execute_process(COMMAND ${STRIP} -o ${stripped} ${PROGRAM} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${STRIP} failed on ${PROGRAM}")
endif()
file(SIZE ${stripped} size)
file(REMOVE ${stripped})
message(STATUS "${name} stripped: ${size} bytes (limit ${LIMIT})")
if(NOT size LESS LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes stripped, not under ${LIMIT}")
endif()
