#include "MessageModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zeptora::mail {

namespace {

constexpr const char* ModuleFile = "zptmail-message.so";

const MessageModule* loadBesideProgram() {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path folder = program.parent_path();
    // Beside the program in the build tree, in the package's library folder once installed.
    std::string whyNot;
    for (const std::filesystem::path& path : {folder / ModuleFile, folder / ZEPTORA_MODULE_FROM_BIN / ModuleFile}) {
        std::string why;
        if (const MessageModule* module = loadMessageModule(path.string(), &why))
            return module;
        whyNot += (whyNot.empty() ? "" : "; ") + why;
    }
    // Nothing could be read or sent right without it.
    std::fprintf(stderr, "zptmail: cannot load its message module: %s\n", whyNot.c_str());
    std::abort();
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

const MessageModule& messageModule() {
    static const MessageModule* const module = loadBesideProgram();
    return *module;
}

} // namespace zeptora::mail
