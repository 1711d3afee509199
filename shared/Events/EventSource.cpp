#include "shared/Events/EventSource.h"

#include <utility>

CStringSource::CStringSource(std::wstring sourceText) : text(std::move(sourceText))
{
}

CIpSource::CIpSource(CIPAddress sourceAddress) : address(std::move(sourceAddress))
{
}

std::wstring CIpSource::getText() const
{
	return address.toString();
}
