# The instrument as a plug-in (CLAP, VST3 and LV2) through the DISTRHO Plugin Framework, which
# Debian ships as sources (dpf-source) to be built with the plug-in.

# A module loaded into a host needs position-independent code; the programs' libraries stay as
# they are, so the plug-in has its own copies of those it links, with hidden symbols.
function(vesperine_pic_library lib)
  get_target_property(sources ${lib} SOURCES)
  add_library(${lib}_pic STATIC ${sources})
  set_target_properties(${lib}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  get_target_property(definitions ${lib} COMPILE_DEFINITIONS)
  if(definitions)
    target_compile_definitions(${lib}_pic PUBLIC ${definitions})
  endif()
  get_target_property(links ${lib} LINK_LIBRARIES)
  if(links)
    foreach(link ${links})
      if(TARGET ${link}_pic)
        target_link_libraries(${lib}_pic PUBLIC ${link}_pic)
      else()
        target_link_libraries(${lib}_pic PUBLIC ${link})
      endif()
    endforeach()
  endif()
endfunction()
set(plugin_pic_libraries)
foreach(lib vesperine_synth vesperine_player vesperine_data vesperine_songwrite vesperine_songfiles
            vesperine_songsource vesperine_file_watch)
  vesperine_pic_library(${lib})
  list(APPEND plugin_pic_libraries ${lib}_pic)
endforeach()

# The framework is built from a copy in the build folder, with our patches applied:
# dpf-clap-state-streams.patch mends the CLAP state's streams, which may read or write fewer
# bytes than asked (CLAP allows it; the framework lost or repeated bytes then);
# dpf-vst3-event-order.patch keeps a VST3 host buffer's MIDI messages in frame order (a
# controller whose frame lay between two others landed right after the buffer's first message);
# dpf-midi-segments.patch runs the plug-in over part of a CLAP process call or an LV2 cycle when
# it brings more MIDI events than one run takes (512; the rest were dropped), and delivers the
# events of a call without frames (they were lost).
set(DPF_ROOT_DIR ${PROJECT_BINARY_DIR}/dpf)
set(dpf_patches ${CMAKE_SOURCE_DIR}/cmake/dpf-clap-state-streams.patch
                ${CMAKE_SOURCE_DIR}/cmake/dpf-vst3-event-order.patch
                ${CMAKE_SOURCE_DIR}/cmake/dpf-midi-segments.patch)
set(dpf_stamp_text "${VESPERINE_DPF_DIR}")
foreach(patch ${dpf_patches})
  file(MD5 ${patch} patch_sum)
  string(APPEND dpf_stamp_text " ${patch_sum}")
endforeach()
set(dpf_stamp ${DPF_ROOT_DIR}/.vesperine-patches)
if(EXISTS ${dpf_stamp})
  file(READ ${dpf_stamp} dpf_stamp_found)
endif()
if(NOT dpf_stamp_found STREQUAL dpf_stamp_text)
  file(REMOVE_RECURSE ${DPF_ROOT_DIR})
  foreach(part cmake distrho dgl utils)
    file(COPY ${VESPERINE_DPF_DIR}/${part} DESTINATION ${DPF_ROOT_DIR})
  endforeach()
  find_program(PATCH_PROGRAM patch REQUIRED)
  foreach(patch ${dpf_patches})
    execute_process(COMMAND ${PATCH_PROGRAM} -p1 --forward --quiet -i ${patch}
      WORKING_DIRECTORY ${DPF_ROOT_DIR} RESULT_VARIABLE patched)
    if(NOT patched EQUAL 0)
      message(FATAL_ERROR "${patch} does not apply to the framework in ${VESPERINE_DPF_DIR}")
    endif()
  endforeach()
  file(WRITE ${dpf_stamp} "${dpf_stamp_text}")
endif()

# The framework's CMake support builds the LV2 and VST3 forms (into bin/ of the build folder);
# its LV2 step runs a generator of the bundle's description files, written in C. Windows gets
# the VST3 and CLAP forms: its LV2 hosts are few, and the generator would have to run under Wine.
enable_language(C)
list(APPEND CMAKE_MODULE_PATH ${DPF_ROOT_DIR}/cmake)
include(DPF-plugin)

# Targets Vesperine (common), Vesperine-dsp, Vesperine-ui, Vesperine-vst3 and (not on Windows)
# Vesperine-lv2. The window is drawn with NanoVG on OpenGL, which Mesa gives under a virtual X
# server too.
if(WIN32)
  set(plugin_formats vst3)
else()
  set(plugin_formats lv2 vst3)
endif()
dpf_add_plugin(Vesperine TARGETS ${plugin_formats} UI_TYPE opengl
  FILES_DSP plugin/vesperine_plugin.cpp plugin/instrument.cpp plugin/source_sound.cpp
            plugin/source_follower.cpp
  FILES_UI plugin/vesperine_ui.cpp)
target_include_directories(Vesperine-ui SYSTEM PRIVATE ${DPF_ROOT_DIR}/dgl)
target_include_directories(Vesperine PUBLIC ${CMAKE_SOURCE_DIR}/plugin)
target_include_directories(Vesperine SYSTEM PUBLIC ${DPF_ROOT_DIR}/distrho)
target_compile_definitions(Vesperine PUBLIC
  VESPERINE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} VESPERINE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  VESPERINE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(Vesperine-dsp PUBLIC vesperine_songsource_pic vesperine_data_pic vesperine_file_watch_pic)

# The framework's CMake support knows no CLAP: the same entry file, compiled for CLAP, makes
# bin/Vesperine.clap, which exports clap_entry alone.
dpf__add_module(Vesperine-clap)
dpf__add_plugin_main(Vesperine-clap clap)
dpf__add_ui_main(Vesperine-clap clap dgl-opengl)
dpf__set_module_export_list(Vesperine-clap clap)
target_link_libraries(Vesperine-clap PRIVATE Vesperine-dsp Vesperine-ui)
set_target_properties(Vesperine-clap PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin OUTPUT_NAME Vesperine PREFIX "" SUFFIX .clap)

# The framework's own files are not held to this project's warnings.
foreach(target Vesperine-lv2 Vesperine-vst3 Vesperine-clap lv2_ttl_generator dgl-opengl)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

# The size-first build (the Windows zip's) is for the programs that are handed out; a plug-in
# plays in a DAW beside others, so its code is compiled for speed there too: -O3, without
# link-time optimisation, which would compile it again at -Os (under Wine, playing the built-in
# song in buffers of 256 frames, the -Os plug-in took 1.5x the CPU time of this one).
if(VESPERINE_SMALL)
  foreach(target ${plugin_pic_libraries} Vesperine Vesperine-dsp Vesperine-vst3 Vesperine-clap)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    target_compile_options(${target} PRIVATE -O3)
  endforeach()
endif()

if(WIN32)
  return()
endif()

# A folder holding the LV2 bundle alone, for LV2_PATH: bin/ holds the other forms too.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/lv2)
file(CREATE_LINK ${PROJECT_BINARY_DIR}/bin/Vesperine.lv2 ${PROJECT_BINARY_DIR}/lv2/Vesperine.lv2 SYMBOLIC)

# The plug-in through real hosts: each renders a song's events and must give the bytes of
# `songtool render`.
if(VESPERINE_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_library(vesperine_host_driver STATIC tests/plugin/host_driver.cpp)
  target_link_libraries(vesperine_host_driver PUBLIC vesperine_player)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
  add_executable(lv2_host tests/plugin/lv2_host.cpp)
  target_link_libraries(lv2_host PRIVATE vesperine_host_driver PkgConfig::LILV)
  add_dependencies(lv2_host Vesperine-lv2)

  add_test(NAME Plugin.Lv2SameBytesAsSongtool
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/same_bytes_test.sh lv2
            $<TARGET_FILE:songtool> ${CMAKE_SOURCE_DIR} $<TARGET_FILE:lv2_host> urn:vesperine:instrument)
  set_tests_properties(Plugin.Lv2SameBytesAsSongtool PROPERTIES TIMEOUT 600
    ENVIRONMENT "LV2_PATH=${PROJECT_BINARY_DIR}/lv2;ASAN_OPTIONS=detect_leaks=1")

  # CLAP's interface is C headers alone; the framework ships them.
  add_executable(clap_host tests/plugin/clap_host.cpp)
  target_include_directories(clap_host SYSTEM PRIVATE ${DPF_ROOT_DIR}/distrho/src)
  target_link_libraries(clap_host PRIVATE vesperine_host_driver dl)
  add_dependencies(clap_host Vesperine-clap)
  add_test(NAME Plugin.ClapSameBytesAsSongtool
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/same_bytes_test.sh clap
            $<TARGET_FILE:songtool> ${CMAKE_SOURCE_DIR} $<TARGET_FILE:clap_host>
            $<TARGET_FILE:Vesperine-clap>)
  set_tests_properties(Plugin.ClapSameBytesAsSongtool PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  # VST3's interfaces as C headers: the framework ships them too. VST3 has no event for a
  # program change, so its song has none and every channel plays program 0.
  add_executable(vst3_host tests/plugin/vst3_host.cpp)
  target_include_directories(vst3_host SYSTEM PRIVATE ${DPF_ROOT_DIR}/distrho/src)
  target_link_libraries(vst3_host PRIVATE vesperine_host_driver dl)
  add_dependencies(vst3_host Vesperine-vst3)
  add_executable(without_programs tests/plugin/without_programs.cpp)
  target_link_libraries(without_programs PRIVATE vesperine_songwrite)
  add_test(NAME Plugin.Vst3SameBytesAsSongtool
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/same_bytes_test.sh vst3
            $<TARGET_FILE:songtool> ${CMAKE_SOURCE_DIR} $<TARGET_FILE:vst3_host>
            $<TARGET_FILE:Vesperine-vst3> $<TARGET_FILE:without_programs>)
  set_tests_properties(Plugin.Vst3SameBytesAsSongtool PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  # More events in a host buffer than one run of the plug-in takes, and calls without frames
  # (VST3 keeps the framework's limit of 512 events a buffer).
  add_test(NAME Plugin.ClapTakesEveryEvent
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/event_limits_test.sh clap $<TARGET_FILE:songtool>
            ${CMAKE_SOURCE_DIR} $<TARGET_FILE:clap_host> $<TARGET_FILE:Vesperine-clap>)
  set_tests_properties(Plugin.ClapTakesEveryEvent PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  add_test(NAME Plugin.Lv2TakesEveryEvent
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/event_limits_test.sh lv2 $<TARGET_FILE:songtool>
            ${CMAKE_SOURCE_DIR} $<TARGET_FILE:lv2_host> urn:vesperine:instrument)
  set_tests_properties(Plugin.Lv2TakesEveryEvent PROPERTIES TIMEOUT 300
    ENVIRONMENT "LV2_PATH=${PROJECT_BINARY_DIR}/lv2;ASAN_OPTIONS=detect_leaks=1")
  # The window through the CLAP host under a virtual X server, against a reference picture.
  # OpenGL's and X's libraries keep memory to the end, which is not the plug-in's to free.
  add_test(NAME Plugin.WindowLooksAsItsReference
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/window_test.sh $<TARGET_FILE:songtool>
            $<TARGET_FILE:clap_host> $<TARGET_FILE:Vesperine-clap> ${CMAKE_SOURCE_DIR}/tests/plugin/window.png)
  set_tests_properties(Plugin.WindowLooksAsItsReference PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  add_test(NAME Plugin.ClapStateHoldsTheSource
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/plugin/clap_state_test.sh $<TARGET_FILE:songtool>
            ${CMAKE_SOURCE_DIR} $<TARGET_FILE:clap_host> $<TARGET_FILE:Vesperine-clap>)
  set_tests_properties(Plugin.ClapStateHoldsTheSource PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
