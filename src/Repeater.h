// The Run's timer: it takes its steps on a thread of its own.
#pragma once

#include "toolkit/AutoRepeat.h"

namespace palimbo {

// The timer that walks the regions during Run: its step, given when it is made, is RepeatStep.
class Repeater : public toolkit::AutoRepeat {
public:
    // What the timer does each period, on its own thread.
    using Step = void (*)(Repeater&);

    explicit Repeater(Step step);
    ~Repeater() override;

protected:
    void repeat() override;

private:
    Step step_;
};

} // namespace palimbo
