#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace orvek::webview {

// Values registered once at start-up and kept for the whole run, found by
// their type. Registering a type twice is refused; asking for a type that was
// never registered is a programming error and stops the program.
class StateRegistry {
  public:
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
            .second;
    }

    template <typename T>
    T& get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) {
            std::fputs("state not managed\n", stderr);
            std::abort();
        }
        return *static_cast<T*>(it->second.get());
    }

    template <typename T>
    bool has() const {
        std::lock_guard lock(mutex_);
        return values_.contains(std::type_index(typeid(T)));
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orvek::webview
