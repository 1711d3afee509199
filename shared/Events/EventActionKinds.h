#pragma once
// The ten kinds under which the administration presents rule actions, the
// kinds a rule type offers, the kind and current choice of an action, and
// the choices offered for a kind.

#include "shared/Events/EventSink.h"
#include "shared/Events/EventTarget.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace actionkind {
inline constexpr std::int32_t kUnknown = -1;
inline constexpr std::int32_t kEmail = 0;
inline constexpr std::int32_t kExternalProcess = 1;
inline constexpr std::int32_t kFileOperation = 2;
inline constexpr std::int32_t kServerOperation = 3;
inline constexpr std::int32_t kHttpPost = 4;
inline constexpr std::int32_t kSessionReport = 5;
inline constexpr std::int32_t kSendFile = 6;
inline constexpr std::int32_t kGetFile = 7;
inline constexpr std::int32_t kSavedReport = 8;
inline constexpr std::int32_t kScanFolder = 9;
} // namespace actionkind

// A choice: the text shown and the value that identifies it.
using ActionChoice = std::pair<std::wstring, std::wstring>;
using ActionChoiceList = std::vector<ActionChoice>;

// "Email Event Notification" ... "Scan a Folder"; empty for other values.
std::wstring getActionTypeName(std::uint32_t kind);

// The kinds a rule of the type offers, in the pages' order.
std::vector<std::int32_t> getActionTypesForRule(std::int32_t ruleType);

// The action's kind and current choice; (-1, "") when not recognised.
std::pair<std::int32_t, std::wstring> getActionType(const EventSinkMap& sinks, const EventTargetPtr& action);

// The choices offered for a kind in a rule of the type, in descending
// order of shown text and value, without repeats.
ActionChoiceList getActionChoices(std::int32_t kind, std::int32_t ruleType, const EventSinkMap& sinks);
