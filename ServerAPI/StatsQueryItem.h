#pragma once
// One saved report query: the report kind and description, its period (an
// explicit range, or a start and a distance back), and the further
// parameters given with it. The reports build it from request parameters,
// write it as JSON and store it; this record only keeps the values.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CStatsQueryItem {
public:
	using TextList = std::vector<std::wstring>;

	// The date mode that selects the two date-times; any other selects the
	// schedule start and the search back.
	static constexpr const wchar_t* kDateModeRange = L"range";

	CStatsQueryItem(std::wstring type, std::wstring description);

	void setUser(const std::wstring& user) { m_user = user; }
	void setFilename(const std::wstring& filename) { m_filename = filename; }
	void setIncOps(TextList operations) { m_incOps = std::move(operations); }
	void setAuthSrc(TextList sources) { m_authSrc = std::move(sources); }
	void setLimit(std::optional<std::int32_t> limit) { m_limit = limit; }
	void setOptions(const std::wstring& showVolume, const std::wstring& showFolder, bool includeAD, bool includeLDAP,
	                bool includeSSO, bool ignBLinFldr);

	std::wstring getDateMode() const { return m_dateMode; }
	std::wstring getDateTimeFrom() const { return m_dateTimeFrom; }
	std::wstring getDateTimeTo() const { return m_dateTimeTo; }
	std::wstring getDateScheduleFrom() const { return m_dateScheduleFrom; }
	std::int32_t getSearchBack() const { return m_searchBack; }
	std::wstring getUser() const { return m_user; }
	std::wstring getFilename() const { return m_filename; }
	// Sort keys 1, 2 and 3.
	std::tuple<std::wstring, std::wstring, std::wstring> getSort() const { return {m_sort1, m_sort2, m_sort3}; }
	TextList getIncOps() const { return m_incOps; }

	// The fields the reports read directly.
	std::wstring getType() const { return m_type; }
	std::wstring getDescription() const { return m_description; }
	TextList getAuthSrc() const { return m_authSrc; }
	std::optional<std::int32_t> getLimit() const { return m_limit; }
	bool getIncAD() const { return m_incAD; }
	bool getIncLDAP() const { return m_incLDAP; }
	bool getIncSSO() const { return m_incSSO; }
	bool getIgnBLinFldr() const { return m_ignBLinFldr; }
	std::wstring getShowVolume() const { return m_showVolume; }
	std::wstring getShowFolder() const { return m_showFolder; }

private:
	std::wstring m_type;
	std::wstring m_description;
	std::wstring m_dateMode;
	std::wstring m_dateTimeFrom;
	std::wstring m_dateTimeTo;
	std::wstring m_dateScheduleFrom;
	std::int32_t m_searchBack = 0;
	std::wstring m_user;
	std::wstring m_filename;
	std::wstring m_sort1;
	std::wstring m_sort2;
	std::wstring m_sort3;
	TextList m_incOps;
	TextList m_authSrc;
	std::optional<std::int32_t> m_limit;
	bool m_incAD = false;
	bool m_incLDAP = false;
	bool m_incSSO = false;
	bool m_ignBLinFldr = false;
	std::wstring m_showVolume;
	std::wstring m_showFolder;
};
