// "Name=value" settings from the command line, checked against the plugin's parameter table and
// turned into the values the plugin receives through code 8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/reader/plugin_module.h"

struct ParameterAssignment {
    uint32_t id = 0;
    float value = 0.0f;
    bool isText = false;
    std::string text;
};

// One setting, applied when the clip reaches `seconds` (0 for settings made before the first frame).
struct TimedSetting {
    double seconds = 0.0;
    std::string setting;  // "Name=value" as given, for messages
    std::vector<ParameterAssignment> assignments;
};

// Parses "Name=value". Names match exactly, else ignoring case. Values by type: booleans and events
// on/off/true/false/yes/no/1/0; options an element name; integers a whole number in range; other
// numbers a number in range; a colour's hue parameter also "#RRGGBB" or "#RRGGBBAA", which sets
// the colour's hue, saturation, brightness (and alpha) together; text and file any text.
// False with a one-line message naming what is wrong and what is accepted.
bool parseSetting(const std::vector<ParameterDescription>& table, const std::string& setting,
                  std::vector<ParameterAssignment>& out, std::string& error);

// Parses "SECONDS:Name=value".
bool parseTimedSetting(const std::vector<ParameterDescription>& table, const std::string& text, TimedSetting& out,
                       std::string& error);
