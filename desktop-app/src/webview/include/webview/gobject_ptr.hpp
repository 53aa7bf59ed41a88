#pragma once

#include <glib-object.h>

#include <utility>

namespace orvek::webview {

// Owns one reference of a GObject (or a type whose reference is dropped with
// g_object_unref). Moving transfers the reference; copying takes a new one.
template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Adopts a reference the caller already owns (a "transfer full" result).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Takes a new reference of an object somebody else owns.
    static GObjectPtr ref(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_ != nullptr) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_ != nullptr) g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns memory that GLib hands over to be released with g_free.
class GCharPtr {
  public:
    explicit GCharPtr(char* text = nullptr) : text_(text) {}
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    GCharPtr(GCharPtr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    GCharPtr& operator=(GCharPtr&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~GCharPtr() { g_free(text_); }
    const char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

  private:
    char* text_;
};

}  // namespace orvek::webview
