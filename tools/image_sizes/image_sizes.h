// `songtool info --sizes`: the bytes of each section of a song image, and its packed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

struct ImageSection {
    std::string name;  // "header", "timing", "channel 1".."channel 16", "globals", "patches", "speech", "trailing"
    uint64_t bytes = 0;
    // For a channel: its list sizes with their counts (notes, programs, bends, controllers).
    uint64_t notes = 0, programs = 0, bends = 0, controllers = 0;
    bool isChannel = false;
};

struct ImageSizes {
    uint64_t total = 0;
    std::vector<ImageSection> sections;  // in file order; their bytes add up to `total`
    // The image packed by xz at its highest level (-9e), or -1 when this build has no xz.
    int64_t packed = -1;
};

// Sizes of an image that parseSong has accepted.
ImageSizes measureImage(const uint8_t* data, size_t size);

// The image after xz -9e without a check field, or -1 when this build has no xz or it fails.
int64_t packedSize(const uint8_t* data, size_t size);

// For people (an aligned table) and for scripts (one JSON object).
std::string sizesText(const ImageSizes& sizes);
std::string sizesJson(const ImageSizes& sizes, const std::string& file);

// `info --sizes [--json]`: prints the sizes on stdout; returns the exit status.
int printImageSizes(const uint8_t* data, size_t size, const std::string& file, bool json);

}  // namespace vesperine
