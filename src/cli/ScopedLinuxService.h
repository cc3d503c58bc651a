#pragma once

#include <memory>

// For the time of a command: the Linux implementation of one platform service, put in
// its slot of Platform::Current() when the slot is empty. The program installs the Linux
// set at start; a command run without it brings its own, and a test's fake is kept.
template <class Interface, class Implementation>
class ScopedLinuxService {
  public:
    explicit ScopedLinuxService(Interface*& slot) : slot_(slot) {
        if (slot_ == nullptr) {
            own_ = std::make_unique<Implementation>();
            slot_ = own_.get();
        }
    }
    ~ScopedLinuxService() {
        if (own_ != nullptr) {
            slot_ = nullptr;
        }
    }
    ScopedLinuxService(const ScopedLinuxService&) = delete;
    ScopedLinuxService& operator=(const ScopedLinuxService&) = delete;

  private:
    Interface*& slot_;
    std::unique_ptr<Implementation> own_;
};
