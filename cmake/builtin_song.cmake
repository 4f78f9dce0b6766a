# The built-in song, compiled during the build from its source in data/ by MAKE_BUILTIN_SONG
# (a target of this build, or the native tool of VESPERINE_HOST_TOOLS): the library
# vesperine_data. Included by the top-level CMakeLists.txt and by cmake/web.cmake.
set(BUILTIN_SONG_SOURCE ${CMAKE_SOURCE_DIR}/data/vesperine.yaml)
set(BUILTIN_SONG_CPP ${CMAKE_BINARY_DIR}/generated/builtin_song.cpp)
add_custom_command(
  OUTPUT ${BUILTIN_SONG_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${MAKE_BUILTIN_SONG} ${BUILTIN_SONG_SOURCE} ${BUILTIN_SONG_CPP}
  DEPENDS ${MAKE_BUILTIN_SONG} ${BUILTIN_SONG_SOURCE}
  COMMENT "Compiling the built-in song from data/vesperine.yaml")
add_library(vesperine_data STATIC ${BUILTIN_SONG_CPP})
