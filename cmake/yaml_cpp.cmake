# yaml-cpp for the builds that have no system copy of it: the WebAssembly song compiler and the
# Windows cross build. The native build links Debian's libyaml-cpp-dev (0.7.0+dfsg); these build
# the same version from Debian's own source package, so that the same sources compile the same
# song images everywhere. Included by the builds that need it, never by the native one.
#
# The upstream tarball is downloaded from Debian's archive and checked against the SHA-256 pinned
# here (the one Debian's yaml-cpp_0.7.0+dfsg-8.dsc lists) before anything of it is unpacked: a
# file with any other digest stops the configure step. VESPERINE_YAML_CPP_ARCHIVE names a copy
# already at hand (checked the same way), for a machine without the network.
#
# Debian's patches (yaml-cpp_0.7.0+dfsg-8.debian.tar.xz) are left out: they concern the shared
# library (symbol visibility and exports), the CMake and pkg-config files that it installs and
# the tests, and none of them changes the code of a static library.
#
# The library is built from its source files by this file, with the compiler and the float flags
# of the build; warnings of code that is not ours are not shown (they would stop a -Werror build).
set(YAML_CPP_VERSION 0.7.0+dfsg)
set(YAML_CPP_TARBALL yaml-cpp_${YAML_CPP_VERSION}.orig.tar.xz)
set(YAML_CPP_URL http://deb.debian.org/debian/pool/main/y/yaml-cpp/${YAML_CPP_TARBALL})
set(YAML_CPP_SHA256 dc63708605404e0b963e0ca3a9619d1c8270eda2839603e6fa0384e5e51e5312)
set(VESPERINE_YAML_CPP_ARCHIVE "" CACHE FILEPATH "A copy of ${YAML_CPP_TARBALL} (else it is downloaded)")

set(YAML_CPP_DIR ${CMAKE_BINARY_DIR}/yaml-cpp)
set(YAML_CPP_SOURCE ${YAML_CPP_DIR}/yaml-cpp-yaml-cpp-0.7.0)
# The digest of the archive that was unpacked, written last: a folder without it is unpacked again.
set(YAML_CPP_STAMP ${YAML_CPP_DIR}/unpacked.sha256)
set(yaml_cpp_unpacked "")
if(EXISTS ${YAML_CPP_STAMP})
  file(READ ${YAML_CPP_STAMP} yaml_cpp_unpacked)
endif()

if(NOT yaml_cpp_unpacked STREQUAL YAML_CPP_SHA256)
  file(REMOVE_RECURSE ${YAML_CPP_DIR})
  file(MAKE_DIRECTORY ${YAML_CPP_DIR})
  if(VESPERINE_YAML_CPP_ARCHIVE)
    set(yaml_cpp_archive ${VESPERINE_YAML_CPP_ARCHIVE})
  else()
    set(yaml_cpp_archive ${YAML_CPP_DIR}/${YAML_CPP_TARBALL})
    message(STATUS "Downloading ${YAML_CPP_URL}")
    file(DOWNLOAD ${YAML_CPP_URL} ${yaml_cpp_archive} STATUS yaml_cpp_status TIMEOUT 120)
    list(GET yaml_cpp_status 0 yaml_cpp_code)
    if(NOT yaml_cpp_code EQUAL 0)
      list(GET yaml_cpp_status 1 yaml_cpp_why)
      file(REMOVE ${yaml_cpp_archive})
      message(FATAL_ERROR "yaml-cpp: downloading ${YAML_CPP_URL} failed: ${yaml_cpp_why}. "
                          "VESPERINE_YAML_CPP_ARCHIVE can name a copy of ${YAML_CPP_TARBALL}.")
    endif()
  endif()
  if(NOT EXISTS ${yaml_cpp_archive})
    message(FATAL_ERROR "yaml-cpp: ${yaml_cpp_archive} does not exist")
  endif()
  file(SHA256 ${yaml_cpp_archive} yaml_cpp_digest)
  if(NOT yaml_cpp_digest STREQUAL YAML_CPP_SHA256)
    if(NOT VESPERINE_YAML_CPP_ARCHIVE)
      file(REMOVE ${yaml_cpp_archive})
    endif()
    message(FATAL_ERROR "yaml-cpp: ${yaml_cpp_archive} is not Debian's ${YAML_CPP_TARBALL}: its "
                        "SHA-256 is ${yaml_cpp_digest}, not ${YAML_CPP_SHA256}. It was not unpacked "
                        "and is not used.")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${yaml_cpp_archive} DESTINATION ${YAML_CPP_DIR})
  if(NOT EXISTS ${YAML_CPP_SOURCE}/include/yaml-cpp/yaml.h)
    message(FATAL_ERROR "yaml-cpp: ${YAML_CPP_TARBALL} did not unpack into ${YAML_CPP_SOURCE}")
  endif()
  file(WRITE ${YAML_CPP_STAMP} ${YAML_CPP_SHA256})
endif()

# The library's own sources (not its contrib folder, which nothing here uses), as upstream lists them.
file(GLOB YAML_CPP_SOURCES ${YAML_CPP_SOURCE}/src/*.cpp)
add_library(yaml-cpp STATIC ${YAML_CPP_SOURCES})
target_include_directories(yaml-cpp SYSTEM PUBLIC ${YAML_CPP_SOURCE}/include)
target_include_directories(yaml-cpp PRIVATE ${YAML_CPP_SOURCE}/src)
target_compile_options(yaml-cpp PRIVATE -w)
