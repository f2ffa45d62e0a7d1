/*
 * Turns a command line setting into the assignments a plugin is to receive, or into one message
 * saying what would have been accepted. parseTimedSetting takes off the seconds and hands the rest
 * to parseSetting, which finds the parameter by name and lets its type decide how the value is
 * read. Most types give one assignment, while a hex colour given to a hue spreads over the
 * parameters that follow it. The table must be ordered by id, because colours look up their
 * neighbours by using the id as an index.
 */
#include "ffgl/reader/parameter_setting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ffgl/ffgl_hsv.h"

namespace {

// The casts to unsigned char matter: isspace is undefined for negative values, which a plain char
// can hold for bytes outside ASCII.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
    return list;
}

// Exact match first, then a match that ignores case.
template <typename Named, typename NameOf>
int findByName(const std::vector<Named>& items, const std::string& name, NameOf nameOf) {
    // The exact pass runs over the whole list before case is ignored, so "gain" finds "gain" even
    // when "Gain" stands earlier. Among equal names the first wins.
    for (size_t i = 0; i < items.size(); ++i)
        if (nameOf(items[i]) == name)
            return static_cast<int>(i);
    const std::string wanted = lower(name);
    for (size_t i = 0; i < items.size(); ++i)
        if (lower(nameOf(items[i])) == wanted)
            return static_cast<int>(i);
    return -1;
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so asking for the terminator there
    // refuses "0.5x". The isfinite test refuses "inf", "nan" and numbers too large for a double,
    // such as 1e999.
    return end && *end == '\0' && std::isfinite(value);
}

bool parseBoolean(const std::string& text, float& value) {
    const std::string t = lower(text);
    if (t == "on" || t == "true" || t == "yes" || t == "1") {
        value = 1.0f;
        return true;
    }
    if (t == "off" || t == "false" || t == "no" || t == "0") {
        value = 0.0f;
        return true;
    }
    return false;
}

std::string rangeText(const ParameterDescription& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g..%g", static_cast<double>(p.min), static_cast<double>(p.max));
    return buffer;
}

// "#RRGGBB" or "#RRGGBBAA" as red, green, blue, alpha in 0..1.
bool parseHexColour(const std::string& text, float rgba[4]) {
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#')
        return false;
    rgba[3] = 1.0f;
    // i starts after the '#' and steps over digit pairs while c counts channels: "#FF8000" gives
    // 255/255 = 1, 128/255 = about 0.502 and 0.
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        const std::string pair = text.substr(i, 2);
        // Both digits are tested first because strtol alone would take a sign or a leading space,
        // and would read "1G" as 1.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        rgba[c] = static_cast<float>(std::strtol(pair.c_str(), nullptr, 16)) / 255.0f;
    }
    return true;
}

bool colourAssignments(const std::vector<ParameterDescription>& table, const ParameterDescription& hue,
                       const std::string& value, std::vector<ParameterAssignment>& out) {
    float rgba[4];
    if (!parseHexColour(value, rgba))
        return false;
    const ffgl::Hsv hsv = ffgl::rgbToHsv(rgba[0], rgba[1], rgba[2]);
    const float components[4] = {hsv.h, hsv.s, hsv.v, rgba[3]};
    // Two runs are followed in step: ids from the hue upwards, and type codes from FF_TYPE_HUE
    // upwards. The loop ends at the first mismatch, so a hue followed by a saturation and then
    // something else gets two assignments.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t id = hue.id + k;
        // Saturation, brightness and alpha are the parameters that follow the hue, when the plugin has them.
        if (id >= table.size() || table[id].type != FF_TYPE_HUE + k)
            break;
        // Six digits say nothing about alpha, so no assignment is made for it and the 1.0 filled
        // in by parseHexColour goes unused.
        if (k == 3 && value.size() != 9)
            break;
        ParameterAssignment a;
        a.id = id;
        a.value = components[k];
        out.push_back(a);
    }
    return true;
}

}  // namespace

