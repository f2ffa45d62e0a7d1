/*
 * Builds the look to draw with by layering values in one set: defaults, then the fixed anonymising
 * values, then the user's settings in order, each layer overwriting the one below. Settings are
 * parsed by name against a table converted from the effect's own, whose ids are positions in that
 * table.
 */
#include "anonymise/anonymising_look.h"

#include "effect/look_reading.h"
#include "track/parameters.h"
#include "ffgl/reader/parameter_setting.h"

namespace {

// The effect's parameter table in the form the host's "Name=value" reader takes.
std::vector<ParameterDescription> settingTable() {
    std::vector<ParameterDescription> table;
    const std::vector<ParameterEntry>& entries = parameterTable();
    for (size_t id = 0; id < entries.size(); ++id) {
        const ParameterEntry& e = entries[id];
        ParameterDescription p;
        // The id is the entry's position, so an assignment parsed from this table can go straight
        // to setParameterValue.
        p.id = static_cast<uint32_t>(id);
        p.name = e.name;
        p.type = e.type;
        p.defaultValue = e.defaultValue;
        p.min = e.min;
        p.max = e.max;
        p.group = e.group;
        // A choice's value is its position as a float: the first element is 0, the second 1.
        for (size_t i = 0; i < e.elements.size(); ++i)
            p.elements.push_back({e.elements[i], static_cast<float>(i)});
        table.push_back(p);
    }
    return table;
}

}  // namespace

void applyAnonymisingLook(mire::ParameterValues& values) {
    setParameterValue(values, pCensor, static_cast<float>(CensorMode::InsideBoxes));
    setParameterValue(values, pCensorType, static_cast<float>(CensorType::Gaussian));
    setParameterValue(values, pCensorAmount, 1.0f);
    setParameterValue(values, pFaceColorAlpha, 0.0f);
    setParameterValue(values, pBodyColorAlpha, 0.0f);
    setParameterValue(values, pBoxFill, 0.0f);
    setParameterValue(values, pLabels, 0.0f);
    setParameterValue(values, pLines, static_cast<float>(LineLayout::Off));
}

// On failure the look is left untouched, as it is assigned only after the last setting has parsed.
bool readAnonymiseLook(const std::vector<std::string>& settings, FrameLook& look, std::string& error) {
    mire::ParameterValues values = defaultParameterValues();
    applyAnonymisingLook(values);
    const std::vector<ParameterDescription> table = settingTable();
    for (const std::string& setting : settings) {
        // One setting may yield several assignments, so the list is made anew for each.
        std::vector<ParameterAssignment> assignments;
        if (!parseSetting(table, setting, assignments, error))
            return false;
        for (const ParameterAssignment& a : assignments)
            setParameterValue(values, a.id, a.value);
    }
    look = readFrameLook(values);
    return true;
}
