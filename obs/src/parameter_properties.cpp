/*
 * Turns a parameter table into OBS controls, default settings and a flat array of effect values.
 * The functions that build these walk the table by id and switch on the same types, so a type's
 * control, default and read-back must agree on key and storage kind. A hue entry acts for the
 * colour components right after it, and colourComponentCount decides how far that colour reaches.
 * No state is kept between calls.
 */
#include "parameter_properties.h"

#include <cmath>
#include <string>

#include "colour_hsv.h"

namespace {

// A slider step that gives two or three significant digits over the range.
double sliderStep(const ParameterDescription& p) {
    const double range = static_cast<double>(p.max) - static_cast<double>(p.min);
    if (p.type == FF_TYPE_INTEGER)
        return 1.0;
    // Negated so that a NaN range is caught along with zero and negative ones, before log10 sees
    // them.
    if (!(range > 0.0))
        return 0.01;
    // A range of 160 has a log10 of about 2.2, floored to 2, so the step is 1; a range of 1 gives
    // 0.01.
    return std::pow(10.0, std::floor(std::log10(range)) - 2.0);
}

// Hue itself is excluded, because its entry carries the picker for the whole colour.
bool isColourComponent(uint32_t type) { return type > FF_TYPE_HUE && type <= FF_TYPE_ALPHA; }

// `hue` must be the id of a hue entry. Components the table lacks count as 1, so a lone hue
// becomes a full, opaque colour.
HsvaColour defaultColour(const std::vector<ParameterDescription>& table, size_t hue) {
    const size_t n = colourComponentCount(table, hue);
    HsvaColour c;
    c.hue = table[hue].defaultValue;
    c.saturation = n > 1 ? table[hue + 1].defaultValue : 1.0f;
    c.brightness = n > 2 ? table[hue + 2].defaultValue : 1.0f;
    c.alpha = n > 3 ? table[hue + 3].defaultValue : 1.0f;
    return c;
}

// Null when nearestElement finds none; otherwise points into the table's own elements, so it lasts
// only as long as they do.
const OptionElement* defaultElement(const ParameterDescription& p) {
    const int e = nearestElement(p, p.defaultValue);
    return e < 0 ? nullptr : &p.elements[static_cast<size_t>(e)];
}

void addProperty(obs_properties_t* group, const std::vector<ParameterDescription>& table, size_t id) {
    const ParameterDescription& p = table[id];
    const char* name = p.name.c_str();
    switch (p.type) {
    case FF_TYPE_BOOLEAN:
        obs_properties_add_bool(group, name, name);
        break;
    case FF_TYPE_OPTION: {
        obs_property_t* list = obs_properties_add_list(group, name, name, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
        for (const OptionElement& e : p.elements)
            obs_property_list_add_string(list, e.name.c_str(), e.name.c_str());
        break;
    }
    case FF_TYPE_HUE:
        obs_properties_add_color_alpha(group, name, name);
        break;
    case FF_TYPE_STANDARD:
    case FF_TYPE_INTEGER:
        // Integers share the float slider, with a step of 1, so both types are stored as doubles.
        obs_properties_add_float_slider(group, name, name, p.min, p.max, sliderStep(p));
        break;
    default:  // types this effect does not use have no control
        break;
    }
}

}  // namespace

size_t colourComponentCount(const std::vector<ParameterDescription>& table, size_t id) {
    if (id >= table.size() || table[id].type != FF_TYPE_HUE)
        return 0;
    size_t n = 1;
    // Types must follow in exact order: hue, saturation, alpha counts 2, because the third entry
    // is not brightness.
    while (n < 4 && id + n < table.size() && table[id + n].type == FF_TYPE_HUE + n)
        ++n;
    return n;
}

void addParameterProperties(obs_properties_t* properties, const std::vector<ParameterDescription>& table) {
    std::vector<std::string> groups;
    std::vector<obs_properties_t*> groupProperties;
    for (size_t id = 0; id < table.size(); ++id) {
        const ParameterDescription& p = table[id];
        if (!p.visible || isColourComponent(p.type))
            continue;
        obs_properties_t* target = properties;
        if (!p.group.empty()) {
            size_t g = 0;
            // Parameters of one group need not be adjacent: later ones join the group made for the
            // first, and groups keep the order of first appearance.
            while (g < groups.size() && groups[g] != p.group)
                ++g;
            if (g == groups.size()) {
                groups.push_back(p.group);
                groupProperties.push_back(obs_properties_create());
                // Group keys must not clash with parameter names ("Censor" is both).
                const std::string key = "group." + p.group;
                obs_properties_add_group(properties, key.c_str(), p.group.c_str(), OBS_GROUP_NORMAL,
                                         groupProperties.back());
            }
            target = groupProperties[g];
        }
        addProperty(target, table, id);
    }
}

// Hidden parameters get defaults too, unlike controls.
void setParameterDefaults(obs_data_t* settings, const std::vector<ParameterDescription>& table) {
    for (size_t id = 0; id < table.size(); ++id) {
        const ParameterDescription& p = table[id];
        const char* name = p.name.c_str();
        switch (p.type) {
        case FF_TYPE_BOOLEAN:
            obs_data_set_default_bool(settings, name, p.defaultValue > 0.5f);
            break;
        case FF_TYPE_OPTION:
            // An option without a matching element gets no default string.
            if (const OptionElement* e = defaultElement(p))
                obs_data_set_default_string(settings, name, e->name.c_str());
            break;
        case FF_TYPE_HUE:
            obs_data_set_default_int(settings, name, obsColourFromHsva(defaultColour(table, id)));
            break;
        case FF_TYPE_STANDARD:
        case FF_TYPE_INTEGER:
            obs_data_set_default_double(settings, name, p.defaultValue);
            break;
        default:
            break;
        }
    }
}

std::vector<float> parameterValues(obs_data_t* settings, const std::vector<ParameterDescription>& table) {
    std::vector<float> values(table.size());
    for (size_t id = 0; id < table.size(); ++id)
        values[id] = table[id].defaultValue;
    // A separate pass, because a hue writes ahead into its components' slots; filling defaults in
    // this loop would overwrite them.
    for (size_t id = 0; id < table.size(); ++id) {
        const ParameterDescription& p = table[id];
        const char* name = p.name.c_str();
        switch (p.type) {
        case FF_TYPE_BOOLEAN:
            values[id] = obs_data_get_bool(settings, name) ? 1.0f : 0.0f;
            break;
        case FF_TYPE_OPTION: {
            const std::string chosen = obs_data_get_string(settings, name);
            // A name that matches no element leaves the default value in place.
            for (const OptionElement& e : p.elements)
                if (e.name == chosen)
                    values[id] = e.value;
            break;
        }
        case FF_TYPE_HUE: {
            const HsvaColour c = hsvaFromObsColour(static_cast<uint32_t>(obs_data_get_int(settings, name)));
            const float components[4] = {c.hue, c.saturation, c.brightness, c.alpha};
            const size_t n = colourComponentCount(table, id);
            for (size_t k = 0; k < n; ++k)
                values[id + k] = components[k];
            break;
        }
        case FF_TYPE_STANDARD:
        case FF_TYPE_INTEGER: {
            const double v = obs_data_get_double(settings, name);
            // Infinity or NaN in the settings keeps the default instead of reaching the effect.
            if (std::isfinite(v))
                values[id] = static_cast<float>(v);
            break;
        }
        default:
            break;
        }
    }
    return values;
}
