# Packages made by CPack from the install rules: `cpack -G DEB` in a Linux build (see
# scripts/package.sh), `cpack -G ZIP` in the Windows cross build (see scripts/build-windows.sh).
# The version is the project's.
set(CPACK_PACKAGE_NAME vesperine)
set(CPACK_PACKAGE_VENDOR "The Vesperine developers")
set(CPACK_PACKAGE_CONTACT "${VESPERINE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "executable music: the song Vesperine and its own synthesizer")
# Lines of at most 80 characters: CPack copies them into the control file as they stand.
set(CPACK_PACKAGE_DESCRIPTION [[
Vesperine is a self-contained piece of executable music: one program that
carries one song, Vesperine by Dorvalin, and turns it into sound with its own
software synthesizer (64 voices on 16 channels, channel and global
effects, a formant speech generator). Its small window plays the song or
renders it to a WAV file.

songtool renders, plays and inspects song images, compiles song sources (YAML
with a note notation) and imports and exports Standard MIDI Files. The
synthesizer is also a CLAP, VST3 and LV2 instrument plug-in for DAWs.]])
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # vesperine-VERSION-win64.zip: one folder of that name holding the programs and the read-me.
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

# The programs know their data folder by the configured prefix, so the package keeps it.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packages install under ${CMAKE_INSTALL_PREFIX}; a Debian package wants -DCMAKE_INSTALL_PREFIX=/usr")
endif()

set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link against, computed by dpkg-shlibdeps from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
