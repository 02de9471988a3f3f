// The host's way of failing: a function that can fail returns false and,
// when the caller asked for one, the reason in *error.
#pragma once

#include <string>
#include <utility>

namespace pgfx::host {

// Sets *error (when given) to the reason and returns false, so that a
// failing path reads `return Fail(error, "...")`.
inline bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace pgfx::host
