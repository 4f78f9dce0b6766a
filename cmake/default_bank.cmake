# The default General MIDI bank, a song source of patches that MIDI files are imported onto,
# embedded into the song compiler as text: ${DEFAULT_BANK_CPP}, made from
# tools/songsource/default_bank.yaml during the build. Included by the builds that compile songs.
set(DEFAULT_BANK_SOURCE ${CMAKE_SOURCE_DIR}/tools/songsource/default_bank.yaml)
set(DEFAULT_BANK_CPP ${CMAKE_BINARY_DIR}/generated/default_bank.cpp)
add_custom_command(
  OUTPUT ${DEFAULT_BANK_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${DEFAULT_BANK_SOURCE} -DOUTPUT=${DEFAULT_BANK_CPP}
          -DSYMBOL=vesperine::songsource::kDefaultBankText -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${DEFAULT_BANK_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the default instrument bank")
