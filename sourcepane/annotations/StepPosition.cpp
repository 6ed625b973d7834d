// Saying where a walk-through stands.
#include "StepPosition.h"

#include "PrintableText.h"

namespace sourcepane {

// Words a walk's place as one shared "step N of M" text, to which the presenter's form adds an
// ending that stays empty before the last step; also groups a count's digits.
std::string describeStepForTheAudience(const StepPosition& position) {
    return "step " + std::to_string(position.step) + " of " + std::to_string(position.count);
}

std::string describeStep(const StepPosition& position) {
    return describeStepForTheAudience(position) + whatTheLastStepDoes(position);
}

// What the next Step does, which the presenter should see coming.
std::string whatTheLastStepDoes(const StepPosition& position) {
    if (!position.isLast()) {
        return {};
    }
    if (position.goesOnTo.empty()) {
        return " \u2014 last; Step starts over";
    }
    return " \u2014 last; Step goes on to " + printable(position.goesOnTo);
}

std::string withDigitGroups(std::size_t number) {
    std::string digits = std::to_string(number);
    // Working from the right keeps the positions still to come valid; stopping at 3 avoids a
    // leading comma: 1234567 gets commas at 4, then 1, and 555 none.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

} // namespace sourcepane
