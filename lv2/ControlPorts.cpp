/*
 * Turns a processor's parameters into LV2 control port records and rewrites the framework's Turtle
 * texts to declare them. describeControlPorts reads each ranged parameter's range, plain default,
 * unit, kind and choices. portTurtle renders one record as the text of one port, and
 * addControlPortsToDspTtl chains those texts after the framework's ports once its shape checks
 * pass. Its edits go through removeOnce and replaceOnce, which refuse a target that is missing or
 * appears twice, so an unexpected shape fails instead of being edited in the wrong place.
 */
#include "ControlPorts.h"

#include <charconv>
#include <cmath>
#include <set>

namespace lv2wrapper
{
namespace
{
// The unit a parameter's own text shows ("0.00 dB", "100.0 %", "2.50 kHz"), as an LV2 unit.
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    // The unit comes from the text shown for the default value: "2.50 kHz" ends in Hz and gives
    // hz, while a text in any other unit gives no units line.
    const auto text = parameter.getText (parameter.getDefaultValue(), 1024).trim();

    if (text.endsWith ("dB"))
        return "db";

    if (text.endsWithChar ('%'))
        return "pc";

    if (text.endsWith ("Hz")) // Hz and kHz: the port's value is in hertz either way
        return "hz";

    return {};
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again; a"b comes out as "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String portTurtle (const ControlPort& port, int index)
{
    juce::String ttl;
    // Each port opens by closing the previous port's blank node with "] , [", so this text only
    // fits when inserted before the closing "] ;" of the last port.
    ttl << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
        << "\t\tlv2:name " << quoted (port.name) << " ;\n"
        << "\t\tlv2:default " << turtleNumber (port.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << turtleNumber (port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << turtleNumber (port.maximum) << " ;\n";

    if (port.unit.isNotEmpty())
        ttl << "\t\tunits:unit units:" << port.unit << " ;\n";

    // Lets the plug-in set Ardour's control after a state restore (Ardour's automate extension).
    ttl << "\t\tlv2:portProperty <" << ardourAutomate << "automationController> ;\n";

    switch (port.kind)
    {
        case ControlPort::Kind::toggle: ttl << "\t\tlv2:portProperty lv2:toggled ;\n"; break;
        case ControlPort::Kind::choice:
            ttl << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                << "\t\tlv2:scalePoint ";

            // A scale point's value is the choice's position: choices Off and On give Off the
            // value 0 and On the value 1.
            for (int i = 0; i < port.choices.size(); ++i)
                ttl << (i == 0 ? "" : " , ") << "[ rdfs:label " << quoted (port.choices[i]) << " ; rdf:value " << i
                    << " ]";

            ttl << " ;\n";
            break;
        case ControlPort::Kind::continuous:
            if (port.logarithmic)
                ttl << "\t\tlv2:portProperty pprop:logarithmic ;\n";
            break;
    }

    return ttl;
}

// Removes the one piece of `text` that starts with `start` and ends with the first `end` after
// it (both included).
bool removeOnce (juce::String& text, const juce::String& start, const juce::String& end)
{
    const auto from = text.indexOf (start);

    // Searching again from from + 1 finds a second occurrence of start, which makes the piece
    // ambiguous and the call fail.
    if (from < 0 || text.indexOf (from + 1, start) >= 0)
        return false;

    const auto to = text.indexOf (from, end);

    if (to < 0)
        return false;

    // The end marker goes with the piece, so a patch list is removed together with its closing "
    // ;" and newline.
    text = text.substring (0, from) + text.substring (to + end.length());
    return true;
}

bool replaceOnce (juce::String& text, const juce::String& what, const juce::String& with)
{
    const auto at = text.indexOf (what);

    if (at < 0 || text.indexOf (at + 1, what) >= 0)
        return false;

    text = text.substring (0, at) + with + text.substring (at + what.length());
    return true;
}

// Removes every parameter description ("plug:ID\n\ta lv2:Parameter ;\n ... .\n\n"); returns how
// many there were.
int removeParameterDescriptions (juce::String& text)
{
    const juce::String marker ("\n\ta lv2:Parameter ;\n");
    int removed = 0;

    for (auto at = text.indexOf (marker); at >= 0; at = text.indexOf (marker))
    {
        // The description starts just after the last newline followed by plug: before the marker;
        // when there is none, lastIndexOf gives -1, start becomes 0 and the function returns -1.
        const auto start = text.substring (0, at).lastIndexOf ("\nplug:") + 1;
        const auto end = text.indexOf (at, " .\n\n");

        if (start <= 0 || end < 0)
            return -1;

        // Adding 4 skips " ." and both newlines, so the blank line after a description is removed
        // with it.
        text = text.substring (0, start) + text.substring (end + 4);
        ++removed;
    }

    return removed;
}

// The port indices the text declares.
std::set<int> declaredIndices (const juce::String& text)
{
    std::set<int> indices;
    const juce::String key ("lv2:index ");

    for (auto at = text.indexOf (key); at >= 0; at = text.indexOf (at + 1, key))
        indices.insert (text.substring (at + key.length()).getIntValue());

    return indices;
}
} // namespace

std::vector<ControlPort> describeControlPorts (juce::AudioProcessor& processor)
{
    std::vector<ControlPort> ports;

    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        jassert (parameter != nullptr); // every parameter needs a range and an ID

        // In builds without assertions, a parameter that is not ranged is skipped and gets no
        // port.
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        ControlPort port;
        port.parameter = parameter;
        port.symbol = parameter->paramID;
        port.name = parameter->getName (1024);
        port.minimum = range.start;
        port.maximum = range.end;
        // The default is held normalised, so it is converted to the plain units that lv2:default
        // expects.
        port.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        port.unit = unitOf (*parameter);

        // Boolean is tested before choice, so a parameter that is both becomes a toggle.
        if (parameter->isBoolean())
        {
            port.kind = ControlPort::Kind::toggle;
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            port.kind = ControlPort::Kind::choice;
            port.choices = choice->choices;
        }
        else
        {
            // Only a skewed range above zero is marked logarithmic: 20...20000 Hz with skew 0.3
            // qualifies, while skew 1 or a range starting at 0 stays linear.
            port.logarithmic = std::abs (range.skew - 1.0f) > 1.0e-6f && range.start > 0.0f;
        }

        ports.push_back (port);
    }

    return ports;
}

juce::Result addControlPortsToDspTtl (juce::String& dspTtl, const std::vector<ControlPort>& ports,
                                      const FrameworkPorts& frameworkPorts)
{
    // All edits work on a copy that is assigned back only at the end, so every failure leaves
    // dspTtl as it was.
    auto text = dspTtl;
    const auto fail = [] (const juce::String& what) { return juce::Result::fail ("dsp.ttl: " + what); };

    const auto removed = removeParameterDescriptions (text);

    // For 12 parameters exactly 12 descriptions must be found; the -1 from a malformed description
    // never matches.
    if (removed != (int) ports.size())
        return fail ("expected " + juce::String (ports.size()) + " parameter descriptions, found "
                     + juce::String (removed));

    for (const auto* list : { "\tpatch:writable", "\tpatch:readable" })
        if (! removeOnce (text, list, " ;\n"))
            return fail (juce::String ("no single ") + list + " list");

    for (const auto* symbol : { "in", "out" })
        if (! replaceOnce (text, juce::String ("lv2:symbol \"") + symbol + "\" ;",
                           juce::String ("lv2:symbol \"events_") + symbol + "\" ;"))
            return fail (juce::String ("no single port with the symbol \"") + symbol + "\"");

    // The framework's ports must be where the wrapper expects them at run time.
    std::set<int> expected;
    // With stereo in and out, numAudio is 4, so the event output is port 5 and the first control
    // port is 9, and the indices left must be exactly 0 to 8.
    for (int i = 0; i < frameworkPorts.firstControlPort(); ++i)
        expected.insert (i);

    if (declaredIndices (text) != expected)
        return fail ("the framework's ports are not numbered 0 to "
                     + juce::String (frameworkPorts.firstControlPort() - 1));

    const auto eventOutputEnd = "\t\t\tpatch:Message ;\n\t\tlv2:designation lv2:control ;\n\t\tlv2:index "
                                + juce::String (frameworkPorts.eventOutput()) + " ;\n\t\tlv2:symbol \"events_out\"";

    // The tail after patch:Message is kept, so the event output's supported types gain
    // automationControl after patch:Message and everything after stays as it was.
    if (! replaceOnce (text, eventOutputEnd,
                       "\t\t\tpatch:Message ,\n\t\t\t<" + juce::String (ardourAutomate) + "automationControl>"
                           + eventOutputEnd.fromFirstOccurrenceOf ("patch:Message", false, false)))
        return fail ("the event output is not port " + juce::String (frameworkPorts.eventOutput()));

    juce::String added;
    for (size_t i = 0; i < ports.size(); ++i)
        added << portTurtle (ports[i], frameworkPorts.firstControlPort() + (int) i);

    // The added ports go in before the end of the framework's last port, which the first added
    // port's leading "] , [" closes.
    if (! replaceOnce (text, "\t] ;\n\topts:supportedOption", added + "\t] ;\n\topts:supportedOption"))
        return fail ("no end of the port list");

    for (const auto* prefix : { "@prefix lv2:", "@prefix units:", "@prefix pprop:", "@prefix rdf:", "@prefix rdfs:" })
        if (! text.contains (prefix))
            return fail (juce::String ("no ") + prefix);

    // What the ports above use of Ardour's extension, declared for validators (lilv merges it).
    text << "\n<" << ardourAutomate << "automationController>\n\ta lv2:PortProperty .\n"
         << "\n<" << ardourAutomate << "automationControl>\n\ta rdfs:Class .\n";

    dspTtl = text;
    return juce::Result::ok();
}

juce::Result addTouchToUiTtl (juce::String& uiTtl)
{
    // ui:touch becomes the first entry of the list, followed by a comma and the entries already
    // there.
    if (! replaceOnce (uiTtl, "\tlv2:optionalFeature\n", "\tlv2:optionalFeature\n\t\tui:touch ,\n"))
        return juce::Result::fail ("ui.ttl: no single list of optional features");

    return juce::Result::ok();
}

juce::String turtleNumber (float value)
{
    char buffer[64] {};
    // 100.0f comes out as 100 and gets .0 appended, while 1e-07 already contains an e and keeps
    // its form.
    const auto result = std::to_chars (std::begin (buffer), std::end (buffer), value);
    juce::String text (buffer, (size_t) (result.ptr - buffer));

    if (! text.containsAnyOf (".e"))
        text << ".0";

    return text;
}
} // namespace lv2wrapper
