#include "app/config.hpp"

#include <gtest/gtest.h>

namespace lumra::app {
namespace {

TEST(SemanticVersion, ParsesAndRefuses) {
  const auto v = parse_semantic_version("1.1.0");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  const auto pre = parse_semantic_version("2.0.0-rc.1+build.5");
  ASSERT_TRUE(pre.ok());
  EXPECT_EQ(pre->pre_release, "rc.1");
  EXPECT_EQ(pre->build, "build.5");
  for (const char* bad : {"", "1", "1.1", "1.1.0.0", "01.1.0", "1.1.x", "1.1.0-", "1.1.0-01", "1.1.0+", "v1.1.0", "1..0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_semantic_version(bad).ok());
  }
}

TEST(Config, DescribesTheOneWindowAndItsGrant) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->identity.name, "lumra");
  EXPECT_EQ(config->identity.identifier, "com.app.lumra");
  EXPECT_EQ(config->window.label, "main");
  EXPECT_EQ(config->window.title, "Lumra");
  EXPECT_EQ(config->window.width, 800);
  EXPECT_EQ(config->window.height, 600);
  EXPECT_EQ(config->window.start_path, "/");
  EXPECT_EQ(config->database.preload, std::vector<std::string>{"sqlite:folders_lumra.db"});
  EXPECT_EQ(config->permissions.commands.size(), 4u);
  EXPECT_EQ(start_path_for("index.html"), "/");
  EXPECT_EQ(start_path_for("other.html"), "/other.html");
}

}  // namespace
}  // namespace lumra::app
