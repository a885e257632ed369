#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <stdexcept>

// Command-line handling shared by the subcommands of the vozuzi tool.
namespace cli
{
// Exit codes: 0 success, 1 a file could not be read or written, 2 the command line is wrong
// (unknown option, preset, parameter or value), 130 interrupted.
enum ExitCode
{
    exitOk = 0,
    exitFileError = 1,
    exitUsageError = 2,
    exitInterrupted = 130
};

// Any failure that ends the command: main prints the message and exits with the code.
struct Error : std::runtime_error
{
    Error (const juce::String& message, int exitCode) : std::runtime_error (message.toStdString()), code (exitCode) {}

    int code;
};

[[noreturn]] void usageError (const juce::String& message);
[[noreturn]] void fileError (const juce::String& message);

// The options a subcommand accepts: its name (with the leading "--") and whether it takes a value.
struct OptionSpec
{
    juce::String name;
    bool takesValue;
};

// A parsed command line: positional arguments in order and each option's values in order.
// "--name value" and "--name=value" are both accepted; "-h" and "--help" set `help`; "--" ends
// the options.
class Arguments
{
public:
    Arguments (const juce::StringArray& args, const std::vector<OptionSpec>& spec);

    const juce::StringArray& positional() const noexcept { return positionals; }
    bool help() const noexcept { return helpWanted; }
    bool has (const juce::String& name) const;

    // Every value given for the option, in command-line order.
    juce::StringArray all (const juce::String& name) const;

    // The option's value, or `fallback` when it is absent; given twice is a usage error.
    juce::String single (const juce::String& name, const juce::String& fallback = {}) const;

    // The option's value as an integer or a number within [min, max], or `fallback` when absent.
    int integer (const juce::String& name, int fallback, int min, int max) const;
    double number (const juce::String& name, double fallback, double min, double max) const;

    // Fails unless exactly `count` positional arguments were given, naming them in the message.
    void expectPositional (int count, const juce::String& names) const;

private:
    void addOption (const juce::StringArray& args, int& i, const std::vector<OptionSpec>& spec);

    juce::StringArray positionals;
    std::map<juce::String, juce::StringArray> values;
    bool helpWanted = false;
};

// True when the text is a plain number (digits with an optional sign, point and exponent).
bool isPlainNumber (const juce::String& text);

// The text as a finite decimal number (an optional sign, digits with an optional point, an
// optional exponent: "-3", "1.5e3", ".5"), the whole text and nothing else; nothing otherwise.
std::optional<double> parseDecimal (const juce::String& text);
} // namespace cli
