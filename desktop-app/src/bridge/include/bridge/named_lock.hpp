#pragma once

// A value behind a mutex that has a name. The value is reached only through
// a `Hold`, which keeps the mutex locked for as long as it lives.
//
// A hold that is destroyed while an exception unwinds through it may have
// left the value half-changed: the lock is then poisoned, and every later
// attempt to take it panics with the lock's name ("login lock", "logout
// lock", "unread lock"). Nothing recovers from that; it marks a programming
// error, as does a mutex that the system refuses to lock.

#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/panic.hpp"

namespace orvek {

template <typename T>
class NamedLock {
  public:
    class Hold {
      public:
        Hold(Hold&&) noexcept = default;
        Hold& operator=(Hold&&) noexcept = default;
        ~Hold() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
                owner_->poisoned_ = true;
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        // Releases the mutex before the hold ends.
        void unlock() { lock_.unlock(); }
        bool holds() const { return lock_.owns_lock(); }

      private:
        friend class NamedLock;
        explicit Hold(NamedLock& owner)
            : owner_(&owner),
              lock_(owner.mutex_, std::defer_lock),
              exceptions_at_start_(std::uncaught_exceptions()) {}

        NamedLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_start_;
    };

    explicit NamedLock(std::string_view name, T value = T{})
        : name_(name), value_(std::move(value)) {}
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Waits for the mutex; panics with the lock's name when it is poisoned.
    Hold lock() {
        Hold hold(*this);
        try {
            hold.lock_.lock();
        } catch (const std::system_error&) {
            panic(name_);
        }
        if (poisoned_) panic(name_);
        return hold;
    }

    std::string_view name() const { return name_; }

  private:
    std::string_view name_;
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    T value_;                // guarded by mutex_
};

}  // namespace orvek
