// Option parameters as enums: each enum lists its elements in value order and ends in Count, and
// specialises OptionTable with the parameter's name and its elements' names, next to the enum.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class Option>
struct OptionTable;  // static constexpr const char* parameter; static constexpr const char* names[];

template <class Option>
constexpr int optionCount() {
    static_assert(std::size(OptionTable<Option>::names) == static_cast<size_t>(Option::Count),
                  "an option's names and its enum must list the same elements");
    return static_cast<int>(Option::Count);
}

// Element index to option, clamped to the enum's range: the one place an option is bounded.
template <class Option>
constexpr Option clampOption(int index) {
    return static_cast<Option>(std::clamp(index, 0, optionCount<Option>() - 1));
}

template <class Option>
const char* optionName(Option option) {
    return OptionTable<Option>::names[static_cast<int>(option)];
}

// Every element in value order, for loops over an option.
template <class Option>
std::vector<Option> optionValues() {
    std::vector<Option> values;
    for (int i = 0; i < optionCount<Option>(); ++i)
        values.push_back(static_cast<Option>(i));
    return values;
}
