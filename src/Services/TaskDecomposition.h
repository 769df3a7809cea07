#pragma once

#include "Services/SequentialTaskPlan.h"

#include <QString>

#include <optional>

// The model side of a terminal's task plan: the prompt that has the model
// split a goal into ordered tasks, and the reading of its JSON list.
namespace korvane::SequentialTaskPlan {

// The most tasks a plan has, asked for in the prompt and kept by the reader.
inline constexpr int kMaxTasks = 8;

// The goal goes in as it is, neither sanitised nor cut.
QString decomposePrompt(const QString &goal);
// The text from the reply's first "[" through its last "]" when that span
// parses as JSON; code fences are removed first and at most the first
// 262,144 characters are looked at.
std::optional<QString> extractJSONArray(const QString &reply);
// One to eight pending tasks numbered from 1; nothing when the list is
// unreadable (an entry without its title or instruction included) or no
// entry has an instruction.
std::optional<Plan> parseTasks(const QString &reply);

} // namespace korvane::SequentialTaskPlan
