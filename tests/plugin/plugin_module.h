// A plug-in module loaded by the test hosts: a shared object through dlopen, or on Windows a DLL
// through LoadLibrary.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vesperine::plugintest {

class PluginModule {
public:
    explicit PluginModule(const char* path) {
#ifdef _WIN32
        handle_ = LoadLibraryA(path);
        if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
#endif
    }
    ~PluginModule() {
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* handle() const { return reinterpret_cast<void*>(handle_); }
    // The address of an exported symbol, or null.
    template <class T>
    T symbol(const char* name) const {
        if (!handle_) return nullptr;
#ifdef _WIN32
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
        return reinterpret_cast<T>(dlsym(handle_, name));
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string error_;
};

}  // namespace vesperine::plugintest
