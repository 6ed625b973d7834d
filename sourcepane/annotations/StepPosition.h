// Where a walk-through stands among the regions of the procedure it walks, and how that reads.
#pragma once

#include <cstddef>
#include <string>

namespace sourcepane {

// The region shown is the step-th of the procedure's `count` regions over every file, counted in
// ascending order from 1; so 1 <= step <= count. Region numbers may have gaps; steps have none.
struct StepPosition {
    std::size_t step = 1;
    std::size_t count = 1;

    bool isLast() const { return step == count; }
    friend bool operator==(const StepPosition&, const StepPosition&) = default;
};

// How screen readers and the controller say where the walk stands: "step 3 of 7", and at the
// last region "step 7 of 7 — last; Step starts over" (an em dash between spaces), which is
// meant for the presenter. Plain ASCII but for the dash.
std::string describeStep(const StepPosition& position);
// The same without what it says at the last region: "step 7 of 7", as the audience reads it in
// a pane's header.
std::string describeStepForTheAudience(const StepPosition& position);

} // namespace sourcepane
