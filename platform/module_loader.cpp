#include "platform/module_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifdef RAVO_TEST_DRIVER_DIRECTORY
#include "platform/test_driver_directory.h"
#endif

namespace ravo::platform {
namespace {

constexpr unsigned kPathMax = 4096;
// Room for the loader's list of search directories; a longer list is not
// searched at all.
constexpr unsigned kSearchListBytes = 16384;

ModuleHandle OpenPath(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// "<directory>/<name>"; false when it does not fit.
bool JoinPath(const char *directory, const char *name, char *out, unsigned outSize) {
    const std::size_t directoryLength = std::strlen(directory), nameLength = std::strlen(name);
    const bool slash = directoryLength > 0 && directory[directoryLength - 1] == '/';
    if (directoryLength + (slash ? 0 : 1) + nameLength >= outSize) return false;
    std::memcpy(out, directory, directoryLength);
    if (!slash) out[directoryLength] = '/';
    std::memcpy(out + directoryLength + (slash ? 0 : 1), name, nameLength + 1);
    return true;
}

ModuleHandle OpenIn(const char *directory, const char *soName) {
    char path[kPathMax];
    return JoinPath(directory, soName, path, sizeof path) ? OpenPath(path) : nullptr;
}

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

// The directories the dynamic loader would search for a module this code
// opens (LD_LIBRARY_PATH, run paths, system directories), in order. Each
// absolute one is tried by full path; an empty or relative element, which
// stands for the working directory, is passed over and reported.
ModuleHandle OpenInSearchDirectories(const char *soName, bool &passedOver) {
    Dl_info info{};
    link_map *self = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&OwnDirectory), &info, reinterpret_cast<void **>(&self),
                RTLD_DL_LINKMAP) == 0 ||
        self == nullptr) {
        passedOver = true;
        return nullptr;
    }
    Dl_serinfo size{};
    alignas(Dl_serinfo) unsigned char storage[kSearchListBytes];
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size > sizeof storage) {
        passedOver = true;
        return nullptr;
    }
    auto *list = reinterpret_cast<Dl_serinfo *>(storage);
    list->dls_size = size.dls_size;
    list->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFO, list) != 0) {
        passedOver = true;
        return nullptr;
    }
    // The entries follow the header in the same storage.
    const auto *paths = reinterpret_cast<const Dl_serpath *>(storage + offsetof(Dl_serinfo, dls_serpath));
    for (unsigned i = 0; i < list->dls_cnt; ++i) {
        const char *directory = paths[i].dls_name;
        if (directory == nullptr || directory[0] != '/') {
            passedOver = true;
            continue;
        }
        if (ModuleHandle module = OpenIn(directory, soName)) return module;
    }
    return nullptr;
}

#ifdef RAVO_TEST_DRIVER_DIRECTORY
// Each absolute directory of a colon-separated list, in order.
ModuleHandle OpenInListedDirectories(const char *list, const char *soName) {
    char directory[kPathMax];
    for (const char *start = list;;) {
        const char *end = std::strchr(start, ':');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
        if (length > 0 && length < sizeof directory && start[0] == '/') {
            std::memcpy(directory, start, length);
            directory[length] = '\0';
            if (ModuleHandle module = OpenIn(directory, soName)) return module;
        }
        if (end == nullptr) return nullptr;
        start = end + 1;
    }
}
#endif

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
#ifdef RAVO_TEST_DRIVER_DIRECTORY
    // Test builds only: the directories the test names, and nothing else.
    if (const char *testDirectories = std::getenv(kTestDriverDirectoryVariable))
        return OpenInListedDirectories(testDirectories, soName);
#endif
    char directory[kPathMax];
    if (OwnDirectory(directory, sizeof directory)) {
        if (ModuleHandle module = OpenIn(directory, soName)) return module;
    }
    bool passedOver = false;
    if (ModuleHandle module = OpenInSearchDirectories(soName, passedOver)) return module;
    // Only when no search element stands for the working directory may the
    // loader search by name itself, which adds its cache of system libraries.
    return passedOver ? nullptr : OpenPath(soName);
}

void *FindEntry(ModuleHandle module, const char *entryName) {
    if (module == nullptr || entryName == nullptr) return nullptr;
    return dlsym(module, entryName);
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace ravo::platform
