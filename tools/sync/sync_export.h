// `songtool sync`: a song's events, or its levels per block, as CSV rows for visuals.
#pragma once

#include "player/song_image.h"

#include <cstdio>
#include <string>

namespace vesperine {

// One row per note-on, note-off, controller, program change, pitch bend and tempo change, in
// the order the song plays them: frame,seconds,bar,beat,channel,event,value1,value2.
// False when writing fails.
bool writeSyncEvents(const SongImage& image, std::FILE* out);

// One row per block of 128 frames of the full render: frame,seconds,bar,beat, then the RMS of
// each channel's left and right side (ch1_left..ch16_right) and of the master's.
bool writeSyncLevels(const SongImage& image, std::FILE* out);

// `sync FILE OUT.csv [--levels]`: writes the file (removed again when writing fails); returns
// the exit status after at most one line on stderr.
int writeSyncFile(const SongImage& image, const std::string& path, bool levels);

}  // namespace vesperine
