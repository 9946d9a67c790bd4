#pragma once
// The "pictures" command group: a remote picture the user allowed in the
// preview, fetched by the host (net/picture_fetch.hpp) and answered as
// {"type": "image/png", "data": base64}. The document's own policy keeps it
// from loading anything from another origin itself, so no note can reach
// the network before the user agreed; the page turns the answer into a
// blob: address. A few fetches run at once on threads of their own, so no
// bridge worker waits for a slow server.

#include <memory>

#include "bridge/command.hpp"
#include "net/picture_fetch.hpp"

namespace lumra::app {

class PictureFetches;

class PictureFetcher {
 public:
  explicit PictureFetcher(net::PictureLimits limits = {});
  ~PictureFetcher();
  PictureFetcher(const PictureFetcher&) = delete;
  PictureFetcher& operator=(const PictureFetcher&) = delete;

  // At shutdown: waiting fetches are answered with a refusal and running
  // ones told to stop; later ones are refused.
  void stop();
  // Stops, and waits for the running fetches to end (before the transport
  // that delivers their answers goes).
  void join();
  PictureFetches& fetches() { return *fetches_; }

 private:
  std::shared_ptr<PictureFetches> fetches_;
};

bridge::CommandGroup picture_commands(PictureFetcher& fetcher);

}  // namespace lumra::app
