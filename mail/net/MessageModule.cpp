/*
 * Finds the message module's shared object, checks that it fits this program and hands out its
 * table of functions. messageModule() asks findMessageModule(), whose first call runs
 * loadBesideProgram(); that tries two paths built from the running executable's folder through
 * loadMessageModule(). Within a load the order matters: the layout is compared before the table's
 * entry is called, so a table of another shape is refused unread. The outcome, table or reasons,
 * stays in one static for the life of the process, while loadMessageModule() itself remembers
 * nothing.
 */
#include "MessageModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
        // Reached only after a failed try, so with reasons A and B the caller gets "A; B"; a
        // success on the second path returns before the first reason is shown.
        found.why += (found.why.empty() ? "" : "; ") + why;
    }
    return found;
}

} // namespace

const MessageModule* loadMessageModule(const std::string& path, std::string* why) {
    // Kept loaded: the conversions it hands out are its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    using Layout = MessageModuleLayout (*)();
    using Entry = const MessageModule* (*)();
    // Neither lookup runs on a null handle: a dlsym() here would replace the error that dlerror()
    // is to report for dlopen() below.
    const auto layout =
        handle != nullptr ? reinterpret_cast<Layout>(dlsym(handle, "zptmail_message_module_layout")) : nullptr;
    const auto entry = handle != nullptr ? reinterpret_cast<Entry>(dlsym(handle, "zptmail_message_module")) : nullptr;
    if (handle == nullptr) {
        const char* error = dlerror();
        if (why)
            *why = error != nullptr ? error : path + ": cannot be loaded";
        return nullptr;
    }
    std::string refusal;
    if (entry == nullptr)
        refusal = path + ": no zptmail_message_module";
    else if (layout == nullptr)
        refusal = path + ": a message module of another version (it tells no layout)";
    else if (const MessageModuleLayout told = layout(); told.version != OwnMessageModuleLayout.version ||
                                                        told.size != OwnMessageModuleLayout.size ||
                                                        told.headerSize != OwnMessageModuleLayout.headerSize)
        refusal = path + ": a message module of another version (version " + std::to_string(told.version) + ", " +
                  std::to_string(told.size) + "-byte table, " + std::to_string(told.headerSize) +
                  "-byte headers; this zptmail's: version " + std::to_string(OwnMessageModuleLayout.version) + ", " +
                  std::to_string(OwnMessageModuleLayout.size) + ", " +
                  std::to_string(OwnMessageModuleLayout.headerSize) + ")";
    if (!refusal.empty()) {
        if (why)
            *why = refusal;
        // Gives back the handle only: under RTLD_NODELETE the refused module's code stays mapped.
        dlclose(handle);
        return nullptr;
    }
    return entry();
}

const MessageModule* findMessageModule(std::string* why) {
    // Initialized once, even when threads meet here, so a failure is remembered too: a module
    // installed later is found only after a restart.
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
