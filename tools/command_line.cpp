#include "tools/command_line.h"

#include <algorithm>
#include <memory>

namespace tarn::cli {

namespace {

// Help texts start their options' texts at this column.
constexpr std::size_t kTextColumn = 19;

// "-h, --help", "-o FILE": the names of an option as a help text shows them.
std::string shownNames(const CLI::Option& option) {
    std::string names;
    for (const std::string& name : option.get_snames()) {
        names += (names.empty() ? "-" : ", -") + name;
    }
    for (const std::string& name : option.get_lnames()) {
        names += (names.empty() ? "--" : ", --") + name;
    }
    if (option.get_type_size() != 0) {
        names += ' ' + option.get_type_name();
    }
    return names;
}

// The help of one command: its usage line, what it does, its arguments and its options.
class CommandHelp final : public CLI::Formatter {
public:
    explicit CommandHelp(std::string usage) : usage_(std::move(usage)) {}

    std::string make_help(const CLI::App* command, std::string, CLI::AppFormatMode) const override {
        std::string arguments;
        std::string options;
        std::string showOptions;
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_positional()) {
                const bool many = option->get_items_expected_max() > 1;
                arguments +=
                    optionHelp(option->get_name() + (many ? "..." : ""), option->get_description());
            } else {
                // --help and --version come last, as in tarn-tlm --help.
                const bool shows = option->check_lname("help") || option->check_lname("version");
                (shows ? showOptions : options) +=
                    optionHelp(shownNames(*option), option->get_description());
            }
        }
        std::string text = "Usage: " + usage_ + "\n\n" + command->get_description() + '\n';
        if (!arguments.empty()) {
            text += "\nArguments:\n" + arguments;
        }
        return text + "\nOptions:\n" + options + showOptions + '\n' + command->get_footer() + '\n';
    }

private:
    std::string usage_;
};

// What tarn-tlm and each of its commands share: how arguments are read, --help and --version.
void setUp(CLI::App& app) {
    // A name such as /home/pass.kss is a file on Windows too, never an option "/home".
    app.allow_windows_style_options(false);
    app.set_help_flag();
    app.add_flag("-h,--help", kHelpOptionText);
    app.add_flag("--version", kVersionOptionText);
}

// What an app left over, in order, without the "--" that ended its options.
std::vector<std::string> leftOver(const CLI::App& app) {
    std::vector<std::string> rest = app.remaining();
    if (const auto mark = std::find(rest.begin(), rest.end(), "--"); mark != rest.end()) {
        rest.erase(mark);
    }
    return rest;
}

bool looksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::string optionHelp(std::string_view name, std::string_view text) {
    std::string entry = "  ";
    entry += name;
    entry.resize(std::max(entry.size() + 1, kTextColumn), ' ');
    for (const char c : text) {
        entry += c;
        if (c == '\n') {
            entry.append(kTextColumn, ' ');
        }
    }
    return entry + '\n';
}

CommandLine::CommandLine() : app_("", "tarn-tlm") {
    // A value given twice: the last one counts.
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    setUp(app_);
    // Unknown options are told in tarn-tlm's own words, below.
    app_.allow_extras();
    app_.require_subcommand(0, 1);
}

CLI::App& CommandLine::addCommand(const std::string& name, const std::string& usage,
                                  const std::string& summary) {
    CLI::App& command = *app_.add_subcommand(name, summary);
    setUp(command);
    command.allow_extras();
    command.formatter(std::make_shared<CommandHelp>(usage));
    command.footer("tarn-tlm --help tells more: the captures, the batch and the exit statuses.");
    return command;
}

CLI::Option* CommandLine::addValue(CLI::App& command, const std::string& names, std::string& value,
                                   const std::string& valueName, const std::string& needs,
                                   const std::string& text) {
    CLI::Option* option = command.add_option(names, value, text)->type_name(valueName);
    needs_[option] = needs;
    return option;
}

CLI::Option* CommandLine::addGlobalValue(const std::string& names, std::string& value,
                                         const std::string& valueName, const std::string& needs,
                                         const std::string& text) {
    return addValue(app_, names, value, valueName, needs, text);
}

CommandLine::Outcome CommandLine::parse(const std::vector<std::string>& args) {
    using Kind = Outcome::Kind;
    if (args.empty()) {
        return {Kind::UsageError, nullptr, "no command given"};
    }
    const auto given = [this]() -> const CLI::App* {
        const auto commands = app_.get_subcommands();
        return commands.empty() ? nullptr : commands.front();
    };
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app_.parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        // An option takes whatever follows it as its value: only the last argument can lack one.
        const CLI::App* command = given();
        const CLI::Option* option =
            command != nullptr ? command->get_option_no_throw(args.back()) : nullptr;
        if (const auto needs = needs_.find(option); needs != needs_.end()) {
            return {Kind::UsageError, command, "option " + args.back() + " needs " + needs->second};
        }
        return {Kind::UsageError, given(), error.what()};
    } catch (const CLI::ParseError& error) {
        return {Kind::UsageError, given(), error.what()};
    }
    const CLI::App* command = given();
    const auto firstAt = [&args](const std::string& arg) {
        return static_cast<std::size_t>(std::find(args.begin(), args.end(), arg) - args.begin());
    };
    // Where the command's own arguments begin.
    const std::size_t commandAt = command != nullptr ? firstAt(command->get_name()) : args.size();

    // What the command could not take after its "--", CLI11 hands back to the program; it
    // belongs to the command all the same.
    std::vector<std::string> unknown = leftOver(app_);
    std::vector<std::string> extra =
        command != nullptr ? leftOver(*command) : std::vector<std::string>{};
    if (!unknown.empty() && firstAt(unknown.front()) > commandAt) {
        extra.insert(extra.end(), unknown.begin(), unknown.end());
        unknown.clear();
    }

    // The first argument that is not understood, and where it is.
    std::string problem;
    std::size_t problemAt = args.size();
    if (!unknown.empty()) {
        problem = "unknown command " + unknown.front();
        problemAt = firstAt(unknown.front());
    } else if (command == nullptr) {
        problem = "no command given";
    } else if (!extra.empty()) {
        const std::string& arg = extra.front();
        problemAt = firstAt(arg);
        if (looksLikeOption(arg) && problemAt < firstAt("--")) {
            problem = "unknown option " + arg + " for " + command->get_name();
        } else {
            const auto positionals = command->get_options(
                [](const CLI::Option* option) { return option->get_positional(); });
            problem = command->get_name() + " takes one " +
                      (positionals.empty() ? std::string("argument") : positionals[0]->get_name()) +
                      ", not also " + arg;
        }
    }

    // The first --help or --version before "--" and before the first problem: of the command
    // when it comes after the command's name.
    const auto shown = [&](const char* name) {
        return app_.count(name) > 0 || (command != nullptr && command->count(name) > 0);
    };
    if (shown("--help") || shown("--version")) {
        for (std::size_t i = 0; i < args.size() && i < problemAt && args[i] != "--"; ++i) {
            const CLI::App* of = i > commandAt ? command : nullptr;
            if (args[i] == "--version") {
                return {Kind::ShowVersion, of, {}};
            }
            if (args[i] == "--help" || args[i] == "-h") {
                return {Kind::ShowHelp, of, {}};
            }
        }
        if (problem.empty()) {
            return {shown("--version") ? Kind::ShowVersion : Kind::ShowHelp, command, {}};
        }
    }
    if (!problem.empty()) {
        return {Kind::UsageError, command, problem};
    }
    return {Kind::Run, command, {}};
}

}  // namespace tarn::cli
