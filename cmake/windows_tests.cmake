# The Windows build's tests, run under Wine in a prefix of the build folder; included by the
# top-level CMakeLists.txt for cross builds.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The Windows tests run under Wine: install wine and wine64")
endif()
if(NOT VESPERINE_HOST_TOOLS)
  message(FATAL_ERROR "The Windows tests compare with a native build: set VESPERINE_HOST_TOOLS")
endif()

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(WINE_ENVIRONMENT WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")

add_test(NAME Wine.StartPrefix COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine_prefix.sh start ${WINE_PREFIX})
add_test(NAME Wine.StopPrefix COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine_prefix.sh stop ${WINE_PREFIX})
set_tests_properties(Wine.StartPrefix PROPERTIES FIXTURES_SETUP WinePrefix TIMEOUT 120)
set_tests_properties(Wine.StopPrefix PROPERTIES FIXTURES_CLEANUP WinePrefix)

# The unit tests in two shards, one process each: Wine starts a process in a fraction of a second,
# which would add up over one process per test.
foreach(shard 0 1)
  add_test(NAME Windows.UnitTests.${shard} COMMAND vesperine_tests --gtest_brief=1)
  set_tests_properties(Windows.UnitTests.${shard} PROPERTIES
    ENVIRONMENT "${WINE_ENVIRONMENT};GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=${shard}"
    FIXTURES_REQUIRED WinePrefix TIMEOUT 600)
endforeach()

# songtool.exe writes the very bytes the Linux songtool writes.
add_test(NAME Windows.SongtoolAsOnLinux
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/tools/songtool_wine_test.sh
          ${VESPERINE_HOST_TOOLS}/songtool $<TARGET_FILE:songtool> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(Windows.SongtoolAsOnLinux PROPERTIES
  ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED WinePrefix TIMEOUT 600)

# The shipped program stays small: stripped, under 1 MiB.
add_test(NAME Windows.ProgramSize
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vesperine> -DSTRIP=${CMAKE_STRIP}
          -DLIMIT=1048576 -P ${CMAKE_SOURCE_DIR}/cmake/check_size.cmake)

# The window end to end under Xvfb, openbox and Wine, with a sound server, as on Linux; and a
# player that the Linux songtool makes of it with a one-second song, so that the test can watch
# the song end.
add_test(NAME Windows.WindowEndToEnd
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/app/window_wine_test.sh
          $<TARGET_FILE:vesperine> ${VESPERINE_HOST_TOOLS}/make_short_song
          ${VESPERINE_HOST_TOOLS}/songtool ${CMAKE_SOURCE_DIR}/tests/app/win32 ${WINE_PREFIX})
set_tests_properties(Windows.WindowEndToEnd PROPERTIES
  FIXTURES_REQUIRED WinePrefix TIMEOUT 600)

# The plug-in's CLAP and VST3 forms under Wine: hosts of our own, built for Windows, play the
# built-in song through them, and the bytes must be those of the Linux songtool.
if(VESPERINE_PLUGIN)
  add_library(vesperine_host_driver STATIC tests/plugin/host_driver.cpp)
  target_link_libraries(vesperine_host_driver PUBLIC vesperine_player)
  foreach(format clap vst3)
    add_executable(${format}_host tests/plugin/${format}_host.cpp)
    target_include_directories(${format}_host SYSTEM PRIVATE ${DPF_ROOT_DIR}/distrho/src)
    target_link_libraries(${format}_host PRIVATE vesperine_host_driver)
  endforeach()
  add_test(NAME Windows.ClapSameBytesAsSongtool
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/same_bytes_test.sh clap ${VESPERINE_HOST_TOOLS}/songtool
            ${CMAKE_SOURCE_DIR} $<TARGET_FILE:clap_host> $<TARGET_FILE:Vesperine-clap>)
  add_test(NAME Windows.Vst3SameBytesAsSongtool
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/same_bytes_test.sh vst3 ${VESPERINE_HOST_TOOLS}/songtool
            ${CMAKE_SOURCE_DIR} $<TARGET_FILE:vst3_host> $<TARGET_FILE:Vesperine-vst3>
            ${VESPERINE_HOST_TOOLS}/without_programs)
  set_tests_properties(Windows.ClapSameBytesAsSongtool Windows.Vst3SameBytesAsSongtool PROPERTIES
    ENVIRONMENT "${WINE_ENVIRONMENT};PLUGIN_HOST_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    FIXTURES_REQUIRED WinePrefix TIMEOUT 900)
endif()
