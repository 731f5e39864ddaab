// The case files of tests/client/cases, which the Python package's tests
// read too: one table per rule, so both languages are held to the same rows.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace clienttest {

inline nlohmann::json CaseFile(const std::string &name) {
    std::ifstream in(std::string(RAVO_SOURCE_DIR) + "/tests/client/cases/" + name);
    return nlohmann::json::parse(in);
}

}  // namespace clienttest
