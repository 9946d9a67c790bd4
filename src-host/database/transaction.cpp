/*
 * Wraps BEGIN IMMEDIATE and COMMIT on one connection.
 */
#include "database/transaction.hpp"

#include <utility>

#include "database/connection.hpp"

namespace lumra::database {

Result<Transaction> Transaction::begin(Connection& connection) {
  if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return Error{begun.error()};
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  // Any transaction that was not committed or moved from is ended through the connection.
  if (connection_ != nullptr) connection_->end_open_transaction();
}

Result<void> Transaction::commit() {
  if (auto committed = connection_->exec("COMMIT"); !committed) return committed;
  // Cleared only after COMMIT succeeds. A failed commit leaves the pointer set, so the destructor
  // still ends the transaction.
  connection_ = nullptr;
  return {};
}

}  // namespace lumra::database
