/*
 * Prints a plugin's description as labelled lines, followed by a table with one row per parameter.
 * How the default, range and options columns are filled depends on the parameter's type, and
 * columns that do not apply stay blank.
 */
#include "tools/ffgl_host/plugin_info_text.h"

#include <string>

namespace {

// %g drops trailing zeros, so 0.5 prints as "0.5" and 1 as "1".
std::string formatFloat(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

}  // namespace

void printPluginInfo(std::FILE* out, const PluginDescription& d, const std::vector<ParameterDescription>& table) {
    std::fprintf(out, "Plugin:      %s \"%s\" (%s)\n", d.id.c_str(), d.name.c_str(), pluginTypeName(d.type));
    std::fprintf(out, "FFGL API:    %u.%u\n", d.apiMajor, d.apiMinor);
    if (d.hasExtendedInfo) {
        std::fprintf(out, "Version:     %u.%u\n", d.versionMajor, d.versionMinor);
        std::fprintf(out, "Description: %s\n", d.description.c_str());
        std::fprintf(out, "About:       %s\n", d.about.c_str());
    }
    if (!d.shortName.empty())
        std::fprintf(out, "Short name:  %s\n", d.shortName.c_str());
    std::fprintf(out, "Inputs:      %u..%u\n", d.minInputs, d.maxInputs);
    std::fprintf(out, "Set time:    %s\n", d.setTimeSupported ? "supported" : "not supported");
    std::fprintf(out, "Top-left textures: %s\n", d.topLeftTextures ? "supported" : "not supported");
    std::fprintf(out, "Parameters (%zu):\n", table.size());
    // These column widths must match those of the row format below, or the headings drift from
    // their values.
    std::fprintf(out, "%4s  %-20s %-10s %-12s %-12s %-11s %s\n", "id", "name", "type", "default", "range",
                 "group", "options");
    for (const ParameterDescription& p : table) {
        std::string def, range, options;
        if (isTextParameter(p.type)) {
            def = "\"" + p.defaultText + "\"";
        } else if (p.type == FF_TYPE_OPTION) {
            // The default is a value, not an index, so the element nearest to it supplies the
            // name. A negative result means no element was found, and the bare number is printed
            // instead.
            const int e = nearestElement(p, p.defaultValue);
            def = e >= 0 ? p.elements[static_cast<size_t>(e)].name : formatFloat(p.defaultValue);
            for (const OptionElement& element : p.elements)
                options += (options.empty() ? "" : ", ") + element.name;
        } else if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT) {
            def = p.defaultValue > 0.5f ? "on" : "off";
        } else {
            def = formatFloat(p.defaultValue);
            range = formatFloat(p.min) + ".." + formatFloat(p.max);
        }
        // The fixed columns are cut at 511 characters if names or texts are very long. The options
        // are appended outside this buffer, so a long list stays whole.
        char line[512];
        std::snprintf(line, sizeof line, "%4u  %-20s %-10s %-12s %-12s %-11s ", p.id, p.name.c_str(),
                      parameterTypeName(p.type), def.c_str(), range.c_str(), p.group.c_str());
        std::string text = line + options + (p.visible ? "" : " (hidden)");
        // Padding of the last columns would otherwise leave trailing spaces on rows without
        // options.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::fprintf(out, "%s\n", text.c_str());
    }
}

