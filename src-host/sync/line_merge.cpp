/*
 * Merges two edited versions of a base text line by line. split breaks each text into lines
 * without their endings, merge_lines gives equal lines equal numbers, and matches maps each base
 * line to its place on each side with Myers' diff. The main loop then walks the three texts in
 * step, copying runs both sides kept and deciding each changed chunk between them. The line ending
 * and the final newline are chosen three-way like the lines and applied when the output is joined.
 */
#include "sync/line_merge.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lumra::sync {
namespace {

// Beyond this many differing lines the diff takes the rest as changed as a
// whole: the merge may then keep both sides where a finer diff would have
// merged them, but never merges wrongly, and memory stays bounded.
constexpr int kMaxEditDistance = 2000;

struct SplitText {
  std::vector<std::string_view> lines;     // without their endings
  std::optional<std::string_view> ending;  // of the first line; none without any
  bool final_newline = false;
};

SplitText split(std::string_view text) {
  SplitText split;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) {
      split.lines.push_back(text.substr(at));
      break;
    }
    const bool crlf = newline > at && text[newline - 1] == '\r';
    if (!split.ending) split.ending = crlf ? "\r\n" : "\n";
    split.lines.push_back(text.substr(at, newline - at - (crlf ? 1 : 0)));
    at = newline + 1;
    // Set after every newline, so it ends true only when the text's last byte is a newline; an
    // empty text has no lines and no final newline.
    split.final_newline = at == text.size();
  }
  return split;
}

// For each line of `a`, the line of `b` it stays as, or -1 (Myers' diff,
// after the common start and end are set aside).
std::vector<int> matches(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> match(a.size(), -1);
  int start = 0;
  int end_a = static_cast<int>(a.size());
  int end_b = static_cast<int>(b.size());
  // Lines equal at the start and at the end pair up directly, leaving the diff only the differing
  // middle of n and m lines.
  while (start < end_a && start < end_b && a[start] == b[start]) {
    match[start] = start;
    ++start;
  }
  while (end_a > start && end_b > start && a[end_a - 1] == b[end_b - 1]) {
    --end_a;
    --end_b;
    match[end_a] = end_b;
  }
  const int n = end_a - start;
  const int m = end_b - start;
  // When one side's middle is empty, the other's middle lines stay unmatched (-1): all deleted or
  // all inserted.
  if (n == 0 || m == 0) return match;
  auto same = [&](int x, int y) { return a[start + x] == b[start + y]; };

  // trace[d][k + d]: the furthest x on diagonal k after d edits.
  std::vector<std::vector<int>> trace;
  int found = -1;
  // d counts edits; the search stops at the first d that reaches (n, m), or gives up past
  // kMaxEditDistance and leaves the whole middle unmatched. trace keeps every v, about (d+1)^2
  // ints, for the walk back.
  for (int d = 0; d <= std::min(n + m, kMaxEditDistance) && found < 0; ++d) {
    std::vector<int> v(2 * d + 1);
    for (int k = -d; k <= d; k += 2) {
      int x = 0;
      if (d > 0) {
        const std::vector<int>& previous = trace.back();
        // previous is indexed k + (d - 1): move down (a line of b inserted, x unchanged) from
        // diagonal k + 1 at the lower edge or when that diagonal reached further, otherwise right
        // (a line of a deleted, x + 1) from k - 1.
        const bool down = k == -d || (k != d && previous[k - 1 + d - 1] < previous[k + 1 + d - 1]);
        x = down ? previous[k + 1 + d - 1] : previous[k - 1 + d - 1] + 1;
      }
      int y = x - k;
      while (x < n && y < m && same(x, y)) {
        ++x;
        ++y;
      }
      v[k + d] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.push_back(std::move(v));
  }
  if (found < 0) return match;

  int x = n;
  int y = m;
  // Walking back from (n, m), each step works out again the move that reached diagonal k, marks
  // the diagonal run after it as matched lines, then jumps to where that move began.
  for (int d = found; d > 0; --d) {
    const std::vector<int>& previous = trace[d - 1];
    const int k = x - y;
    const bool down = k == -d || (k != d && previous[k - 1 + d - 1] < previous[k + 1 + d - 1]);
    const int previous_k = down ? k + 1 : k - 1;
    const int previous_x = previous[previous_k + d - 1];
    const int snake_x = down ? previous_x : previous_x + 1;
    while (x > snake_x) {
      --x;
      --y;
      match[start + x] = start + y;
    }
    x = previous_x;
    y = previous_x - previous_k;
  }
  // What remains at d = 0 is the run common to both from the middle's start.
  while (x > 0 && y > 0) {
    --x;
    --y;
    match[start + x] = start + y;
  }
  return match;
}

bool same_lines(const std::vector<int>& a, int a_from, int a_to, const std::vector<int>& b, int b_from, int b_to) {
  return a_to - a_from == b_to - b_from && std::equal(a.begin() + a_from, a.begin() + a_to, b.begin() + b_from);
}

template <class T>
T three_way(const T& base, const T& ours, const T& theirs) {
  return ours == base ? theirs : ours;
}

}  // namespace

