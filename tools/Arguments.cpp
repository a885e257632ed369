/*
 * Parses a subcommand's command line against a list of accepted options and answers typed queries
 * about it. The constructor walks the arguments once, putting each one either into the positionals
 * or into a per-option list of values. It hands long options and detached values to addOption,
 * which may use up the following argument. Queries then read that map: single rejects repeats, and
 * integer and number add format and range checks. Every failure throws an Error carrying the usage
 * or file exit code.
 */
#include "Arguments.h"

#include <cmath>

namespace cli
{
void usageError (const juce::String& message) { throw Error (message, exitUsageError); }
void fileError (const juce::String& message) { throw Error (message, exitFileError); }

namespace
{
// Linear search by exact name, dashes included; returns nullptr when the spec lacks the name, and
// the caller decides whether that is an error.
const OptionSpec* findOption (const std::vector<OptionSpec>& spec, const juce::String& name)
{
    for (const auto& option : spec)
        if (option.name == name)
            return &option;

    return nullptr;
}
} // namespace

Arguments::Arguments (const juce::StringArray& args, const std::vector<OptionSpec>& spec)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // "--" ends the options: what follows is positional, even where it starts with "-".
        if (arg == "--")
        {
            // The pre-increment skips the "--" itself, then every remaining argument is copied,
            // even "-h".
            while (++i < args.size())
                positionals.add (args[i]);

            break;
        }

        if (arg == "-h" || arg == "--help")
        {
            helpWanted = true;
            continue;
        }

        // A lone "-" and negative numbers such as "-3" or "-1.5" become positionals rather than
        // options, so they need no "--" before them.
        if (! arg.startsWith ("-") || arg == "-" || isPlainNumber (arg))
        {
            positionals.add (arg);
            continue;
        }

        // A one-letter option may carry its value directly, as in "-j4".
        const auto* shortOption = ! arg.startsWith ("--") ? findOption (spec, arg.substring (0, 2)) : nullptr;

        // For "-j4" the value is "4". "-j=4" and a bare "-j" fall through to addOption, which
        // splits at "=" or takes the next argument. Short flags that take no value also go there,
        // so "-vx" is looked up as one name.
        if (shortOption != nullptr && shortOption->takesValue && arg.length() > 2 && arg[2] != '=')
        {
            values[shortOption->name].add (arg.substring (2));
            continue;
        }

        addOption (args, i, spec);
    }
}

// A long option (or a short one without its value attached): its value after "=" or in the next
// argument, which it then uses up.
void Arguments::addOption (const juce::StringArray& args, int& i, const std::vector<OptionSpec>& spec)
{
    const auto& arg = args[i];
    // Everything before the first "=" is the name, so "--rate=48000" is looked up as "--rate".
    const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
    const auto* option = findOption (spec, name);

    if (option == nullptr)
        usageError ("unknown option " + name);

    if (! option->takesValue)
    {
        if (arg.containsChar ('='))
            usageError (name + " takes no value");

        // A flag records one empty value per occurrence, so has() sees it and all() counts the
        // repeats.
        values[name].add ({});
    }
    else if (arg.containsChar ('='))
    {
        values[name].add (arg.fromFirstOccurrenceOf ("=", false, false));
    }
    else
    {
        if (i + 1 >= args.size())
            usageError (name + " needs a value");

        // The next argument is the value even when it begins with "-". i advances past it so the
        // constructor's loop does not read it again.
        values[name].add (args[++i]);
    }
}

bool Arguments::has (const juce::String& name) const { return values.count (name) > 0; }

juce::StringArray Arguments::all (const juce::String& name) const
{
    const auto found = values.find (name);
    return found != values.end() ? found->second : juce::StringArray();
}

juce::String Arguments::single (const juce::String& name, const juce::String& fallback) const
{
    const auto given = all (name);

    if (given.size() > 1)
        usageError (name + " given more than once");

    return given.isEmpty() ? fallback : given[0];
}

int Arguments::integer (const juce::String& name, int fallback, int min, int max) const
{
    const auto text = single (name).trim();

    // Only an absent option yields the fallback. An option given with an empty value, as in
    // "--jobs=", fails below.
    if (text.isEmpty() && ! has (name))
        return fallback;

    // Only unsigned digits pass, and at most nine of them, so getIntValue stays within int range
    // (999999999 fits). With min 1 and max 64, "12" returns 12, while "-5", "1.5" and "100" are
    // usage errors.
    if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 9 || text.getIntValue() < min
        || text.getIntValue() > max)
        usageError (name + " takes a whole number from " + juce::String (min) + " to " + juce::String (max) + ", not \""
                    + text + "\"");

    return text.getIntValue();
}

double Arguments::number (const juce::String& name, double fallback, double min, double max) const
{
    const auto text = single (name).trim();

    if (text.isEmpty() && ! has (name))
        return fallback;

    const auto value = text.getDoubleValue();

    // The negated comparison also rejects NaN, which fails both bounds tests.
    if (! isPlainNumber (text) || ! (value >= min && value <= max))
        usageError (name + " takes a number from " + juce::String (min) + " to " + juce::String (max) + ", not \""
                    + text + "\"");

    return value;
}

void Arguments::expectPositional (int count, const juce::String& names) const
{
    if (positionals.size() < count)
        usageError ("missing arguments: expected " + names);

    // With count 2 and positionals a, b, c, the message names "c", the first surplus argument.
    if (positionals.size() > count)
        usageError ("unexpected argument \"" + positionals[count] + "\" (expected " + names + ")");
}

// Checks the grammar by hand before converting, so strtod only sees text it consumes whole. For
// "1.5e3" the scan finds no sign, mantissa digits 1 and 5, and exponent 3, reaches the end, and
// strtod gives 1500.
std::optional<double> parseDecimal (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    size_t pos = 0;
    // Advances pos over a run of ASCII digits and returns how many it passed.
    const auto digits = [&] {
        const auto start = pos;

        while (pos < utf8.size() && utf8[pos] >= '0' && utf8[pos] <= '9')
            ++pos;

        return pos - start;
    };

    if (pos < utf8.size() && (utf8[pos] == '+' || utf8[pos] == '-'))
        ++pos;

    auto mantissaDigits = digits();

    if (pos < utf8.size() && utf8[pos] == '.')
    {
        ++pos;
        mantissaDigits += digits();
    }

    // At least one digit must appear before or after the point: "." and "-" are rejected, while
    // ".5" and "5." are accepted.
    if (mantissaDigits == 0)
        return std::nullopt;

    if (pos < utf8.size() && (utf8[pos] == 'e' || utf8[pos] == 'E'))
    {
        ++pos;

        if (pos < utf8.size() && (utf8[pos] == '+' || utf8[pos] == '-'))
            ++pos;

        // An exponent marker needs digits after its optional sign, so "1e" and "1e+" fail.
        if (digits() == 0)
            return std::nullopt;
    }

    if (pos != utf8.size())
        return std::nullopt;

    const auto value = std::strtod (utf8.c_str(), nullptr);
    // Text that overflows, such as "1e999", converts to infinity and is rejected here.
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

bool isPlainNumber (const juce::String& text)
{
    // Surrounding spaces are trimmed, and the text must hold at least one digit before strtod is
    // tried.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsAnyOf ("0123456789"))
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    std::strtod (utf8.c_str(), &end);
    // True only when strtod consumed every character; "12abc" stops at "a" and fails.
    return end != nullptr && *end == '\0';
}
} // namespace cli
