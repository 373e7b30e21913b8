#pragma once
// The end of a survival run.

namespace brickfire::results {

// True once a survival run has ended, until the scene ends.
struct MatchOver {
    bool value = false;
};

}  // namespace brickfire::results
