/*
 * Builds the page-side script by filling two markers in a fixed JavaScript template. The script
 * defines a frozen, non-configurable window.__HOST_BRIDGE__ whose invoke() serialises a call,
 * posts it through the transport captured at start, and turns the host's envelope into the
 * resolved value or a rejected error text.
 */
#include "bridge/bridge_script.hpp"

namespace lumra::bridge {

std::string bridge_script(std::string_view transport, std::string_view token) {
  // The script returns early inside frames and when __HOST_BRIDGE__ already exists. It keeps its
  // own copies of JSON.stringify, JSON.parse, Promise and Promise.prototype.then, so that a page
  // script reassigning those globals later cannot change how calls are sent or answered.
  std::string script = R"JS((function () {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__HOST_BRIDGE__")) return;
  const token = "@TOKEN@";
  const post = (@TRANSPORT@);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const then = PromiseCtor.prototype.then;
  const toText = (error) => (error && typeof error.message === "string" ? error.message : String(error));
  function invoke(cmd, args, options) {
    let message;
    try {
      message = stringify({ token: token, cmd: cmd, args: args === undefined ? {} : args, options: options === undefined ? null : options });
    } catch (error) {
      return PromiseCtor.reject(toText(error));
    }
    return new PromiseCtor(function (resolve, reject) {
      let sent;
      try {
        sent = post(message);
      } catch (error) {
        reject(toText(error));
        return;
      }
      then.call(sent, function (text) {
        let envelope;
        try {
          envelope = parse(text);
        } catch (error) {
          reject("invalid answer from the host");
          return;
        }
        if (envelope && envelope.ok === true) resolve(envelope.value);
        else reject(envelope ? envelope.error : "invalid answer from the host");
      }, function (error) {
        reject(toText(error));
      });
    });
  }
  const bridge = Object.freeze(Object.create(null, {
    invoke: { value: Object.freeze(invoke), enumerable: true },
  }));
  Object.defineProperty(window, "__HOST_BRIDGE__", { value: bridge, writable: false, configurable: false, enumerable: false });
})();
)JS";
  const auto replace = [&script](std::string_view marker, std::string_view text) {
    const auto at = script.find(marker);
    script.replace(at, marker.size(), text);
  };
  replace("@TRANSPORT@", transport);
  replace("@TOKEN@", token);
  return script;
}

}  // namespace lumra::bridge
