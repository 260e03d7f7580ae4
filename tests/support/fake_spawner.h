// A Spawner that starts nothing: it keeps every program asked for, with
// its arguments and the input it was handed, and plays the child's part
// from a script of outcomes, one a run (the last repeats). `child` (when
// set) is what the child does while it runs, as writing the files it was
// asked for. With `start_error` set, no child starts and that errno is
// the failure.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/spawner.h"

namespace gm {

class FakeSpawner final : public Spawner {
 public:
  struct Run {
    std::vector<std::string> argv;
    std::string input;
  };
  std::vector<Run> runs;                  // every run asked for, in order
  std::vector<ChildOutcome> outcomes;     // how each child ends; none: exit 0, no errors
  int start_error = 0;                    // errno of a start that fails; 0: it starts
  std::function<void(const Run&)> child;  // the child's own effects, while it runs

  bool run(const std::vector<std::string>& argv, std::string_view input, ChildOutcome* outcome,
           OsError* error) override {
    runs.push_back({argv, std::string(input)});
    if (start_error != 0) {
      *error = {"start " + argv.at(0), start_error, {}};
      return false;
    }
    if (child) child(runs.back());
    std::size_t n = runs.size() - 1;
    *outcome = outcomes.empty() ? ChildOutcome{0, {}} : outcomes[std::min(n, outcomes.size() - 1)];
    return true;
  }
};

}  // namespace gm
