#include "shared/Events/EndSessionSource.h"

#include <utility>

CEndSessionSource::CEndSessionSource(std::wstring user, std::wstring session)
	: sessionId(std::move(session)), userName(std::move(user))
{
}
