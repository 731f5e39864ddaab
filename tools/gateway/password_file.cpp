#include "password_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ravo_gateway {

BusResult<std::string> ReadPasswordFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Refusal(ErrorCategory::BadArgument,
                       "cannot read the password file " + path + ": " + std::strerror(errno));
    std::string text;
    char c;
    while (text.size() <= kMaxPasswordLength + 2 && file.get(c)) text += c;
    if (text.size() > kMaxPasswordLength + 2)
        return Refusal(ErrorCategory::BadArgument, "the password file " + path + " is longer than a password");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return Refusal(ErrorCategory::BadArgument, "the password file " + path + " is empty");
    if (text.size() > kMaxPasswordLength || text.find('\n') != std::string::npos)
        return Refusal(ErrorCategory::BadArgument, "the password file " + path + " must hold one line");
    return text;
}

}  // namespace ravo_gateway
