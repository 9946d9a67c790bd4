/*
 * Checks that build_config describes one main window, the database it preloads and the exact set
 * of commands its page may call, and how start_path_for turns a page file into a start path.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lumra::app {
namespace {

TEST(Config, DescribesTheOneWindowAndItsGrant) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->window.identifier, "com.app.lumra");
  // The grant names its window by label, so the two labels must stay equal or the page gets no
  // commands.
  EXPECT_EQ(config->permissions.window_label, config->window.label);
  EXPECT_EQ(config->window.label, "main");
  EXPECT_EQ(config->window.title, "Lumra");
  EXPECT_EQ(config->window.width, 800);
  EXPECT_EQ(config->window.height, 600);
  EXPECT_EQ(config->window.start_path, "/");
  EXPECT_EQ(config->database.preload, std::vector<std::string>{"sqlite:folders_lumra.db"});
  // The whole set is compared, so any command added to or dropped from the grant fails here,
  // whatever its order.
  EXPECT_EQ(config->permissions.commands,
            (std::set<std::string, std::less<>>{"plugin:sql|load", "plugin:sql|execute", "plugin:sql|select",
                                                "plugin:sql|close", "plugin:library|export", "plugin:library|import",
                                                "plugin:library|locations", "plugin:library|cancel",
                                                "plugin:events|next", "plugin:pictures|fetch",
                                                "plugin:history|version", "plugin:history|usage",
                                                "plugin:history|remove_older", "plugin:sync|status",
                                                "plugin:sync|choose", "plugin:sync|pause", "plugin:sync|resume",
                                                "plugin:sync|stop", "plugin:sync|deletes", "plugin:sync|conflict",
                                                "plugin:sync|resolve"}));
  // index.html becomes the root path; any other page keeps its name after a slash.
  EXPECT_EQ(start_path_for("index.html"), "/");
  EXPECT_EQ(start_path_for("other.html"), "/other.html");
}

}  // namespace
}  // namespace lumra::app
