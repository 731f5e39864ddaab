// Python literals for the generated modules (generated_files.h).
#pragma once

#include <string>

namespace ravo_client {

// A double-quoted Python string holding text.
inline std::string PythonString(const std::string &text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace ravo_client
