// Comma-separated numbers from a command-line value ("0.995,0.997"); an unreadable item reads as 0.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

template <typename Number>
std::vector<Number> numberList(const std::string& text) {
    std::vector<Number> values;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        values.push_back(static_cast<Number>(std::atof(item.c_str())));
    return values;
}
