#pragma once

namespace korvane {

// The two colour schemes every colour of the interface is defined for.
enum class ColorScheme { light, dark };

} // namespace korvane
