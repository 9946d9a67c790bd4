#pragma once
// Owning handles for the GLib objects the backend creates: each releases its
// object with the matching unref or free when it goes out of scope. Not
// thread-safe; the objects they hold decide where they may be used.

#include <glib-object.h>

#include <memory>

namespace lumra::platform::webkitgtk {

template <class T, auto Release>
struct GReleaser {
  void operator()(T* object) const {
    if (object != nullptr) Release(object);
  }
};

template <class T, auto Release>
using GHandle = std::unique_ptr<T, GReleaser<T, Release>>;

template <class T>
void unref_object(T* object) {
  g_object_unref(object);
}

// Any GObject: web context, settings, input streams...
template <class T>
using GObjectPtr = GHandle<T, unref_object<T>>;

using BytesPtr = GHandle<GBytes, g_bytes_unref>;
using MainLoopPtr = GHandle<GMainLoop, g_main_loop_unref>;
using ErrorPtr = GHandle<GError, g_error_free>;
// A string GLib hands over (g_file_get_path, jsc_value_to_string...).
using CharsPtr = GHandle<char, g_free>;

// A source attached to the main context (g_unix_signal_add, g_timeout_add...),
// removed when the handle goes.
class SourceId {
 public:
  explicit SourceId(guint id) : id_(id) {}
  ~SourceId() {
    if (id_ != 0) g_source_remove(id_);
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;

 private:
  guint id_;
};

// Receives a GError through the usual `GError**` out-parameter:
//   ErrorSlot error; if (!call(..., error.out())) use(error->message);
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  ~ErrorSlot() { g_clear_error(&raw_); }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ != nullptr ? raw_->message : "unknown error"; }

 private:
  GError* raw_ = nullptr;
};

}  // namespace lumra::platform::webkitgtk
