// The examples that end the help, in the paths and the scheduler of the system it runs on.
#pragma once

#include <string_view>

#include "platform/system_conventions.h"

namespace korven::run {

// The paragraph of examples, its last line ended; each line fits 79 columns.
std::string_view usage_examples(platform::SystemKind system);

}  // namespace korven::run
