#pragma once
// A transaction on one connection: begun by begin(), rolled back by the
// destructor unless committed. Not thread-safe: used by the thread that
// leases the connection.

#include "core/result.hpp"

namespace lumra::database {

class Connection;

class Transaction {
 public:
  // BEGIN IMMEDIATE: takes the write lock up front (waiting out the busy
  // timeout) instead of failing on the upgrade from a read.
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Commits; on failure the transaction is rolled back by the destructor.
  Result<void> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;  // null once committed or moved from
};

}  // namespace lumra::database
