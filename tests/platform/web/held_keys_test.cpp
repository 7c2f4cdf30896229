// A key held as a screen begins to wait repeats no more there until it is pressed again.
#include "platform/web/held_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevanox {
namespace {

// One step of the keyboard: a keydown (first or repeated), a keyup, a screen that begins, or
// the focus lost; `taken` is what a keydown should give.
struct Step {
    // Down and Repeat are both keydowns; they differ only in the repeat flag passed to HeldKeys.
    enum Kind { Down, Repeat, Up, Screen, Blur } kind;
    const char* place = "";
    // Read for Down and Repeat only. The tables leave it true for every Down: a first press is
    // always taken, even without a keyup before it, and only repeats are refused.
    bool taken = true;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// Holding back goes by key, not for the whole keyboard: with KeyJ down as a screen begins, a KeyA
// pressed later repeats while KeyJ stays refused. Only a new Down, with or without an Up before
// it, makes KeyJ type again. The empty place is the exception, as keys without a name could not be
// told apart.
TEST(HeldKeys, RepeatsOfAKeyHeldFromBeforeTheScreenArePassedOver) {
    const Case cases[] = {
        {"repeats before any screen change go on",
         {{Step::Down, "KeyJ"}, {Step::Repeat, "KeyJ"}, {Step::Repeat, "KeyJ"}}},
        {"held across a screen: its repeats stop",
         {{Step::Down, "KeyJ"},
          {Step::Repeat, "KeyJ"},
          {Step::Screen},
          {Step::Repeat, "KeyJ", false},
          {Step::Repeat, "KeyJ", false}}},
        {"let go and pressed again: it types and repeats again",
         {{Step::Down, "KeyJ"},
          {Step::Screen},
          {Step::Repeat, "KeyJ", false},
          {Step::Up, "KeyJ"},
          {Step::Down, "KeyJ"},
          {Step::Repeat, "KeyJ"}}},
        {"a key pressed after the screen began repeats; the held one stays still",
         {{Step::Down, "KeyJ"},
          {Step::Screen},
          {Step::Down, "KeyA"},
          {Step::Repeat, "KeyA"},
          {Step::Repeat, "KeyJ", false}}},
        {"a key let go before the screen is not held by it",
         {{Step::Down, "KeyJ"},
          {Step::Up, "KeyJ"},
          {Step::Screen},
          {Step::Down, "KeyJ"},
          {Step::Repeat, "KeyJ"}}},
        {"a repeat of a key never seen down counts as held from before",
         {{Step::Repeat, "KeyJ", false}, {Step::Repeat, "KeyJ", false}, {Step::Down, "KeyJ"}}},
        {"after the focus was lost, a key still held repeats no more",
         {{Step::Down, "KeyJ"}, {Step::Blur}, {Step::Repeat, "KeyJ", false}}},
        {"a second screen keeps the key still",
         {{Step::Down, "KeyJ"},
          {Step::Screen},
          {Step::Screen},
          {Step::Repeat, "KeyJ", false},
          {Step::Up, "KeyJ"},
          {Step::Down, "KeyJ"}}},
        {"a key with no name is never held back",
         {{Step::Down, ""}, {Step::Screen}, {Step::Repeat, ""}}},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so no key stays held from the case before; within a case
        // the steps build on each other.
        HeldKeys keys;
        int index = 0;
        for (const Step& step : c.steps) {
            // Counted before the step runs, so the first step is reported as step 1.
            ++index;
            switch (step.kind) {
                case Step::Down:
                case Step::Repeat:
                    // EXPECT lets the remaining steps run after a mismatch, so one run shows every
                    // step of the case that goes wrong.
                    EXPECT_EQ(keys.down(step.place, step.kind == Step::Repeat), step.taken)
                        << c.what << ", step " << index;
                    break;
                case Step::Up:
                    keys.up(step.place);
                    break;
                case Step::Screen:
                    keys.screenBegins();
                    break;
                case Step::Blur:
                    // A keyup may never arrive once the focus is gone. The repeat that follows in
                    // the table is refused, just like one of a key never seen down.
                    keys.releaseAll();
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace brevanox