MergedText merge_lines(std::string_view base, std::string_view ours, std::string_view theirs,
                       std::string_view ours_label, std::string_view theirs_label) {
  const SplitText o = split(base);
  const SplitText a = split(ours);
  const SplitText b = split(theirs);

  // Lines as numbers, equal lines equal numbers.
  std::unordered_map<std::string_view, int> numbers;
  // texts maps each number back to a view of its line, so out holds views into the inputs and the
  // markers.
  std::vector<std::string_view> texts;
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> numbered;
    numbered.reserve(lines.size());
    for (const std::string_view line : lines) {
      const auto [entry, added] = numbers.try_emplace(line, static_cast<int>(texts.size()));
      if (added) texts.push_back(line);
      numbered.push_back(entry->second);
    }
    return numbered;
  };
  const std::vector<int> on = number(o.lines);
  const std::vector<int> an = number(a.lines);
  const std::vector<int> bn = number(b.lines);
  const std::vector<int> to_a = matches(on, an);
  const std::vector<int> to_b = matches(on, bn);

  MergedText merged;
  const std::string opening = "<<<<<<< " + std::string(ours_label);
  const std::string closing = ">>>>>>> " + std::string(theirs_label);
  std::vector<std::string_view> out;
  auto take = [&](const std::vector<int>& side, int from, int to) {
    for (int i = from; i < to; ++i) out.push_back(texts[side[i]]);
  };
  const int no = static_cast<int>(on.size());
  const int na = static_cast<int>(an.size());
  const int nb = static_cast<int>(bn.size());
  int lo = 0, la = 0, lb = 0;
  // lo, la and lb advance together through base, ours and theirs; each pass either copies a run
  // both sides kept or consumes one chunk of all three up to the next base line both sides kept.
  while (lo < no || la < na || lb < nb) {
    // Lines that stay on both sides.
    int run = 0;
    while (lo + run < no && to_a[lo + run] == la + run && to_b[lo + run] == lb + run) ++run;
    if (run > 0) {
      take(on, lo, lo + run);
      lo += run;
      la += run;
      lb += run;
      continue;
    }
    // Up to the next base line that both sides kept.
    int next = lo;
    while (next < no && (to_a[next] < 0 || to_b[next] < 0)) ++next;
    // Past the last such line, the chunk runs to each side's end.
    const int end_a = next < no ? to_a[next] : na;
    const int end_b = next < no ? to_b[next] : nb;
    const bool a_unchanged = same_lines(on, lo, next, an, la, end_a);
    const bool b_unchanged = same_lines(on, lo, next, bn, lb, end_b);
    // A side whose chunk equals the base's made no edit, so the other side's chunk wins; equal
    // chunks on both sides are taken once. Example: base a b c, ours a X c, theirs a b c d gives a
    // X c d: b becomes X because theirs kept b, and the empty tail becomes d because ours added
    // nothing there.
    if (a_unchanged) {
      take(bn, lb, end_b);
    } else if (b_unchanged || same_lines(an, la, end_a, bn, lb, end_b)) {
      take(an, la, end_a);
    } else {
      // Both sides changed the chunk differently: both are kept between the markers and counted as
      // one conflict.
      ++merged.conflicts;
      out.push_back(opening);
      take(an, la, end_a);
      out.push_back("=======");
      take(bn, lb, end_b);
      out.push_back(closing);
    }
    lo = next;
    la = end_a;
    lb = end_b;
  }

  // The ending follows whichever side changed it from the base, and falls back to ours', then
  // theirs', then LF when the chosen side has no newline. Example: base and ours LF, theirs CRLF
  // gives CRLF.
  const std::string_view ending =
      three_way(o.ending, a.ending, b.ending).value_or(a.ending.value_or(b.ending.value_or("\n")));
  for (std::size_t i = 0; i < out.size(); ++i) {
    merged.text.append(out[i]);
    // Endings go between lines, and after the last only when the three-way final-newline choice
    // says so.
    if (i + 1 < out.size() || three_way(o.final_newline, a.final_newline, b.final_newline)) merged.text.append(ending);
  }
  return merged;
}

}  // namespace lumra::sync
