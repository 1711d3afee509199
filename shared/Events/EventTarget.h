#pragma once
// One action of an event rule: the sink that performs it, whether a failure
// stops the rule, and the action run in its place when it fails. The kinds
// (EventTargets.h, ReportEventTargets.h) add the parameters their sinks
// read; CEventTargetCRTP gives each kind its copy and comparison.

#include <memory>
#include <typeinfo>
#include <string>

class CEventTarget;
using EventTargetPtr = std::shared_ptr<CEventTarget>;

class CEventTarget {
public:
	CEventTarget() = default;
	virtual ~CEventTarget() = default;
	// Copies share the failure action of the action copied from.
	CEventTarget(const CEventTarget&) = default;
	CEventTarget& operator=(const CEventTarget&) = default;

	// A new action of the same kind with equal fields and a fresh guid
	// (empty when none can be made); the failure action stays shared.
	virtual std::unique_ptr<CEventTarget> clone() const = 0;
	// The action's one-line description for the rule pages.
	virtual std::wstring getDescription() const { return std::wstring(); }
	// Whether the action refers to the sink (exact comparison).
	virtual bool usesSink(const std::wstring& sinkGuid) const { return sinkID == sinkGuid; }
	// Same kind and equal fields, failure actions compared by content.
	virtual bool equals(const CEventTarget& other) const = 0;

	std::wstring guid;
	std::wstring sinkID;
	bool stopOnFailure = false;
	EventTargetPtr failureTarget;

protected:
	// The base fields equal, failure actions compared by content.
	bool baseEquals(const CEventTarget& other) const;
	// Gives the copy a fresh guid.
	static std::unique_ptr<CEventTarget> withFreshGuid(std::unique_ptr<CEventTarget> copy);
};

// Implements clone and equals for the kind Derived.
template <typename Derived, typename Base = CEventTarget>
class CEventTargetCRTP : public Base {
public:
	std::unique_ptr<CEventTarget> clone() const override
	{
		return CEventTarget::withFreshGuid(std::make_unique<Derived>(static_cast<const Derived&>(*this)));
	}
	bool equals(const CEventTarget& other) const override
	{
		const auto* same = dynamic_cast<const Derived*>(&other);
		return same != nullptr && typeid(other) == typeid(Derived) &&
		       static_cast<const Derived&>(*this).sameFields(*same);
	}
};
