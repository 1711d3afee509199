#pragma once
// A build's version as the administration tools and the release feed see
// it: four numbers, the kind of build, the processor architecture, the
// lowest operating system version it runs on (for the running build: the
// system's own) and the build date.

#include <array>
#include <cstdint>
#include <string>

class CVersionInfo {
public:
	enum BuildKind : std::int32_t {
		KindNone = 0,
		Production = 1,
		Beta = 2,
	};
	enum Architecture : std::int32_t {
		ArchUnknown = 0,
		Arch32 = 1,        // "32-bit"
		ArchItanium64 = 2, // "64-bit Itanium"
		Arch64 = 3,        // "64-bit"
	};

	CVersionInfo() = default;
	CVersionInfo(std::int32_t major, std::int32_t minor, std::int32_t maintenance, std::int32_t build);
	CVersionInfo(const std::array<std::int32_t, 4>& version, std::int32_t architecture, std::int32_t buildKind);
	CVersionInfo(const CVersionInfo&) = default;
	CVersionInfo& operator=(const CVersionInfo&) = default;
	virtual ~CVersionInfo();

	// "13.0.1.2 beta, 64-bit"; the production kind is not shown; "None"
	// when all four numbers are 0.
	std::wstring toString() const;

	// The administration API's forms: status 1 for a beta build, else 0;
	// the architecture 1 to 3, anything else 0.
	std::int32_t apiStatus() const;
	std::int32_t apiArchitecture() const;

	// The texts of the enumerations; empty for values outside them.
	static std::wstring architectureText(std::int32_t architecture);
	static std::wstring buildKindText(std::int32_t buildKind);

	std::array<std::int32_t, 4> ver{}; // major, minor, maintenance, build
	std::int32_t buildKind = KindNone;
	std::int32_t architecture = ArchUnknown;
	std::int32_t minOSMajor = 0;
	std::int32_t minOSMinor = 0;
	std::int64_t buildDate = 0; // seconds since 1970
};
