#pragma once

#include <QLatin1StringView>

namespace korvane::harness {

// The names the test harness posts on the notification bus; each value is
// the identifier itself. The first four carry a text payload, the others none.
inline constexpr QLatin1StringView korvaneRunCommand{"korvaneRunCommand"};
inline constexpr QLatin1StringView korvaneType{"korvaneType"};
inline constexpr QLatin1StringView korvaneSendRaw{"korvaneSendRaw"};
inline constexpr QLatin1StringView korvaneStartRealGoal{"korvaneStartRealGoal"};
inline constexpr QLatin1StringView korvaneSwitchToGoal{"korvaneSwitchToGoal"};
inline constexpr QLatin1StringView korvaneNewSession{"korvaneNewSession"};
inline constexpr QLatin1StringView korvaneSeedTimeline{"korvaneSeedTimeline"};
inline constexpr QLatin1StringView korvaneStartAFK{"korvaneStartAFK"};
inline constexpr QLatin1StringView korvaneConnectTelegram{"korvaneConnectTelegram"};

} // namespace korvane::harness
