#pragma once

// tarn-tlm's command line, read with CLI11: each command is a subcommand with its own --help
// and --version, its help is laid out as tarn-tlm --help is, and a command line is judged from
// left to right, as users of command-line programs expect: "--help" or "--version" is
// answered unless an unknown option or an argument too many comes before it.

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::cli {

// An option's entry in a help text: "  NAME" padded to column 19, then TEXT, whose further
// lines (after '\n') are indented as far.
std::string optionHelp(std::string_view name, std::string_view text);

inline constexpr const char* kHelpOptionText = "show this help and exit";
inline constexpr const char* kVersionOptionText = "show the version and exit";
// --decimal-comma of csv, report and live.
inline constexpr const char* kDecimalCommaText =
    "write values with a decimal comma (15,53) instead of a full stop";

class CommandLine {
public:
    CommandLine();

    // Adds the command `name`. `usage` is its usage line, `summary` what it does in one line;
    // the options, each with its text, are added to the returned app.
    CLI::App& addCommand(const std::string& name, const std::string& usage,
                         const std::string& summary);

    // Adds an option with a value to `command`; `valueName` names the value in the help
    // ("FILE"), `needs` in the message when the value is missing ("a file name").
    CLI::Option* addValue(CLI::App& command, const std::string& names, std::string& value,
                          const std::string& valueName, const std::string& needs,
                          const std::string& text);

    // Adds an option with a value to tarn-tlm itself, given before the command ("tarn-tlm
    // --archive FILE archive add ..."), as addValue does to a command.
    CLI::Option* addGlobalValue(const std::string& names, std::string& value,
                                const std::string& valueName, const std::string& needs,
                                const std::string& text);

    struct Outcome {
        enum class Kind { Run, ShowHelp, ShowVersion, UsageError } kind = Kind::Run;
        // The command given; none for help without a command and for some usage errors.
        const CLI::App* command = nullptr;
        // What is wrong (UsageError), in the words of tarn-tlm's messages.
        std::string problem;
    };

    // Reads `args` (the arguments after the program name). The options' variables hold what
    // was given once the outcome is Run.
    Outcome parse(const std::vector<std::string>& args);

private:
    CLI::App app_;
    // The message word of each option with a value.
    std::map<const CLI::Option*, std::string> needs_;
};

}  // namespace tarn::cli
