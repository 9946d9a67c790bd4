#pragma once
// The content-security policy sent with every asset: scripts only from the
// document's own origin (plus, in the devhost, its one nonce-tagged bridge
// script), no plugins, no frames; inline styles allowed (the highlighter
// and rendered notes use them).

#include <string>
#include <string_view>

namespace lumra::assets {

inline std::string content_security_policy(std::string_view script_nonce = {}) {
  std::string script_src = "script-src 'self'";
  if (!script_nonce.empty()) {
    script_src += " 'nonce-";
    script_src += script_nonce;
    script_src += "'";
  }
  return "default-src 'self'; " + script_src +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https: http:; "
         "font-src 'self' data:; connect-src 'self'; object-src 'none'; frame-src 'none'; "
         "child-src 'none'; worker-src 'self'; base-uri 'none'; form-action 'none'";
}

}  // namespace lumra::assets
