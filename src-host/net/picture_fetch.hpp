#pragma once
// Fetching one picture from the web for the preview. The document's policy
// lets it load pictures only from its own origin, data: and blob:; a remote
// picture the user allowed comes through here and reaches the page as
// bytes. Bounded in size, time and redirects; only http and https, at every
// redirect too; only answers whose type is an image. Thread-safe: each call
// has its own connection.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::net {

struct PictureLimits {
  std::size_t max_bytes = 8 * 1024 * 1024;
  std::chrono::seconds connect_timeout{5};
  std::chrono::seconds read_timeout{5};  // silence on an open connection
  std::chrono::seconds total_time{20};   // the whole fetch, redirects included
  int max_redirects = 5;
};

struct Picture {
  std::string type;   // the answer's media type, "image/png"
  std::string bytes;  // the body, decoded from its transfer encoding
};

// Fetches `address`. `stop` (may be null) ends the fetch early when it
// turns true, as at shutdown. Every failure is a text for the user.
Result<Picture> fetch_picture(std::string_view address, const PictureLimits& limits = {},
                              const std::atomic<bool>* stop = nullptr);

}  // namespace lumra::net
