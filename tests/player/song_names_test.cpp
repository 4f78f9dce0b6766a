// A song's names must make a file name on Linux and on Windows.
#include "player/song_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesperine;

TEST(SongNames, OnlyNamesThatMakeFileNamesEverywhere) {
    struct Case {
        std::string name;
        const char* problem;  // a word of the message, or null when the name is good
    };
    // The rows of 64 and 65 characters hold the length limit from both sides. "CONSOLE" passes
    // although it starts with "CON", so a device name counts only as a whole word, while
    // "com1.txt" shows that an extension does not free it and "nul" and "Lpt9" that case does not
    // matter.
    const Case cases[] = {
        {"Vesperine", nullptr},
        {"warm pad 2 (remix)", nullptr},
        {std::string(64, 'x'), nullptr},
        {"CONSOLE", nullptr},
        {"", "empty"},
        {std::string(65, 'x'), "longer"},
        {"warm pad/2", "'/'"},
        {"back\\slash", "'\\'"},
        {"a:b", "':'"},
        {"star*", "'*'"},
        {"why?", "'?'"},
        {"say \"hi\"", "'\"'"},
        {"<tag>", "'<'"},
        {"pipe|", "'|'"},
        {"tab\there", "control"},
        {"caf\xC3\xA9", "ASCII"},
        {" lead", "space"},
        {"trail ", "space"},
        {".hidden", "dot"},
        {"end.", "dot"},
        {"CON", "device"},
        {"nul", "device"},
        {"Lpt9", "device"},
        {"com1.txt", "device"},
    };
    for (const Case& c : cases) {
        // The result is the message itself, and an empty string means that the name is good.
        const std::string problem = songNameProblem(c.name);
        if (!c.problem) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
            // The message has to stay on one line, whatever the name contains.
            EXPECT_EQ(problem.find('\n'), std::string::npos) << c.name;
        }
    }
    EXPECT_EQ(songLabel({"Vesperine", "Dorvalin"}), "Vesperine - Dorvalin");
}