bool parseSetting(const std::vector<ParameterDescription>& table, const std::string& setting,
                  std::vector<ParameterAssignment>& out, std::string& error) {
    out.clear();
    // The first '=' divides name from value, so a value may hold more of them: "Title=a=b" sets
    // Title to "a=b".
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) {
        error = "\"" + setting + "\" is not Name=value";
        return false;
    }
    const std::string name = trim(setting.substr(0, equals));
    const std::string value = trim(setting.substr(equals + 1));
    const int index = findByName(table, name, [](const ParameterDescription& p) { return p.name; });
    if (index < 0) {
        std::vector<std::string> names;
        for (const ParameterDescription& p : table)
            names.push_back(p.name);
        error = "unknown parameter \"" + name + "\"; accepted: " + quotedList(names);
        return false;
    }
    const ParameterDescription& p = table[static_cast<size_t>(index)];
    ParameterAssignment a;
    a.id = p.id;
    const std::string what = "\"" + p.name + "\"";

    switch (p.type) {
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        if (!parseBoolean(value, a.value)) {
            error = what + " is on or off (on/off, true/false, yes/no, 1/0), not \"" + value + "\"";
            return false;
        }
        break;
    case FF_TYPE_OPTION: {
        const int element = findByName(p.elements, value, [](const OptionElement& e) { return e.name; });
        if (element < 0) {
            std::vector<std::string> names;
            for (const OptionElement& e : p.elements)
                names.push_back(e.name);
            error = "unknown option \"" + value + "\" for " + what + "; accepted: " + quotedList(names);
            return false;
        }
        // The assignment carries the element's own value, which need not be its position in the
        // list.
        a.value = p.elements[static_cast<size_t>(element)].value;
        break;
    }
    case FF_TYPE_TEXT:
    case FF_TYPE_FILE:
        // Text is taken without checks and may be empty, but trim has already removed the spaces
        // around it.
        a.isText = true;
        a.text = value;
        break;
    case FF_TYPE_BUFFER:
        error = what + " is a buffer parameter, which cannot be set from the command line";
        return false;
    default: {
        // A leading '#' can only mean a colour here. On success colourAssignments has already
        // filled out, so returning at once avoids the push_back at the end. A bad colour is
        // refused before anything is pushed, which leaves out empty.
        if (p.type == FF_TYPE_HUE && !value.empty() && value[0] == '#') {
            if (colourAssignments(table, p, value, out))
                return true;
            error = what + " takes a hue in 0..1 or a colour #RRGGBB or #RRGGBBAA, not \"" + value + "\"";
            return false;
        }
        double number = 0.0;
        // Whole means without a fractional part, not written without a point: "3.0" passes for an
        // integer and "2.5" does not.
        const bool integer = p.type == FF_TYPE_INTEGER;
        // Compared as the float the plugin receives, so "0.4" passes a range that starts at 0.4f.
        if (!parseNumber(value, number) || static_cast<float>(number) < p.min ||
            static_cast<float>(number) > p.max || (integer && number != std::floor(number))) {
            error = what + " takes " + (integer ? "a whole number" : "a number") + " in " + rangeText(p) +
                    ", not \"" + value + "\"";
            return false;
        }
        a.value = static_cast<float>(number);
        break;
    }
    }
    out.push_back(a);
    return true;
}

bool parseTimedSetting(const std::vector<ParameterDescription>& table, const std::string& text, TimedSetting& out,
                       std::string& error) {
    // The first colon ends the time, so later ones belong to the setting: "2.5:Title=a:b" gives
    // 2.5 seconds and "Title=a:b".
    const size_t colon = text.find(':');
    double seconds = 0.0;
    if (colon == std::string::npos || !parseNumber(trim(text.substr(0, colon)), seconds) || seconds < 0.0) {
        error = "\"" + text + "\" is not SECONDS:Name=value";
        return false;
    }
    // These fields are written before the setting is checked, so when parseSetting fails, out
    // already holds the new time and text but no assignments.
    out.seconds = seconds;
    out.setting = text.substr(colon + 1);
    return parseSetting(table, out.setting, out.assignments, error);
}
