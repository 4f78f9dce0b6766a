// The YAML of one song source: loading it, reading scalars and whole numbers, the one check for
// unknown keys, and where in the file a character of a scalar lies.
#include "tools/songsource/yaml_reader.h"

#include <yaml-cpp/depthguard.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vesperine::songsource {

// Loads the YAML text and gives the other readers checked access to its nodes, turning faults into
// SourceErrors with a file position. integer() and checkKeys() build on scalar(), and all three
// report through fail(). The text is also split into lines here, so that where() can look up a
// node's mark, whose line counts from 0, in the raw source.
YamlReader::YamlReader(const std::string& text, const std::string& fileName)
    : text_(text), file_(fileName) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
}

YAML::Node YamlReader::load() const {
    // DeepRecursion derives from ParserException, so its handler has to come first.
    try {
        return YAML::Load(text_);
    } catch (const YAML::DeepRecursion& e) {  // its own message is only "bad file"
        throw SourceError(file_ + ":" + std::to_string(e.mark.line + 1) +
                          ": lists and mappings nested more deeply than " + std::to_string(e.depth() - 1) +
                          " levels");
    } catch (const YAML::ParserException& e) {
        throw SourceError(file_ + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
}

void YamlReader::fail(const YAML::Node& n, const std::string& what) const {
    throw SourceError(file_ + ":" + std::to_string(n.Mark().line + 1) + ": " + what);
}

std::string YamlReader::scalar(const YAML::Node& n) const {
    if (!n.IsScalar()) fail(n, "expected a single value here");
    return n.Scalar();
}

uint32_t YamlReader::integer(const YAML::Node& n, uint32_t lo, uint32_t hi, const std::string& what) const {
    const std::string s = scalar(n);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an older error would be taken for
    // this one. It also accepts a sign and wraps negative numbers, hence the test of s[0] below.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (s.empty() || s[0] == '-' || s[0] == '+' || *end || errno || v < lo || v > hi)
        fail(n, what + " must be a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + s + "'");
    return static_cast<uint32_t>(v);
}

void YamlReader::checkKeys(const YAML::Node& map, std::initializer_list<std::string_view> keys,
                           const std::string& context) const {
    for (const auto& kv : map) {
        const std::string key = scalar(kv.first);
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            fail(kv.first, "unknown key '" + key + "'" + (context.empty() ? "" : " " + context));
    }
}

std::string YamlReader::where(const YAML::Node& n, const std::string& text, size_t offset) const {
    const int line = n.Mark().line, column = n.Mark().column;
    size_t lineInText = 0, lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++lineInText, lineStart = i + 1;
    // A mark outside the text gives an empty line and so a blank indicator, which leads to the
    // plain cases below.
    const std::string& raw = line >= 0 && static_cast<size_t>(line) < lines_.size() ? lines_[line] : std::string();
    const char indicator = static_cast<size_t>(column) < raw.size() ? raw[column] : ' ';
    if (indicator == '|') {  // literal block: text lines are file lines
        const size_t fileLine = line + 1 + lineInText;
        size_t indent = 0;
        if (fileLine < lines_.size())
            while (indent < lines_[fileLine].size() && lines_[fileLine][indent] == ' ') ++indent;
        return std::to_string(fileLine + 1) + ":" + std::to_string(indent + offset - lineStart + 1);
    }
    if (lineInText == 0) {
        // An opening quote is in the file but not in the scalar's text, so it shifts the column by
        // one: column 8 from 0, a quote and offset 3 give 13.
        const int quote = indicator == '"' || indicator == '\'' ? 1 : 0;
        return std::to_string(line + 1) + ":" + std::to_string(column + quote + offset + 1);
    }
    return std::to_string(line + 1);
}

}  // namespace vesperine::songsource
