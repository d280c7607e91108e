#pragma once

// Capture names that would go wrong if a name were ever handed to a shell, split at its
// spaces or read as an option: each with the names the export and picture rules give it, and
// the decoys, files that such a mistake would delete, overwrite or convert. The tests put the
// decoys beside the capture and check that every one of them is still there, byte for byte.

#include <ostream>
#include <string>
#include <vector>

namespace tarn::hostile {

struct HostileName {
    const char* label;  // the test's name
    std::string capture;
    std::string csv;
    std::string tlm;
    std::string bitmap;
    std::string png;
    std::vector<std::string> decoys;
};

inline void PrintTo(const HostileName& name, std::ostream* out) {
    *out << name.label;
}

// `piece` `count` times.
inline std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

inline const std::vector<HostileName>& hostileNames() {
    // 251 bytes of UTF-8 with the extension: every name made from it still fits the 255 bytes
    // a file name may have, though a temporary name with more than a few bytes added would not.
    static const std::string longStem = repeated("東京", 41) + "-";
    // One name a row.
    // clang-format off
    static const std::vector<HostileName> names = {
        {"LikeAnOption", "-D.kss", "-D.csv", "-D.tlm", "-D.bmp", "-D.png", {"-D", "-quiet"}},
        {"Spaces", "pass 1 of 2.kss", "pass 1 of 2.csv", "pass 1 of 2.tlm", "pass 1 of 2.bmp",
         "pass 1 of 2.png", {"pass", "1", "of", "2.bmp", "2.kss"}},
        {"Quotes", "it's \"the\" pass.kss", "it's \"the\" pass.csv", "it's \"the\" pass.tlm",
         "it's \"the\" pass.bmp", "it's \"the\" pass.png", {"its", "it's", "the", "pass.bmp"}},
        {"Semicolons", "pass;rm -rf victim;x.kss", "pass;rm -rf victim;x.csv",
         "pass;rm -rf victim;x.tlm", "pass;rm -rf victim;x.bmp", "pass;rm -rf victim;x.png",
         {"victim", "pass", "x.bmp"}},
        {"CommandSubstitution", "$(rm victim).kss", "$(rm victim).csv", "$(rm victim).tlm",
         "$(rm victim).bmp", "$(rm victim).png", {"victim"}},
        {"Backticks", "`rm victim`.kss", "`rm victim`.csv", "`rm victim`.tlm", "`rm victim`.bmp",
         "`rm victim`.png", {"victim"}},
        {"VariableAndGlob", "pass $HOME *.kss", "pass $HOME *.csv", "pass $HOME *.tlm",
         "pass $HOME *.bmp", "pass $HOME *.png", {"other.bmp", "other.kss", "pass"}},
        {"LineBreak", "pass\nrm victim.kss", "pass\nrm victim.csv", "pass\nrm victim.tlm",
         "pass\nrm victim.bmp", "pass\nrm victim.png", {"victim", "victim.bmp"}},
        {"NonAsciiLetters", "Überflug ß 東京 пролёт.kss", "Überflug ß 東京 пролёт.csv",
         "Überflug ß 東京 пролёт.tlm", "Überflug ß 東京 пролёт.bmp", "Überflug ß 東京 пролёт.png",
         {"Uberflug", "?berflug ß ?? ?????.bmp"}},
        // The dot of the name cuts the exports; every "kss" of the picture's name becomes "bmp".
        {"DotsAndKss", "kss.pass -D.kss", "kss.csv", "kss.tlm", "bmp.pass -D.bmp",
         "bmp.pass -D.png", {"kss.pass", "-D.bmp", "bmp.pass"}},
        // A backslash is an ordinary character here, not a separator.
        {"Backslashes", "D:\\LOGS\\PASS1.kss", "D:\\LOGS\\PASS1.csv", "D:\\LOGS\\PASS1.tlm",
         "D:\\LOGS\\PASS1.bmp", "D:\\LOGS\\PASS1.png", {"PASS1.bmp", "LOGS", "D:"}},
        {"LongestNames", longStem + ".kss", longStem + ".csv", longStem + ".tlm", longStem + ".bmp",
         longStem + ".png", {"東京.bmp"}},
    };
    // clang-format on
    return names;
}

}  // namespace tarn::hostile
