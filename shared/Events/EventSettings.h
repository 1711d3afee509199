#pragma once
// How event e-mails are laid out; published to the events agents with the
// rules and kept in the events file under the member names.

#include <string>

class CEventSettings {
public:
	bool operator==(const CEventSettings&) const = default;

	std::wstring emailEventTitle;
	bool emailIncludeOrigin = true;
	bool emailIncludeDescription = true;
	bool emailIncludeSource = true;
	bool emailIncludeType = true;
	bool emailIncludeTime = true;
	std::wstring emailImageLogoPath;
	bool includeEmailImageLogo = true;
};
