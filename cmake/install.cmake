# Install rules (cmake --install, and every package): the programs, their manual pages, the desktop
# entry and icon, the documentation, the default bank and the example song sources.

# Folders 0755 whatever the umask, as packages expect.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# On Windows (the zip): the two programs side by side, the default bank and the example sources,
# the plug-ins (a CLAP file and a VST3 bundle, for the user to copy where the DAW looks) and a
# short read-me in CR LF lines.
if(WIN32)
  install(TARGETS songtool RUNTIME DESTINATION .)
  if(VESPERINE_APP)
    install(TARGETS vesperine RUNTIME DESTINATION .)
  endif()
  # What songtool's help names: the bank to start a song source from, and sources to learn from.
  install(FILES tools/songsource/default_bank.yaml DESTINATION .)
  install(FILES data/vesperine.yaml docs/song-example.yaml DESTINATION examples)
  set(README_PLUGINS "")
  if(VESPERINE_PLUGIN)
    install(TARGETS Vesperine-clap LIBRARY DESTINATION .)
    install(TARGETS Vesperine-vst3 LIBRARY DESTINATION Vesperine.vst3/Contents/x86_64-win)
    file(READ packaging/readme-windows-plugins.txt README_PLUGINS)
    # configure_file writes the template's line ends as CR LF, not those of what it puts in.
    string(REPLACE "\n" "\r\n" README_PLUGINS "${README_PLUGINS}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/readme-windows-plugins.txt)
  endif()
  configure_file(packaging/readme-windows.txt.in ${CMAKE_BINARY_DIR}/install/README.txt @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/install/README.txt DESTINATION .)
  return()
endif()

install(TARGETS songtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VESPERINE_APP)
  install(TARGETS vesperine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The plug-ins where hosts look for them: a CLAP file, a VST3 bundle and an LV2 bundle. Their
# modules go in as targets, so that packages strip them.
if(VESPERINE_PLUGIN)
  set(plugin_files OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(TARGETS Vesperine-clap LIBRARY DESTINATION lib/clap PERMISSIONS ${plugin_files})
  # The bundle's folder for this machine, as the framework names it (x86_64-linux).
  get_target_property(vst3_module_dir Vesperine-vst3 LIBRARY_OUTPUT_DIRECTORY)
  string(REPLACE "/$<0:>" "" vst3_module_dir "${vst3_module_dir}")
  get_filename_component(vst3_arch ${vst3_module_dir} NAME)
  install(TARGETS Vesperine-vst3 LIBRARY DESTINATION lib/vst3/Vesperine.vst3/Contents/${vst3_arch}
    PERMISSIONS ${plugin_files})
  # The LV2 bundle's descriptions are written after the module is linked.
  install(TARGETS Vesperine-lv2 Vesperine-lv2-ui LIBRARY DESTINATION lib/lv2/Vesperine.lv2
    PERMISSIONS ${plugin_files})
  install(FILES ${PROJECT_BINARY_DIR}/bin/Vesperine.lv2/manifest.ttl
                ${PROJECT_BINARY_DIR}/bin/Vesperine.lv2/Vesperine_dsp.ttl
    DESTINATION lib/lv2/Vesperine.lv2)
endif()

# What songtool names in its usage and manual page: the bank it carries, as a source to start
# from, and song sources to learn the format from.
install(FILES tools/songsource/default_bank.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/vesperine)
install(FILES data/vesperine.yaml docs/song-example.yaml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vesperine/examples)
install(FILES README.md docs/song-format.md packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog, compressed as Debian wants them: gzip -9, no name or time stamp.
set(VESPERINE_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(VESPERINE_MAINTAINER "Vesperine developers <vesperine@example.org>" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"")
# The release date: the time of configuring, or SOURCE_DATE_EPOCH for a reproducible package.
string(TIMESTAMP VESPERINE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(generated_files)
function(vesperine_gzip template output)
  configure_file(${template} ${CMAKE_BINARY_DIR}/install/${output} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/install/${output}.gz
    COMMAND gzip -9nkf ${output}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/install
    DEPENDS ${CMAKE_BINARY_DIR}/install/${output}
    VERBATIM)
  set(generated_files ${generated_files} ${CMAKE_BINARY_DIR}/install/${output}.gz PARENT_SCOPE)
endfunction()

vesperine_gzip(docs/man/songtool.1.in songtool.1)
install(FILES ${CMAKE_BINARY_DIR}/install/songtool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
vesperine_gzip(packaging/changelog.in changelog)
install(FILES ${CMAKE_BINARY_DIR}/install/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(VESPERINE_APP)
  vesperine_gzip(docs/man/vesperine.1.in vesperine.1)
  install(FILES ${CMAKE_BINARY_DIR}/install/vesperine.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The program in the desktop's application menu, with its icon in the hicolor theme: the
  # drawing itself, and PNG sizes rendered from it for desktops that want pixels.
  install(FILES packaging/vesperine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES packaging/vesperine.svg DESTINATION ${icons}/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    foreach(size 48 128)
      set(png ${CMAKE_BINARY_DIR}/install/icons/${size}/vesperine.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/install/icons/${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/packaging/vesperine.svg
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/vesperine.svg
        VERBATIM)
      list(APPEND generated_files ${png})
      install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
    endforeach()
  else()
    # Only packages need the pixel sizes; scripts/package.sh installs the tool.
    message(STATUS "rsvg-convert not found (librsvg2-bin): the icon is installed as SVG only")
  endif()
endif()

add_custom_target(install_files ALL DEPENDS ${generated_files})
