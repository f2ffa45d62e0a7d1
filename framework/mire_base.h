// mire::Base: the Mireline effects' shared layer between the SDK plugin base and an effect.
// It owns the parameter values (indexed by id), registers each parameter with the
// SDK's information store, answers the host's get/set calls, and keeps the effect's own clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_plugin.h"
#include "framework/option_table.h"
#include "framework/parameter_values.h"

namespace mire {

// Clock step for a frame at `now` after one at `lastTime` (negative: no frame yet): 1/60 on the
// first frame, the elapsed time capped at 0.1 s, 0 when the clock did not advance.
double frameStep(double lastTime, double now);

class Base : public CFFGLPlugin {
public:
    Base();
    ~Base() override = default;

    FFResult SetFloatParameter(uint32_t id, float value) override;
    FFResult SetTextParameter(uint32_t id, const char* value) override;
    float GetFloatParameter(uint32_t id) override;
    const char* GetTextParameter(uint32_t id) override;

    // Reading rules shared by every consumer.
    const ParameterValues& parameterValues() const { return parameters; }
    float value(uint32_t id) const { return parameters.value(id); }
    int optionValue(uint32_t id) const { return parameters.optionValue(id); }
    template <class Option>
    Option option(uint32_t id) const {
        return parameters.option<Option>(id);
    }
    bool boolValue(uint32_t id) const { return parameters.boolValue(id); }
    Color readColor(uint32_t hueId) const { return parameters.readColor(hueId); }

protected:
    void setGroup(const std::string& label) { group = label; }
    uint32_t addFloat(const char* name, float defaultValue, float min, float max);
    uint32_t addInt(const char* name, float defaultValue, float min, float max);
    uint32_t addBool(const char* name, bool defaultValue);
    uint32_t addOption(const char* name, const std::vector<const char*>& elements, int defaultIndex);
    // Declares the option its table names, with its elements in enum order.
    template <class Option>
    uint32_t addOption(Option defaultValue) {
        using Table = OptionTable<Option>;
        return addOption(Table::parameter, {std::begin(Table::names), std::begin(Table::names) + optionCount<Option>()},
                         static_cast<int>(defaultValue));
    }
    uint32_t addColor(const char* name, float r, float g, float b, float a);

    // Reads the steady clock and moves time, deltaTime and lastTime on by one frame.
    void advanceClock();

    // Frame clock, seconds since construction.
    double time = 0.0;
    double deltaTime = 1.0 / 60.0;
    double lastTime = -1.0;
    int64_t startTime = 0;

private:
    uint32_t declare(const char* name, int32_t type, float defaultValue);

    ParameterValues parameters;
    std::string group;
};

}  // namespace mire
