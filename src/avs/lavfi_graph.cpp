#include "avs/lavfi_graph.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <mutex>

#include "avs/clip.h"

#ifndef ENC_FILTERS_MODULE_DIR
#define ENC_FILTERS_MODULE_DIR "../lib/encuadrometro"
#endif

namespace avs {

namespace {

// The folder of the running program: the module sits beside it in the build tree and in
// ENC_FILTERS_MODULE_DIR, relative to it, once installed.
std::string programFolder() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    const std::string exe(path.data(), static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

struct LoadedModule {
    CreateLavfiGraphFunction create = nullptr;
    std::string error;
};

const LoadedModule& filtersModule() {
    static LoadedModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = programFolder();
        std::string why;
        for (const std::string& path : {folder + "/" + kFiltersModuleFile,
                                        folder + "/" + ENC_FILTERS_MODULE_DIR + "/" + kFiltersModuleFile}) {
            if (access(path.c_str(), F_OK) != 0) continue;
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept until the program ends
            if (!handle) {
                const char* text = dlerror();
                why = text ? text : path;
                continue;
            }
            module.create = reinterpret_cast<CreateLavfiGraphFunction>(dlsym(handle, kFiltersModuleEntry));
            if (module.create) return;
            why = path + " is not the filters module";
        }
        module.error = why.empty() ? std::string("the filters module ") + kFiltersModuleFile +
                                         " is missing (looked in " + folder + " and " + folder + "/" +
                                         ENC_FILTERS_MODULE_DIR + ")"
                                   : "the filters module cannot be loaded: " + why;
    });
    return module;
}

}  // namespace

std::unique_ptr<LavfiGraph> createLavfiGraph(const LavfiGraphSetup& setup) {
    const LoadedModule& module = filtersModule();
    if (!module.create) throw Error(module.error);
    std::array<char, 512> error{};
    std::unique_ptr<LavfiGraph> graph(module.create(&setup, error.data(), static_cast<int>(error.size())));
    if (!graph) throw Error(error.data());
    return graph;
}

}  // namespace avs
