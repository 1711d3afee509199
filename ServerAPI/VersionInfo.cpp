#include "ServerAPI/VersionInfo.h"

#include <algorithm>

CVersionInfo::CVersionInfo(std::int32_t major, std::int32_t minor, std::int32_t maintenance, std::int32_t build)
    : ver{major, minor, maintenance, build}
{
}

CVersionInfo::CVersionInfo(const std::array<std::int32_t, 4>& version, std::int32_t architecture_,
                           std::int32_t buildKind_)
    : ver(version), buildKind(buildKind_), architecture(architecture_)
{
}

CVersionInfo::~CVersionInfo() = default;

std::wstring CVersionInfo::architectureText(std::int32_t value)
{
	switch (value) {
	case Arch32:
		return L"32-bit";
	case ArchItanium64:
		return L"64-bit Itanium";
	case Arch64:
		return L"64-bit";
	default:
		return {};
	}
}

std::wstring CVersionInfo::buildKindText(std::int32_t value)
{
	switch (value) {
	case Production:
		return L"production";
	case Beta:
		return L"beta";
	default:
		return {};
	}
}

std::int32_t CVersionInfo::apiStatus() const
{
	return buildKind == Beta ? 1 : 0;
}

std::int32_t CVersionInfo::apiArchitecture() const
{
	return architecture >= Arch32 && architecture <= Arch64 ? architecture : ArchUnknown;
}

std::wstring CVersionInfo::toString() const
{
	if (std::all_of(ver.begin(), ver.end(), [](std::int32_t number) { return number == 0; }))
		return L"None";
	std::wstring text;
	for (std::size_t i = 0; i < ver.size(); ++i) {
		if (i != 0)
			text += L'.';
		text += std::to_wstring(ver[i]);
	}
	if (buildKind == Beta)
		text += L' ' + buildKindText(Beta);
	return text + L", " + architectureText(architecture);
}
