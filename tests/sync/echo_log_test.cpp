/*
 * Tests how EchoLog judges a file state seen on disk against what it remembers for that path. Each
 * case starts from a fresh log, remembers a state as our own write, may then forget, replace or
 * move it, and finally asks judge.
 */
#include "sync/echo_log.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumra::sync {
namespace {

TEST(EchoLog, OwnWritesAreNotChangesFromOutsideButLaterWritesAre) {
  // touched differs from written only in time, same_size only in hash, and longer in all three
  // parts.
  const FileState written{5, 1'000, content_hash("hello")};
  const FileState touched{5, 2'000, content_hash("hello")};
  const FileState same_size{5, 1'000, content_hash("HELLO")};  // a coarse clock kept the time
  const FileState longer{6, 3'000, content_hash("hello!")};
  const struct {
    const char* what;
    std::function<void(EchoLog&)> before;
    std::string path;
    FileState seen;
    Echo echo;
  } cases[] = {
      {"our write", [&](EchoLog& log) { log.remember("a.md", written); }, "a.md", written, Echo::ours},
      {"touched", [&](EchoLog& log) { log.remember("a.md", written); }, "a.md", touched, Echo::same_bytes},
      {"rewritten, same size and time", [&](EchoLog& log) { log.remember("a.md", written); }, "a.md", same_size,
       Echo::outside_change},
      {"appended to", [&](EchoLog& log) { log.remember("a.md", written); }, "a.md", longer, Echo::outside_change},
      {"a path we never wrote", [&](EchoLog& log) { log.remember("a.md", written); }, "b.md", written,
       Echo::outside_change},
      {"forgotten after removal",
       [&](EchoLog& log) {
         log.remember("a.md", written);
         log.forget("a.md");
       },
       "a.md", written, Echo::outside_change},
      {"a later read replaces a write",
       [&](EchoLog& log) {
         log.remember("a.md", written);
         log.remember("a.md", longer);
       },
       "a.md", written, Echo::outside_change},
      {"moved by us, at the new path",
       [&](EchoLog& log) {
         log.remember("a.md", written);
         log.moved("a.md", "x/a.md");
       },
       "x/a.md", written, Echo::ours},
      {"moved by us, at the old path",
       [&](EchoLog& log) {
         log.remember("a.md", written);
         log.moved("a.md", "x/a.md");
       },
       "a.md", written, Echo::outside_change},
  };
  // ours needs an exact match. A changed time with the same size and hash is same_bytes. A changed
  // hash is an outside change even at equal size and time. forget, a second remember and moved
  // each change what is matched, and a move leaves nothing at the old path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EchoLog log;
    c.before(log);
    EXPECT_EQ(log.judge(c.path, c.seen), c.echo);
  }
}

TEST(ContentHash, IsSha256InHex) {
  EXPECT_EQ(content_hash(""), "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");
  EXPECT_EQ(content_hash("abc"), "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
}

}  // namespace
}  // namespace lumra::sync
