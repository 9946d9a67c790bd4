#pragma once
// A database service rooted in a temporary per-user folder, with helpers that
// call the commands and read their answers as JSON.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "database/service.hpp"
#include "fixtures.hpp"

namespace lumra::database::testing {

class ServiceHarness {
 public:
  explicit ServiceHarness(PoolSettings settings = {}, Limits limits = {})
      : service_([this]() -> std::optional<std::filesystem::path> { return home_.path(); }, "com.app.lumra",
                 std::move(settings), limits) {}

  Service& service() { return service_; }
  std::filesystem::path folder() const { return home_.path() / "com.app.lumra"; }
  const std::filesystem::path& home() const { return home_.path(); }

  // The answer as JSON, or the error text as a JSON string prefixed "error: ".
  static nlohmann::json answer(const Result<std::string>& result) {
    if (!result) return "error: " + result.error();
    return nlohmann::json::parse(result.value());
  }
  nlohmann::json load(std::string_view url) { return answer(service_.load(url)); }
  nlohmann::json execute(std::string_view db, std::string_view query, nlohmann::json values = nlohmann::json::array()) {
    return answer(service_.execute(db, query, values));
  }
  nlohmann::json select(std::string_view db, std::string_view query, nlohmann::json values = nlohmann::json::array()) {
    return answer(service_.select(db, query, values));
  }

 private:
  TempFolder home_;
  Service service_;
};

}  // namespace lumra::database::testing
