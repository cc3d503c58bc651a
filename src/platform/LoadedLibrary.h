#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <type_traits>

// A shared library loaded when first needed (dlopen) instead of linked, for the libraries
// that few runs use and that would cost every start-up of the program: it stays loaded
// for the process's life, as its state lives in it.
class LoadedLibrary {
  public:
    // The first of `names` (sonames) that loads.
    explicit LoadedLibrary(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) {
                break;
            }
        }
    }

    // Points `function` at the library's function `name`.
    template <class Function>
    void Resolve(Function& function, const char* name) {
        function = handle_ != nullptr ? reinterpret_cast<Function>(dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && function != nullptr;
    }

    // True when the library loaded and every Resolve found its function.
    bool Complete() const { return handle_ != nullptr && complete_; }

  private:
    void* handle_ = nullptr;
    bool complete_ = true;
};
