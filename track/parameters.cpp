/*
 * Expands the parameter list into a table built once, whose index is the parameter id, and reads
 * and writes plain value records through it. That index holds because the ParameterId enum expands
 * the same list in the same order, so a macro here must add as many entries as its counterpart
 * there adds ids.
 */
#include "track/parameters.h"

#include <cmath>
#include <iterator>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffgl_hsv.h"

namespace {

std::vector<ParameterEntry> buildTable() {
    std::vector<ParameterEntry> table;
    // Holds the latest group label, which add copies into each entry until the next
    // PARAMETER_GROUP.
    std::string group;
    auto add = [&](std::string name, uint32_t type, float value, float min = 0.0f, float max = 1.0f) {
        table.push_back({std::move(name), type, value, min, max, {}, group});
    };
#define PARAMETER_GROUP(label) group = label;
#define PARAMETER_FLOAT(Id, name, def, min, max) add(name, FF_TYPE_STANDARD, def, min, max);
#define PARAMETER_INT(Id, name, def, min, max) \
    add(name, FF_TYPE_INTEGER, static_cast<float>(def), static_cast<float>(min), static_cast<float>(max));
#define PARAMETER_BOOL(Id, name, def) add(name, FF_TYPE_BOOLEAN, (def) ? 1.0f : 0.0f);
// The elements go to the entry that add has just pushed, so the two statements must stay together.
// Min and max keep their 0 and 1; the element count is what setParameterValue passes on for the
// range.
#define PARAMETER_OPTION(Id, Enum, def)                                          \
    add(OptionTable<Enum>::parameter, FF_TYPE_OPTION, static_cast<float>(Enum::def)); \
    table.back().elements.assign(std::begin(OptionTable<Enum>::names), std::end(OptionTable<Enum>::names));
#define PARAMETER_COLOR(Id, name, r, g, b, a)                 \
    {                                                         \
        const ffgl::Hsv hsv = ffgl::rgbToHsv(r, g, b);        \
        add(name, FF_TYPE_HUE, hsv.h);                        \
        add(name " Sat", FF_TYPE_SATURATION, hsv.s);          \
        add(name " Bri", FF_TYPE_BRIGHTNESS, hsv.v);          \
        add(name " Alpha", FF_TYPE_ALPHA, a);                 \
    }
#include "track/parameter_list.inc"
    return table;
}

}  // namespace

const std::vector<ParameterEntry>& parameterTable() {
    static const std::vector<ParameterEntry> table = buildTable();
    return table;
}

mire::ParameterValues defaultParameterValues() {
    mire::ParameterValues values;
    for (const ParameterEntry& entry : parameterTable())
        values.values.push_back(entry.defaultValue);
    return values;
}

int findParameter(std::string_view name) {
    const std::vector<ParameterEntry>& table = parameterTable();
    for (size_t id = 0; id < table.size(); ++id)
        if (table[id].name == name)
            return static_cast<int>(id);
    return -1;
}

// True means that the id exists, not that the value changed: a NaN returns true as well. The
// second size check covers a record shorter than the table.
bool setParameterValue(mire::ParameterValues& values, uint32_t id, float x) {
    const std::vector<ParameterEntry>& table = parameterTable();
    if (id >= table.size() || id >= values.values.size())
        return false;
    if (std::isfinite(x)) {
        const ParameterEntry& entry = table[id];
        values.values[id] = mire::acceptedValue(entry.type, entry.min, entry.max, entry.elements.size(), x);
    }
    return true;
}
