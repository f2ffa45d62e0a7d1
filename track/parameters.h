// The effect's parameters as data, all from track/parameter_list.inc: their ids, the defaults the
// records that mirror them start from, and a table by id for programs that set them by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/parameter_values.h"
#include "track/options.h"

// Parameter ids, in declaration order; a colour's hue comes first, then its Sat, Bri and Alpha.
enum ParameterId : uint32_t {
#define PARAMETER_GROUP(label)
#define PARAMETER_FLOAT(Id, name, def, min, max) p##Id,
#define PARAMETER_INT(Id, name, def, min, max) p##Id,
#define PARAMETER_BOOL(Id, name, def) p##Id,
#define PARAMETER_OPTION(Id, Enum, def) p##Id,
#define PARAMETER_COLOR(Id, name, r, g, b, a) p##Id, p##Id##Sat, p##Id##Bri, p##Id##Alpha,
#include "track/parameter_list.inc"
    parameterCount
};

// Each parameter's default in the type its reader gives; a colour as the RGBA it is declared with.
namespace parameterDefault {
#define PARAMETER_GROUP(label)
#define PARAMETER_FLOAT(Id, name, def, min, max) inline constexpr float Id = def;
#define PARAMETER_INT(Id, name, def, min, max) inline constexpr int Id = def;
#define PARAMETER_BOOL(Id, name, def) inline constexpr bool Id = def;
#define PARAMETER_OPTION(Id, Enum, def) inline constexpr ::Enum Id = ::Enum::def;
#define PARAMETER_COLOR(Id, name, r, g, b, a) inline constexpr mire::Color Id{r, g, b, a};
#include "track/parameter_list.inc"
}  // namespace parameterDefault

// One parameter as a host sees it.
struct ParameterEntry {
    std::string name;
    uint32_t type = 0;          // FF_TYPE_*
    float defaultValue = 0.0f;  // what a new instance holds; a colour's parts in hue, saturation, brightness
    float min = 0.0f, max = 1.0f;
    std::vector<const char*> elements;  // an option's element names, element i has the value i
    std::string group;
};

// Every parameter, indexed by id.
const std::vector<ParameterEntry>& parameterTable();

// The values of a new instance.
mire::ParameterValues defaultParameterValues();

// The id of the parameter with this name, or -1.
int findParameter(std::string_view name);

// Sets a parameter as the effect's set-parameter call does: clamped to its range or elements; NaN
// and infinity leave it as it is. False for an id beyond the table.
bool setParameterValue(mire::ParameterValues& values, uint32_t id, float x);
