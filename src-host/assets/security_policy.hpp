#pragma once
// The security headers sent with every asset, by the window and the devhost
// alike. The content-security policy allows scripts only from the document's
// own origin (plus, in the devhost, its one nonce-tagged bridge script), no
// plugins, no frames, and no framing by any other page (frame-ancestors
// holds only when the policy arrives as a header, as it does here); inline
// styles are allowed (the highlighter and rendered notes use them).
// Nothing is fetched from any other origin: pictures, fonts, media, styles
// and requests only from the document's own origin (pictures and fonts
// also from data:, pictures also from blob:). This, not the preview's own
// checks, keeps a note from reaching the network however its HTML or CSS
// names an address; a remote picture the user allowed is fetched by the
// host ("plugin:pictures|fetch") and shown from a blob: address.
// Thread-safe: pure functions.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumra::assets {

inline std::string content_security_policy(std::string_view script_nonce = {}) {
  std::string script_src = "script-src 'self'";
  if (!script_nonce.empty()) {
    script_src += " 'nonce-";
    script_src += script_nonce;
    script_src += "'";
  }
  return "default-src 'self'; " + script_src +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
         "font-src 'self' data:; media-src 'self'; connect-src 'self'; manifest-src 'self'; object-src 'none'; "
         "frame-src 'none'; "
         "child-src 'none'; worker-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// Name and value of each security header, for an asset whose document (if
// it is one) carries a script tagged with `script_nonce`.
inline std::vector<std::pair<std::string, std::string>> security_headers(std::string_view script_nonce = {}) {
  return {{"Content-Security-Policy", content_security_policy(script_nonce)},
          {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace lumra::assets
