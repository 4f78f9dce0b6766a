// Parser of song images: records where every list and block lies, after checking it is inside.
#include "player/song_image.h"

#include <cstring>

namespace vesperine {

namespace {

// Parsing is one forward pass: parseSong drives a Reader through header, timing list, sixteen
// channel sections, global parameters, patch map and speech block, in that fixed order. Nothing
// marks where a block begins, so each read depends on the one before having consumed exactly its
// bytes. The patch map and speech block are then checked inside by checkPatchMap and readSpeech,
// since their offsets are followed later. soundSetOf works on the filled SongImage, so it belongs
// after a successful parse.
const char kDefaultText[] = " ";

// Reads forward through the image; every read is checked against its end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool u32(uint32_t& v) {
        // pos_ never passes size_, so this subtraction cannot wrap, whereas a sum such as pos_ + 4
        // could.
        if (size_ - pos_ < 4) return false;
        v = readU32Le(data_ + pos_);
        pos_ += 4;
        return true;
    }
    // Takes `count` records of `recordSize` bytes; false if they run past the end.
    bool skip(uint32_t count, uint32_t recordSize, const uint8_t*& at) {
        // Widened first: 0x40000001 records of 4 bytes would come to just 4 in 32 bits and pass
        // the check.
        const uint64_t bytes = static_cast<uint64_t>(count) * recordSize;
        if (bytes > size_ - pos_) return false;
        at = data_ + pos_;
        pos_ += static_cast<size_t>(bytes);
        return true;
    }
    bool list(uint32_t recordSize, EventList& out) {
        return u32(out.count) && skip(out.count, recordSize, out.data);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool fail(const char** reason, const char* what) {
    if (reason) *reason = what;
    return false;
}

// Every patch the offset table announces must lie inside the body, with its entries.
bool checkPatchMap(const uint8_t* body, uint32_t size, PatchMap& out) {
    out = {body, 0};
    if (size < 4) return true;  // no offset table: a map without patches
    // The first offset also gives the table's length, as the patches follow the table: 12 means
    // three offsets of 4 bytes.
    const uint32_t first = readU32Le(body);
    const uint32_t count = first / 4;
    if (first > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = readU32Le(body + 4 * i);
        // The order matters: size - offset would wrap if offset were beyond size.
        if (offset > size || size - offset < kPatchHeaderSize) return false;
        const uint32_t mods = body[offset + kPatchModCount];
        if (size - offset - kPatchHeaderSize < kModEntrySize * mods) return false;
    }
    // Set last, so a rejected map keeps a count of 0.
    out.count = count;
    return true;
}

bool readSpeech(const uint8_t* body, uint32_t size, SongImage& out) {
    for (const char*& t : out.speechTexts) t = nullptr;
    out.speechTextCount = 0;
    out.speechDefault = size == 0 || size > kMaxSpeechSize;
    if (out.speechDefault) {
        for (const char*& t : out.speechTexts) t = kDefaultText;
        return true;
    }
    if (size < 4) return false;
    std::memcpy(out.speechCopy, body, size);
    out.speechCopy[size] = 0;
    const uint32_t count = readU32Le(body);
    // A block announcing 300 texts fills 256 slots and the rest are ignored; with fewer, the
    // remaining slots stay null.
    const uint32_t used = count < kSpeechTextSlots ? count : kSpeechTextSlots;
    if ((size - 4) / 4 < used) return false;
    for (uint32_t i = 0; i < used; ++i) {
        // Offsets count from the start of the block, its count word included, so they apply
        // unchanged to the copy.
        const uint32_t offset = readU32Le(body + 4 + 4 * i);
        if (offset >= size) return false;
        out.speechTexts[i] = out.speechCopy + offset;
    }
    out.speechTextCount = used;
    return true;
}

}  // namespace

// Fills `out` as it goes, so a failure leaves it partly overwritten.
bool parseSong(const uint8_t* data, size_t size, SongImage& out, const char** reason) {
    if (!data) return fail(reason, "no image");
    Reader r(data, size);
    if (!r.u32(out.ticksPerQuarter) || !r.u32(out.endTime))
        return fail(reason, "truncated header");
    out.scaledTicksPerQuarter = out.ticksPerQuarter * 10000u;
    // The product becomes the divisor in the sequencer's gapFrames. Besides 0, multiples of
    // 0x10000000 ticks wrap to 0.
    if (out.scaledTicksPerQuarter == 0)
        return fail(reason, "ticks per quarter times 10000 is 0 in 32 bits");
    if (!r.list(10, out.timing)) return fail(reason, "timing list runs past the end");

    for (ChannelSection& ch : out.channels) {
        // Drops pointers left from an earlier parse into the same object.
        ch = {};
        if (!r.u32(ch.noteCount)) return fail(reason, "channel section runs past the end");
        // A channel without notes stores nothing beyond this zero, so the next section follows at
        // once.
        if (ch.noteCount == 0) continue;
        EventList& notes = ch.lists[kListNotes];
        notes.count = ch.noteCount;
        // Stored order differs from ChannelList: notes, program, pitch bend, then controllers. The
        // first failure stops the reads.
        bool ok = r.skip(notes.count, 5, notes.data) && r.list(4, ch.lists[kListProgram]) &&
                  r.list(5, ch.lists[kListPitchBend]);
        for (int k = 0; ok && k < 7; ++k) ok = r.list(4, ch.lists[kListController1 + k]);
        if (!ok) return fail(reason, "channel section runs past the end");
    }

    uint32_t globalsSize = 0;
    const uint8_t* globals = nullptr;
    if (!r.u32(globalsSize)) return fail(reason, "missing global parameter block");
    if (globalsSize > kMaxGlobalsSize) return fail(reason, "global parameter block too large");
    if (!r.skip(globalsSize, 1, globals)) return fail(reason, "global parameter block runs past the end");
    std::memset(out.globals, 0, sizeof out.globals);
    std::memcpy(out.globals, globals, globalsSize < kGlobalParamCount ? globalsSize : kGlobalParamCount);

    uint32_t patchMapSize = 0;
    const uint8_t* patchMap = nullptr;
    if (!r.u32(patchMapSize)) return fail(reason, "missing patch map");
    if (patchMapSize > kMaxPatchMapSize) return fail(reason, "patch map too large");
    if (!r.skip(patchMapSize, 1, patchMap)) return fail(reason, "patch map runs past the end");
    if (!checkPatchMap(patchMap, patchMapSize, out.patchMap))
        return fail(reason, "a patch lies outside the patch map");
    out.patchMapSize = patchMapSize;

    uint32_t speechSize = 0;
    const uint8_t* speech = nullptr;
    if (!r.u32(speechSize)) return fail(reason, "missing speech block");
    // An oversized block takes no bytes here, yet readSpeech still gets the real size and so picks
    // the default texts.
    const uint32_t present = speechSize <= kMaxSpeechSize ? speechSize : 0;
    if (!r.skip(present, 1, speech)) return fail(reason, "speech block runs past the end");
    if (!readSpeech(speech, speechSize, out)) return fail(reason, "a speech text lies outside the speech block");
    return true;
}

SoundSet soundSetOf(const SongImage& image) {
    return SoundSet(image.patchMap.body, image.patchMapSize, image.patchMap.count, image.globals,
                    image.speechTexts, kSpeechTextSlots);
}

}  // namespace vesperine
