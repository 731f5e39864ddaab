#include "platform/module_loader.h"

#include <dlfcn.h>

#include <cstring>

namespace ravo::platform {
namespace {

constexpr unsigned kPathMax = 4096;

// Directory (with its trailing slash) of the shared object holding this code.
bool OwnDirectory(char *out, unsigned outSize) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) return false;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) return false;
    const auto length = static_cast<unsigned>(slash - info.dli_fname + 1);
    if (length >= outSize) return false;
    std::memcpy(out, info.dli_fname, length);
    out[length] = '\0';
    return true;
}

}  // namespace

bool SharedObjectName(const char *moduleFileName, char *out, unsigned outSize) {
    if (moduleFileName == nullptr || moduleFileName[0] == '\0') return false;
    const char *dot = std::strrchr(moduleFileName, '.');
    const std::size_t baseLength =
        dot != nullptr ? static_cast<std::size_t>(dot - moduleFileName) : std::strlen(moduleFileName);
    if (baseLength == 0 || baseLength + 7 > outSize) return false;
    std::memcpy(out, "lib", 3);
    for (std::size_t i = 0; i < baseLength; ++i) {
        const char c = moduleFileName[i];
        out[3 + i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::memcpy(out + 3 + baseLength, ".so", 4);
    return true;
}

ModuleHandle LoadModule(const char *moduleFileName) {
    char soName[256];
    if (!SharedObjectName(moduleFileName, soName, sizeof soName)) return nullptr;
    char path[kPathMax];
    if (OwnDirectory(path, sizeof path) && std::strlen(path) + std::strlen(soName) < sizeof path) {
        std::strcat(path, soName);
        if (ModuleHandle module = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return dlopen(soName, RTLD_NOW | RTLD_LOCAL);
}

void *FindEntry(ModuleHandle module, const char *entryName) {
    if (module == nullptr || entryName == nullptr) return nullptr;
    return dlsym(module, entryName);
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace ravo::platform
