#pragma once
// The web settings record of the HTTP and web administration listeners:
// listener options and server settings that the web pages read. Copied
// whole; the handlers fill it.

#include <cstdint>
#include <string>

struct CHttpSettings
{
	std::wstring logoPath;
	std::wstring loginIconPath;
	std::string companyName;          // UTF-8
	std::wstring defaultTheme;
	std::string captchaSiteKey;       // UTF-8
	std::wstring captchaSecretKey;
	bool duoEnabled = false;
	std::wstring duoHost;
	std::wstring duoIntegrationKey;
	std::wstring duoSecretKey;
	std::wstring otpIssuerName;
	std::wstring tempUploadDir;
	bool escapeHtml = false;
	bool showTimezone = false;
	bool showLocalTime = false;
	bool allowUpdate = false;
	bool hideAccountSettings = false;
	bool zipOperationDownloadOnly = false;
	bool captchaLogin = false;
	bool captchaRequest = false;
	bool captchaPassReset = false;
	bool sharesRequirePassword = false;
	bool obfuscateSharedNames = false;
	bool publicSharingDisabled = false;
	bool zipAllowedOnShares = false;
	bool allowWebRequest = true;
	bool allowPasswordReset = false;
	bool allowAccountRecovery = false;
	bool showWelcome = false;
	bool requireWelcomeAcknowledgment = false;
	std::int32_t defaultDirList = 10;
	std::int32_t shareDefaultDuration = 24;
	std::int32_t shareMaxDuration = 0;
	std::int32_t zipCompressionLevel = -1;
	bool requestRequiresFirstName = true;
	bool requestRequiresLastName = true;
	bool requestRequiresTelephone = true;
	bool requestRequiresMobile = true;
	bool requestRequiresJustification = true;
};
