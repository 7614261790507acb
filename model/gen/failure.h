// Whatever stops the generator: a shape the agreed figures cannot take, said once, by main.
#pragma once

#include <stdexcept>

namespace gen {

struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace gen
