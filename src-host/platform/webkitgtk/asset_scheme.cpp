/*
 * Answers requests on the private scheme from the asset table. Each request path goes to
 * assets::serve, and a miss finishes the request with a not-found error carrying the serve error
 * text. A hit becomes a 200 response whose body streams from bytes that own the served string. Its
 * content type is set both on the response and as a header, followed by the shared security
 * headers.
 */
#include "platform/webkitgtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "assets/asset_lookup.hpp"
#include "assets/security_policy.hpp"
#include "platform/main_window.hpp"

namespace lumra::platform::webkitgtk {
namespace {

// The body stays in its std::string; the bytes only borrow it.
BytesPtr bytes_of(std::string text) {
  // The string is moved to the heap so its buffer stays put while the bytes borrow it; the free
  // function deletes it when the last reference to the bytes drops.
  auto* body = new std::string(std::move(text));
  return BytesPtr(g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body));
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  // data is the address of the span given to register_asset_scheme, which is why that span, not
  // just the assets, must outlive the context.
  const auto& assets = *static_cast<const std::span<const assets::Asset>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the root.
  auto response = assets::serve(assets, path != nullptr ? path : "/");
  if (!response) {
    const ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const BytesPtr body = bytes_of(std::move(response->body));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  const GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
  // Page scripts read Content-Type from the headers, not from the response's own type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
  // Built once, on the first request, and reused for every later response.
  static const auto security = assets::security_headers();
  for (const auto& [name, value] : security) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::span<const assets::Asset>& assets) {
  webkit_web_context_register_uri_scheme(context, kPrivateScheme, serve_asset,
                                         const_cast<std::span<const assets::Asset>*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure and CORS-enabled on the context's security manager so the scheme is treated like
  // a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPrivateScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPrivateScheme);
}

}  // namespace lumra::platform::webkitgtk
