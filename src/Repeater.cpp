// The Run's timer: it takes its steps on a thread of its own.
#include "Repeater.h"

namespace palimbo {

Repeater::Repeater(Step step) : step_(step) {}

Repeater::~Repeater() {
    shutDown();
}

void Repeater::repeat() {
    step_(*this);
}

} // namespace palimbo
