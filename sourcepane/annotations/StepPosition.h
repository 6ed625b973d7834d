// Where a walk-through stands among the regions of the procedure it walks, and how that reads.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace sourcepane {

// The region shown is the step-th of the procedure's `count` regions over every file, counted in
// ascending order from 1; so 1 <= step <= count. Region numbers may have gaps; steps have none.
struct StepPosition {
    StepPosition() = default;
    StepPosition(std::size_t stepShown, std::size_t stepCount, std::string procedureAfter = {})
        : step(stepShown), count(stepCount), goesOnTo(std::move(procedureAfter)) {}

    std::size_t step = 1;
    std::size_t count = 1;
    // The procedure a Step at the last region goes on to, as it is named (a lecture over several
    // procedures); empty when that Step starts this one over.
    std::string goesOnTo;

    bool isLast() const { return step == count; }
    friend bool operator==(const StepPosition&, const StepPosition&) = default;
};

// How screen readers and the controller say where the walk stands: "step 3 of 7", and at the
// last region "step 7 of 7 — last; Step starts over", or "step 7 of 7 — last; Step goes on to
// Quicksort" (an em dash between spaces; the name written printable), which is meant for the
// presenter. Plain ASCII but for the dash and what the name holds.
std::string describeStep(const StepPosition& position);
// The same without what it says at the last region: "step 7 of 7", as the audience reads it in
// a pane's header.
std::string describeStepForTheAudience(const StepPosition& position);
// What describeStep says after that for the presenter: " — last; Step starts over" or " — last;
// Step goes on to Quicksort" at the last region, else nothing.
std::string whatTheLastStepDoes(const StepPosition& position);

// A count as headers and the exported page write it, its digits in threes: 555548 as "555,548".
// Linear in the digits.
std::string withDigitGroups(std::size_t number);

} // namespace sourcepane
