#pragma once
// The schedule condition of scheduled-event rules: entries of a start time
// with a repeat unit and count. It never matches an event; the server's
// minute check asks it whether an entry is due, which moves the entry's
// last run forward.

#include "shared/Events/EventFilter.h"

enum RepeatFrequency : std::uint32_t {
	kRepeatNever = 0,
	kRepeatMinutes = 1,
	kRepeatHours = 2,
	kRepeatDays = 3,
	kRepeatWeekdays = 4,
	kRepeatWeeks = 5,
	kRepeatMonths = 6,
	kRepeatYears = 7,
};

struct ScheduleEntry {
	bool operator==(const ScheduleEntry&) const = default;

	std::int64_t start = 0; // Unix seconds, the first slot
	std::uint32_t frequency = kRepeatNever;
	std::int32_t count = 0; // units between two slots
	std::int64_t last = 0;  // the slot last fired or passed over; 0 never run

	// Whether the entry is due at the time; moves `last` as the schedule says.
	bool isDueAt(std::int64_t now);
};

class CScheduleEventFilter : public CEventFilter {
public:
	CScheduleEventFilter();

	std::vector<std::int32_t> getSupportedComparisons() const override;
	// The entry texts joined by ",".
	std::wstring getValueText() const override;
	// "start,frequency,count[,last]"; fewer than three tokens add nothing.
	void addValue(const std::wstring& value) override;
	void addValues(const std::vector<std::wstring>& values) override;
	// Empties the schedule, whatever the text.
	void removeValue(const std::wstring& value) override;
	// Never: only the minute check fires scheduled rules.
	bool matches(const EventVariablePairs& variables) override;
	// True at the first entry due at `now`; entries after it are not examined.
	bool isDue(std::int64_t now, std::int64_t lastExecuteTime) override;
	// "(" entry texts joined by " OR " ")".
	std::wstring getDescription() const override;

	const std::vector<ScheduleEntry>& getEntries() const { return entries; }
	void addEntry(const ScheduleEntry& entry) { entries.push_back(entry); }

private:
	std::vector<ScheduleEntry> entries;
};

// "once", "every 15 minutes", "every 1 daily" ...; empty above 7.
std::wstring getRepeatText(std::uint32_t frequency, std::int32_t count);
// "Starting on " HTTP date ", repeat " repeat text.
std::wstring getScheduleEntryText(const ScheduleEntry& entry);
// The stored name of a frequency ("never", "minutes" ...); empty above 7.
std::wstring getRepeatFrequencyStoredName(std::uint32_t frequency);
