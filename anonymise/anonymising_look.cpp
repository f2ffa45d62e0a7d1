#include "anonymise/anonymising_look.h"

#include "effect/sentinex.h"
#include "tools/ffgl_host/parameter_setting.h"

const std::vector<std::string> anonymisingSettings = {
    "Censor=Inside Boxes", "Censor Type=Gaussian", "Censor Amount=1", "Face Color Alpha=0",
    "Body Color Alpha=0",  "Box Fill=0",           "Labels=off",      "Lines=Off",
};

bool readAnonymiseLook(const std::vector<std::string>& settings, FrameLook& look, std::string& error) {
    Sentinex effect;
    std::vector<ParameterDescription> table;
    for (uint32_t id = 0; id < effect.GetNumParams(); ++id) {
        const FFGLParameterInfo* info = effect.GetParamInfo(id);
        ParameterDescription p;
        p.id = id;
        p.name = info->name;
        p.type = info->type;
        p.defaultValue = info->defaultValue;
        p.min = info->min;
        p.max = info->max;
        p.group = info->group;
        for (const FFGLParameterElement& e : info->elements)
            p.elements.push_back({e.name, e.value});
        table.push_back(p);
    }
    std::vector<std::string> all = anonymisingSettings;
    all.insert(all.end(), settings.begin(), settings.end());
    for (const std::string& setting : all) {
        std::vector<ParameterAssignment> assignments;
        if (!parseSetting(table, setting, assignments, error))
            return false;
        for (const ParameterAssignment& a : assignments)
            effect.SetFloatParameter(a.id, a.value);
    }
    look = effect.frameLook();
    return true;
}
