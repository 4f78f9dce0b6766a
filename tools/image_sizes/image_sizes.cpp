// `songtool info --sizes`: the bytes of each section of a song image, and its packed size.
#include "tools/image_sizes/image_sizes.h"

#include "player/song_image.h"
#include "synth/little_endian.h"

#ifdef VESPERINE_LZMA
#include <lzma.h>
#endif

#include <cstdio>
#include <memory>

namespace vesperine {

namespace {

// The image as parseSong walks it; it has accepted the image, so every count lies inside.
class Walk {
public:
    // Keeps only the pointer, so the image must outlive the walk.
    Walk(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Reads a little-endian count and moves past it. Beyond the end it yields 0 but still
    // advances, so the position can exceed the size.
    uint32_t u32() {
        const uint32_t v = pos_ + 4 <= size_ ? readU32Le(data_ + pos_) : 0;
        pos_ += 4;
        return v;
    }
    void skip(uint64_t bytes) { pos_ += bytes; }
    uint64_t pos() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t pos_ = 0;
};

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

// Walks the image once from front to back. A section's size is the distance the position moved,
// its count or size field included, so the sections join without gaps and add up to the total.
ImageSizes measureImage(const uint8_t* data, size_t size) {
    ImageSizes sizes;
    sizes.total = size;
    Walk w(data, size);
    auto section = [&](const std::string& name, uint64_t start) {
        sizes.sections.push_back({name, w.pos() - start});
        // Points into the vector and holds only until the next section is added, which may move
        // the elements.
        return &sizes.sections.back();
    };
    w.skip(8);
    const uint32_t timingCount = w.u32();
    section("header", 0);
    uint64_t start = w.pos();
    // The 64-bit factor keeps a large 32-bit count from overflowing, here and in the products
    // below.
    w.skip(10ull * timingCount);
    section("timing", start);
    for (int c = 0; c < 16; ++c) {
        start = w.pos();
        const uint32_t notes = w.u32();
        uint64_t programs = 0, bends = 0, controllers = 0;
        // A channel without notes consists of its count field alone, 4 bytes; no other lists
        // follow it.
        if (notes != 0) {
            w.skip(5ull * notes);
            uint64_t at = w.pos();
            // The count is read before the skip is made, so the span from `at` includes the count
            // field: 3 program changes take 4 + 12 = 16 bytes.
            w.skip(4ull * w.u32());
            programs = w.pos() - at;
            at = w.pos();
            w.skip(5ull * w.u32());
            bends = w.pos() - at;
            at = w.pos();
            // Seven lists, each with its own count, so a channel with notes spends at least 28
            // bytes here even without controllers.
            for (int k = 0; k < 7; ++k) w.skip(4ull * w.u32());
            controllers = w.pos() - at;
        }
        ImageSection* s = section("channel " + std::to_string(c + 1), start);
        s->isChannel = true;
        // What remains is the note count and 5 bytes for each note: 2 notes give 14. This is a
        // size in bytes, not a number of notes.
        s->notes = s->bytes - programs - bends - controllers;
        s->programs = programs;
        s->bends = bends;
        s->controllers = controllers;
    }
    for (const char* name : {"globals", "patches"}) {
        start = w.pos();
        // Both blocks start with their own size, which does not count the 4 bytes of the size
        // field.
        w.skip(w.u32());
        section(name, start);
    }
    // A speech block declared larger than the largest allowed is read as none: its size field
    // alone, and the bytes after it are trailing.
    start = w.pos();
    const uint32_t speech = w.u32();
    w.skip(speech <= kMaxSpeechSize ? speech : 0);
    section("speech", start);
    if (w.pos() < size) sizes.sections.push_back({"trailing", size - w.pos()});
    sizes.packed = packedSize(data, size);
    return sizes;
}

// Compresses the whole image in memory just to learn the length; the packed bytes are dropped. The
// result is -1 when the encoder fails or the tool is built without liblzma, and callers take a
// negative value as not available.
int64_t packedSize(const uint8_t* data, size_t size) {
#ifdef VESPERINE_LZMA
    // The worst case for this input size, so data that does not compress still fits.
    const size_t bound = lzma_stream_buffer_bound(size);
    auto out = std::make_unique<uint8_t[]>(bound);
    size_t written = 0;
    // `written` is the encoder's position in the output: it must start at 0 and ends as the packed
    // length. No integrity check is stored, which would add to the size.
    if (lzma_easy_buffer_encode(9 | LZMA_PRESET_EXTREME, LZMA_CHECK_NONE, nullptr, data, size,
                                out.get(), &written, bound) != LZMA_OK)
        return -1;
    return static_cast<int64_t>(written);
#else
    (void)data;
    (void)size;
    return -1;
#endif
}

std::string sizesText(const ImageSizes& sizes) {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %9s  %s\n", "section", "bytes", "(notes programs bends controllers)");
    out += line;
    for (const ImageSection& s : sizes.sections) {
        // A channel of 4 bytes is only its zero note count, so the breakdown is left out.
        if (s.isChannel && s.bytes > 4)
            std::snprintf(line, sizeof line, "%-12s %9llu  (%llu %llu %llu %llu)\n", s.name.c_str(),
                          static_cast<unsigned long long>(s.bytes), static_cast<unsigned long long>(s.notes),
                          static_cast<unsigned long long>(s.programs), static_cast<unsigned long long>(s.bends),
                          static_cast<unsigned long long>(s.controllers));
        else
            std::snprintf(line, sizeof line, "%-12s %9llu\n", s.name.c_str(), static_cast<unsigned long long>(s.bytes));
        out += line;
    }
    std::snprintf(line, sizeof line, "%-12s %9llu\n", "total", static_cast<unsigned long long>(sizes.total));
    out += line;
    // The share of the total is guarded against an empty image, which would divide by zero.
    if (sizes.packed >= 0)
        std::snprintf(line, sizeof line, "%-12s %9lld  (xz -9e, %.1f%%)\n", "packed", static_cast<long long>(sizes.packed),
                      sizes.total ? 100.0 * double(sizes.packed) / double(sizes.total) : 0.0);
    else
        std::snprintf(line, sizeof line, "packed: not available (this songtool is built without xz)\n");
    return out + line;
}

// Builds the object by hand, so names go through jsonString. Unlike the text form, it gives the
// four channel figures for silent channels too, as zeros, and shows a missing packed size as null.
std::string sizesJson(const ImageSizes& sizes, const std::string& file) {
    std::string out = "{\"file\": " + jsonString(file) + ", \"bytes\": " + std::to_string(sizes.total) + ", \"sections\": [";
    for (size_t i = 0; i < sizes.sections.size(); ++i) {
        const ImageSection& s = sizes.sections[i];
        out += (i ? ", " : "") + std::string("{\"name\": ") + jsonString(s.name) + ", \"bytes\": " + std::to_string(s.bytes);
        if (s.isChannel)
            out += ", \"notes\": " + std::to_string(s.notes) + ", \"programs\": " + std::to_string(s.programs) +
                   ", \"bends\": " + std::to_string(s.bends) + ", \"controllers\": " + std::to_string(s.controllers);
        out += "}";
    }
    out += "], \"packed\": ";
    out += sizes.packed >= 0 ? "{\"method\": \"xz -9e\", \"bytes\": " + std::to_string(sizes.packed) + "}" : "null";
    return out + "}\n";
}

int printImageSizes(const uint8_t* data, size_t size, const std::string& file, bool json) {
    const ImageSizes measured = measureImage(data, size);
    const std::string text = json ? sizesJson(measured, file) : sizesText(measured);
    std::fputs(text.c_str(), stdout);
    // Output is buffered, so a failed write may only show when it is flushed; the result, 0 or 1,
    // reports that.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vesperine
