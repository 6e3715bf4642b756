// The faults a sanitizer build can inject into the layer, by name, for the
// exerciser's own test: "late-delivery" (a video close whose deliveries go
// on) and "refused-request" (a video close that never completes).
#ifndef TESTS_EXERCISE_EXERCISE_INJECT_H
#define TESTS_EXERCISE_EXERCISE_INJECT_H

#include <string>

namespace exercise {

// Switches the fault on; false when this build has no such fault.
bool InjectFault(const std::string& name);

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_INJECT_H
