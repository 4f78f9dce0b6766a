// The YAML of one song source: loading it, reading scalars and whole numbers, the one check for
// unknown keys, and where in the file a character of a scalar lies. Every fault it raises is a
// SourceError naming the file and the line of the node at fault.
#pragma once

#include "tools/songwrite/source_error.h"

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesperine::songsource {

using songwrite::SourceError;

class YamlReader {
public:
    // `fileName` names the text in messages; the text must outlive the reader.
    YamlReader(const std::string& text, const std::string& fileName);

    // The whole text as one node; text that is not YAML, or nests too deeply, fails.
    YAML::Node load() const;

    const std::string& file() const { return file_; }
    [[noreturn]] void fail(const YAML::Node& n, const std::string& what) const;
    std::string scalar(const YAML::Node& n) const;
    // A decimal number lo..hi; `what` names it in the message.
    uint32_t integer(const YAML::Node& n, uint32_t lo, uint32_t hi, const std::string& what) const;
    // Fails at the first key of the mapping that is not one of `keys`, saying "unknown key 'k'"
    // followed by `context` (" in a track") when there is one.
    void checkKeys(const YAML::Node& map, std::initializer_list<std::string_view> keys,
                   const std::string& context = "") const;
    // "line:column" in the file of byte `offset` of the text of scalar `n`, or the line alone
    // where the column cannot be told (a folded or multi-line plain scalar).
    std::string where(const YAML::Node& n, const std::string& text, size_t offset) const;

private:
    const std::string& text_;
    std::string file_;
    std::vector<std::string> lines_;
};

}  // namespace vesperine::songsource
