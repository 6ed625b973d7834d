// Saying where a walk-through stands.
#include "StepPosition.h"

namespace sourcepane {

std::string describeStepForTheAudience(const StepPosition& position) {
    return "step " + std::to_string(position.step) + " of " + std::to_string(position.count);
}

std::string describeStep(const StepPosition& position) {
    std::string text = describeStepForTheAudience(position);
    if (position.isLast()) {
        // The next Step starts the walk over, which the presenter should see coming.
        text += " \u2014 last; Step starts over";
    }
    return text;
}

} // namespace sourcepane
