# The web page's WebAssembly build (Emscripten): the synthesizer, the song player, the built-in
# song and the page's entry (web/wasm_api.cpp), as one standalone module that the page's own
# script instantiates (no Emscripten glue: a worklet cannot fetch). Included by the top-level
# CMakeLists.txt in place of everything that has threads, files or a device.
#
# WebAssembly rounds to nearest (ties to even) only and keeps subnormals: the synthesizer's
# floating-point mode is nothing to set (synth/fp_mode.h). Two modules: vesperine.wasm runs the
# voice lanes in WebAssembly's 128-bit SIMD, vesperine-scalar.wasm is the same code in scalar
# operations for engines without it. Both give the bytes of the native render.
if(NOT VESPERINE_HOST_TOOLS)
  message(FATAL_ERROR "The built-in song is compiled from YAML by a native tool: set "
                      "VESPERINE_HOST_TOOLS to a native build folder with make_builtin_song")
endif()
set(MAKE_BUILTIN_SONG ${VESPERINE_HOST_TOOLS}/make_builtin_song)
include(cmake/builtin_song.cmake)

# The libraries above are the SIMD ones; the scalar ones are built from the same files.
add_library(vesperine_synth_scalar STATIC ${SYNTH_SOURCES})
add_library(vesperine_player_scalar STATIC ${PLAYER_SOURCES})
target_link_libraries(vesperine_player_scalar PUBLIC vesperine_synth_scalar)

# A module with no entry point and no imports but the memory's growth; its functions are the
# ones web/wasm_api.cpp exports.
set(WEB_LINK_OPTIONS --no-entry -sSTANDALONE_WASM -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    -sERROR_ON_UNDEFINED_SYMBOLS=1)
add_executable(vesperine_wasm web/wasm_api.cpp)
target_link_libraries(vesperine_wasm PRIVATE vesperine_player vesperine_data)
add_executable(vesperine_wasm_scalar web/wasm_api.cpp)
target_link_libraries(vesperine_wasm_scalar PRIVATE vesperine_player_scalar vesperine_data)
set_target_properties(vesperine_wasm PROPERTIES OUTPUT_NAME vesperine SUFFIX .wasm)
set_target_properties(vesperine_wasm_scalar PROPERTIES OUTPUT_NAME vesperine-scalar SUFFIX .wasm)
foreach(target vesperine_wasm vesperine_wasm_scalar)
  target_link_options(${target} PRIVATE ${WEB_LINK_OPTIONS})
endforeach()

# The song compiler, a module of its own that the page loads when it opens a song source or a
# MIDI file: the compiler's sources, the default bank and yaml-cpp, built from Debian's source.
# The compiler reports its errors as C++ exceptions, which WebAssembly's own exception handling
# carries (the player's modules have none and need none).
include(cmake/yaml_cpp.cmake)
include(cmake/default_bank.cmake)
file(GLOB WEB_SONGSOURCE_SOURCES CONFIGURE_DEPENDS tools/songsource/*.cpp tools/songwrite/*.cpp)
list(FILTER WEB_SONGSOURCE_SOURCES EXCLUDE REGEX "_(posix|win32)\\.cpp$")
# A page has no files: a source's `midi:` is refused with a message that says so.
list(APPEND WEB_SONGSOURCE_SOURCES web/file_bytes_web.cpp)
add_library(vesperine_songsource_web STATIC ${WEB_SONGSOURCE_SOURCES} ${DEFAULT_BANK_CPP})
target_link_libraries(vesperine_songsource_web PUBLIC vesperine_player_scalar yaml-cpp)
add_executable(vesperine_compiler_wasm web/compiler_api.cpp)
target_link_libraries(vesperine_compiler_wasm PRIVATE vesperine_songsource_web)
set_target_properties(vesperine_compiler_wasm PROPERTIES OUTPUT_NAME vesperine-compiler SUFFIX .wasm)
target_link_options(vesperine_compiler_wasm PRIVATE ${WEB_LINK_OPTIONS} -fwasm-exceptions)
# Size first: it compiles one file at a time, in a fraction of a second either way.
foreach(target yaml-cpp vesperine_songsource_web vesperine_compiler_wasm)
  target_compile_options(${target} PRIVATE -fwasm-exceptions -Os)
endforeach()
target_link_options(vesperine_compiler_wasm PRIVATE -Os)

# Emscripten 3.1.6's C++ library has no std::bit_cast: every file sees a stand-in first.
foreach(target vesperine_synth vesperine_player vesperine_wasm vesperine_synth_scalar
               vesperine_player_scalar vesperine_wasm_scalar vesperine_songsource_web
               vesperine_compiler_wasm)
  target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/web/std_compat.h)
endforeach()
foreach(target vesperine_synth vesperine_player vesperine_wasm)
  target_compile_options(${target} PRIVATE -msimd128)
endforeach()

# The page as a static site: dist/ holds every file it serves (scripts/web.sh copies it to
# web/dist/ and serves it).
set(WEB_PAGE_FILES index.html main.mjs engine.mjs worklet.mjs render_worker.mjs compiler.mjs
                   compile_worker.mjs)
list(TRANSFORM WEB_PAGE_FILES PREPEND ${CMAKE_SOURCE_DIR}/web/)
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE_FILES} $<TARGET_FILE:vesperine_wasm>
          $<TARGET_FILE:vesperine_wasm_scalar> $<TARGET_FILE:vesperine_compiler_wasm> ${CMAKE_BINARY_DIR}/dist
  DEPENDS vesperine_wasm vesperine_wasm_scalar vesperine_compiler_wasm ${WEB_PAGE_FILES}
  COMMENT "Gathering the page into dist/")

# The modules render the native build's bytes (Node; the native songtool of VESPERINE_HOST_TOOLS
# makes the MIDI song and its reference render).
if(VESPERINE_TESTS)
  enable_testing()
  find_program(VESPERINE_NODE NAMES node nodejs REQUIRED)
  add_test(NAME Web.RendersAsNative
    COMMAND ${VESPERINE_NODE} ${CMAKE_SOURCE_DIR}/tests/web/wasm_render_test.mjs
            ${VESPERINE_HOST_TOOLS}/songtool ${CMAKE_SOURCE_DIR}/tests/player/render_digests.txt
            $<TARGET_FILE:vesperine_wasm> $<TARGET_FILE:vesperine_wasm_scalar>)
  set_tests_properties(Web.RendersAsNative PROPERTIES TIMEOUT 600)
  # The page's compiler gives songtool's images and messages.
  add_test(NAME Web.CompilesAsNative
    COMMAND ${VESPERINE_NODE} ${CMAKE_SOURCE_DIR}/tests/web/wasm_compile_test.mjs
            ${VESPERINE_HOST_TOOLS}/songtool ${CMAKE_SOURCE_DIR} $<TARGET_FILE:vesperine_compiler_wasm>)
  # The page in Debian's Chromium, headless: Render WAV of the built-in song, a MIDI file and a
  # song source; playing, the picture, a broken file and a broken source.
  add_test(NAME Web.PageInBrowser
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/browser_test.sh ${CMAKE_BINARY_DIR}/dist
            ${CMAKE_SOURCE_DIR}/tests/player/render_digests.txt ${CMAKE_BINARY_DIR}/browser-test
            ${VESPERINE_HOST_TOOLS}/songtool)
  set_tests_properties(Web.PageInBrowser PROPERTIES TIMEOUT 900)
endif()
