#include "MessageModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zeptora::mail {

namespace {

constexpr const char* ModuleFile = "zptmail-message.so";

struct Found {
    const MessageModule* module = nullptr;
    std::string why; // when there is none
};

Found loadBesideProgram() {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path folder = program.parent_path();
    // Beside the program in the build tree, in the package's library folder once installed.
    Found found;
    for (const std::filesystem::path& path : {folder / ModuleFile, folder / ZEPTORA_MODULE_FROM_BIN / ModuleFile}) {
        std::string why;
        if ((found.module = loadMessageModule(path.string(), &why)) != nullptr)
            return found;
        found.why += (found.why.empty() ? "" : "; ") + why;
    }
    return found;
}

} // namespace

const MessageModule* loadMessageModule(const std::string& path, std::string* why) {
    // Kept loaded: the conversions it hands out are its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    using Entry = const MessageModule* (*)();
    const auto entry = handle != nullptr ? reinterpret_cast<Entry>(dlsym(handle, "zptmail_message_module")) : nullptr;
    if (entry == nullptr) {
        const char* error = dlerror();
        if (why)
            *why = error != nullptr ? error : path + ": no zptmail_message_module";
        if (handle != nullptr)
            dlclose(handle);
        return nullptr;
    }
    return entry();
}

const MessageModule* findMessageModule(std::string* why) {
    static const Found found = loadBesideProgram();
    if (found.module == nullptr && why != nullptr)
        *why = found.why;
    return found.module;
}

const MessageModule& messageModule() {
    std::string why;
    const MessageModule* module = findMessageModule(&why);
    if (module == nullptr) {
        // The clients ask findMessageModule() before a message is read or built.
        std::fprintf(stderr, "zptmail: cannot load its message module: %s\n", why.c_str());
        std::abort();
    }
    return *module;
}

} // namespace zeptora::mail
