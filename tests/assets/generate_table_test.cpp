// Runs the build-time generator (lumra-assetgen) as the build does, on small
// folders, and checks that every failure stops it with the file and reason.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lumra::assets {
namespace {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

Outcome run_generator(const fs::path& dist, const fs::path& output) {
  // A generator that hangs (reading /dev/full never ends) fails too.
  const std::string command = std::string("timeout 60 '") + LUMRA_ASSETGEN + "' '" + dist.string() + "' '" +
                              output.string() + "' 2>&1";
  Outcome outcome;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[512];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class Generator : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumra-assetgen-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(dist() / "assets");
    write(dist() / "index.html", "<!doctype html><title>Lumra</title>");
    write(dist() / "assets" / "app.js", "console.log(1)");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  fs::path dist() const { return root_ / "dist"; }
  fs::path root_;
};

TEST_F(Generator, WritesTheTableOfEveryFile) {
  const fs::path output = root_ / "table.cpp";
  const Outcome outcome = run_generator(dist(), output);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"/index.html\""), std::string::npos);
  EXPECT_NE(text.find("\"/assets/app.js\""), std::string::npos);
}

TEST_F(Generator, EveryFailureStopsWithTheFileAndTheReason) {
  // Reading one's own memory at address 0 fails, even for root, whom no
  // file mode stops.
  const fs::path unreadable = root_ / "unreadable";
  fs::copy(dist(), unreadable, fs::copy_options::recursive);
  fs::create_symlink("/proc/self/mem", unreadable / "assets" / "broken.js");
  struct Case {
    const char* name;
    fs::path dist;
    fs::path output;
    std::vector<std::string> said;  // fragments of the message
  };
  const std::vector<Case> cases = {
      {"a file of the document cannot be read", unreadable, root_ / "table.cpp", {"broken.js", "Input/output error"}},
      // The bytes fit the stdio buffer, so only the flush at close can fail.
      {"the disk is full", dist(), "/dev/full", {"/dev/full", "No space left on device"}},
      {"the output's folder is missing", dist(), root_ / "missing" / "table.cpp",
       {"missing/table.cpp", "No such file or directory"}},
      {"the output is a folder", dist(), root_, {root_.string(), "Is a directory"}},
      {"the folder holds no document", root_ / "missing", root_ / "table.cpp", {"holds no index.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_generator(c.dist, c.output);
    EXPECT_EQ(outcome.status, 1);
    for (const std::string& fragment : c.said) EXPECT_NE(outcome.output.find(fragment), std::string::npos) << outcome.output;
  }
  EXPECT_FALSE(fs::exists(root_ / "table.cpp"));
}

}  // namespace
}  // namespace lumra::assets
