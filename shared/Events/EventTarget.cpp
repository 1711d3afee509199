#include "shared/Events/EventTarget.h"

#include "shared/Common/Utility.h"

bool CEventTarget::baseEquals(const CEventTarget& other) const
{
	if (guid != other.guid || sinkID != other.sinkID || stopOnFailure != other.stopOnFailure)
		return false;
	if (!failureTarget || !other.failureTarget)
		return !failureTarget && !other.failureTarget;
	return failureTarget == other.failureTarget || failureTarget->equals(*other.failureTarget);
}

std::unique_ptr<CEventTarget> CEventTarget::withFreshGuid(std::unique_ptr<CEventTarget> copy)
{
	copy->guid = CUtility::createGuidString();
	return copy;
}
