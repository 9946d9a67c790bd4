// Start-up and memory probe, run under an X server (Xvfb):
//   lumra-startup-probe TITLE SETTLE_SECONDS -- PROGRAM [ARGS...]
// Starts PROGRAM, watches the X server for a top-level window titled TITLE,
// and prints one line of JSON:
//   map_ms        exec to the window being mapped
//   map_cpu_ms    CPU time the program's own process (all its threads) had
//                 used by then, and map_wait_ms the time its threads waited
//                 for a CPU: on a loaded machine map_ms grows with the
//                 waiting, the CPU time much less, so these two say whether
//                 a change in map_ms is the program's or the machine's
//   paint_ms      exec to the first frame in which the window holds more
//                 than one colour (the document's first paint)
//   rss_kb/pss_kb the whole process tree (program, web and network
//                 processes, sandbox helpers) SETTLE_SECONDS after mapping
// then ends the program with SIGTERM.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Top-level windows titled `title`, including unmapped ones (GTK keeps a
// small hidden leader window under the same name).
void find_windows(Display* display, Window root, const std::string& title, std::vector<Window>& found) {
  Window parent_return = 0;
  Window root_return = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) found.push_back(children[i]);
      XFree(name);
    }
    find_windows(display, children[i], title, found);
  }
  if (children != nullptr) XFree(children);
}

bool mapped(Display* display, Window window, int& width, int& height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return attributes.map_state == IsViewable;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

bool more_than_one_colour(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < height && !varied; y += 2) {
    for (int x = 0; x < width; x += 2) {
      if (XGetPixel(image, x, y) != first) {
        varied = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return varied;
}

std::map<int, int> parents() {
  std::map<int, int> result;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    result[pid] = ppid;
  }
  closedir(proc);
  return result;
}

std::set<int> tree(int root) {
  const auto parent_of = parents();
  std::set<int> members = {root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, ppid] : parent_of) {
      if (members.count(ppid) && !members.count(pid)) {
        members.insert(pid);
        grew = true;
      }
    }
  }
  return members;
}

// On-CPU and run-queue time of every thread of `pid`, in ms
// (/proc/PID/task/TID/schedstat: nanoseconds).
void cpu_time(int pid, double& on_cpu_ms, double& waited_ms) {
  on_cpu_ms = 0;
  waited_ms = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double on_cpu = 0;
    double waited = 0;
    if (stat >> on_cpu >> waited) {
      on_cpu_ms += on_cpu / 1e6;
      waited_ms += waited / 1e6;
    }
  }
  closedir(dir);
}

void memory(const std::set<int>& pids, long& rss, long& pss) {
  rss = 0;
  pss = 0;
  for (int pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      std::istringstream fields(line);
      std::string key;
      long value = 0;
      if (!(fields >> key >> value)) continue;
      if (key == "Rss:") rss += value;
      if (key == "Pss:") pss += value;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: lumra-startup-probe TITLE SETTLE_SECONDS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::string title = argv[1];
  const double settle = std::atof(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  const auto elapsed_ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  double map_ms = -1;
  double map_cpu_ms = -1;
  double map_wait_ms = -1;
  double paint_ms = -1;
  Window window = 0;
  int width = 0;
  int height = 0;
  while (elapsed_ms() < 30000) {
    if (map_ms < 0) {
      std::vector<Window> candidates;
      find_windows(display, DefaultRootWindow(display), title, candidates);
      for (Window candidate : candidates) {
        if (mapped(display, candidate, width, height) && width > 100) {
          window = candidate;
          map_ms = elapsed_ms();
          cpu_time(child, map_cpu_ms, map_wait_ms);
          break;
        }
      }
    }
    if (map_ms >= 0 && more_than_one_colour(display, window, width, height)) {
      paint_ms = elapsed_ms();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  long rss = 0;
  long pss = 0;
  if (paint_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle) - std::chrono::duration<double, std::milli>(elapsed_ms() - map_ms));
    memory(tree(child), rss, pss);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::printf(
      "{\"map_ms\":%.1f,\"map_cpu_ms\":%.1f,\"map_wait_ms\":%.1f,\"paint_ms\":%.1f,\"rss_kb\":%ld,\"pss_kb\":%ld,"
      "\"exit\":%d}\n",
      map_ms, map_cpu_ms, map_wait_ms, paint_ms, rss, pss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  XCloseDisplay(display);
  return paint_ms >= 0 ? 0 : 1;
}
