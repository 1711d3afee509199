#include "ServerAPI/SyncXMLSerializer.h"

#include "ServerAPI/SyncServerSettings.h"
#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/EncryptData.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <openssl/evp.h>

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

using namespace serialize;

namespace {

constexpr wchar_t kSyncDocumentVersion[] = L"1.0";

using soapvalue::newValue;

const CDataFileDescription& syncFileDescription()
{
	static const CDataFileDescription description = [] {
		CDataFileDescription d;
		d.fileWritePrefix = L"Sync file write error : ";
		d.streamWritePrefix = L"serializeXMLToStream error: ";
		d.streamReadPrefix = L"serializeXMLFromStream error: ";
		d.fileReadPrefix = L"Sync file read error : ";
		d.backupKind = L"sync list";
		d.writerSet = DataFileWriterSet::GraphIndented;
		d.missing = DataFileMissing::KeepCollection;
		d.indentFile = true;
		d.indentString = true;
		return d;
	}();
	return description;
}

// The partner passwords' protection: AES-128-CBC under the program's key.
const EVP_CIPHER* passwordCipher()
{
	return EVP_aes_128_cbc();
}

ns1__SyncStatus syncStatusToXml(std::int32_t status)
{
	switch (status) {
	case CSyncServer::kSyncStatusSuccess:
		return ns1__SyncStatus__success;
	case CSyncServer::kSyncStatusFail:
		return ns1__SyncStatus__fail;
	default:
		return ns1__SyncStatus__unknown;
	}
}

// The include element: all thirteen attributes, users and groups both from
// the accounts bit.
ns1__SyncIncludes* includesToXml(soap* ctx, std::int32_t mask)
{
	ns1__SyncIncludes* include = soap_new_ns1__SyncIncludes(ctx);
	if (!include)
		return nullptr;
	const auto bit = [&](std::int32_t flag) { return newValue(ctx, (mask & flag) == flag); };
	include->configuration = bit(CSyncServer::kIncludeConfiguration);
	include->users = bit(CSyncServer::kIncludeAccounts);
	include->groups = bit(CSyncServer::kIncludeAccounts);
	include->authentication = bit(CSyncServer::kIncludeAuthentication);
	include->requestedAccounts = bit(CSyncServer::kIncludeRequestedAccounts);
	include->ipSettings = bit(CSyncServer::kIncludeIpSettings);
	include->events = bit(CSyncServer::kIncludeEvents);
	include->folderMonitors = bit(CSyncServer::kIncludeFolderMonitors);
	include->admins = bit(CSyncServer::kIncludeAdmins);
	include->sharedFiles = bit(CSyncServer::kIncludeSharedFiles);
	include->userCustomSettings = bit(CSyncServer::kIncludeUserCustomSettings);
	include->savedReports = bit(CSyncServer::kIncludeSavedReports);
	include->storageOverrides = bit(CSyncServer::kIncludeStorageOverrides);
	const bool* all[] = {include->configuration, include->users, include->groups, include->authentication,
		include->requestedAccounts, include->ipSettings, include->events, include->folderMonitors, include->admins,
		include->sharedFiles, include->userCustomSettings, include->savedReports, include->storageOverrides};
	for (const bool* attribute : all)
		if (!attribute)
			return nullptr;
	return include;
}

std::optional<bool> optionalBool(const bool* value)
{
	return value ? std::optional<bool>(*value) : std::nullopt;
}

std::int32_t includeMaskFromXml(const ns1__SyncIncludes* include)
{
	if (!include)
		return CSyncServer::includeMaskFrom(std::nullopt);
	CSyncIncludeAttributes a;
	a.users = optionalBool(include->users);
	a.groups = optionalBool(include->groups);
	a.configuration = optionalBool(include->configuration);
	a.authentication = optionalBool(include->authentication);
	a.requestedAccounts = optionalBool(include->requestedAccounts);
	a.ipSettings = optionalBool(include->ipSettings);
	a.events = optionalBool(include->events);
	a.sharedFiles = optionalBool(include->sharedFiles);
	a.admins = optionalBool(include->admins);
	a.folderMonitors = optionalBool(include->folderMonitors);
	a.userCustomSettings = optionalBool(include->userCustomSettings);
	a.savedReports = optionalBool(include->savedReports);
	a.storageOverrides = optionalBool(include->storageOverrides);
	return CSyncServer::includeMaskFrom(a);
}

// One partner's record; null when the context is out of memory or the
// password cannot be protected (the save then fails: an empty password in
// the file would lose the partner's credential).
ns1__SyncServer* serverToXml(soap* ctx, const CEncryptData& protection, const CSyncServer& server)
{
	ns1__SyncServer* record = soap_new_ns1__SyncServer(ctx);
	if (!record)
		return nullptr;
	record->guid = soap_new_std__wstring(ctx);
	if (!record->guid)
		return nullptr;
	*record->guid = server.guid;
	record->host = server.host;
	record->port = static_cast<unsigned short>(server.port);
	record->useSSL = server.useSSL;
	record->username = server.username;
	if (!server.password.empty()) {
		std::optional<std::wstring> protectedText = protection.cipherString(server.password, true);
		if (!protectedText || protectedText->empty()) {
			XLOG_ERROR(loggers::server(), L"Unable to protect the password of backup server '"
											  << server.host << L":" << server.port << L"': the list is not saved");
			return nullptr;
		}
		record->password = std::move(*protectedText);
	}
	record->includePassivePortRange = newValue(ctx, server.includePassivePortRange);
	if (!record->includePassivePortRange)
		return nullptr;
	record->enableSync = server.enableSync;
	record->lastSyncStatus = syncStatusToXml(server.lastSyncStatus);
	record->lastSyncTime = static_cast<time_t>(server.lastSyncTime);
	record->lastSyncStatusMessage = server.lastSyncStatusMessage;
	record->include = includesToXml(ctx, server.include);
	return record->include ? record : nullptr;
}

bool buildSyncDocument(soap* ctx, const CSyncServerSettings& settings, ns1__SyncServerType& document)
{
	document.version = kSyncDocumentVersion;
	document.config = soap_new_ns1__SyncServerConfig(ctx);
	document.servers = soap_new_ns1__SyncServerList(ctx);
	if (!document.config || !document.servers)
		return false;
	document.config->enable = settings.enable;
	document.config->syncIntervalMinutes = static_cast<unsigned int>(settings.syncIntervalMinutes);
	document.config->syncOnServerChange = settings.syncOnServerChange;
	const CEncryptData protection(passwordCipher());
	document.servers->server.reserve(settings.servers.size());
	for (const CSyncServer& server : settings.servers) {
		ns1__SyncServer* record = serverToXml(ctx, protection, server);
		if (!record)
			return false;
		document.servers->server.push_back(record);
	}
	return true;
}

CSyncServer serverFromXml(const CEncryptData& protection, const ns1__SyncServer& record)
{
	CSyncServer server;
	server.guid = record.guid ? *record.guid : CUtility::createGuidStringNoBraces();
	server.host = record.host;
	server.port = record.port;
	server.useSSL = record.useSSL;
	server.username = record.username;
	if (!record.password.empty()) {
		std::optional<std::wstring> clear = protection.cipherString(record.password, false);
		if (clear) {
			server.password = std::move(*clear);
		} else {
			XLOG_WARN(loggers::server(), L"The stored password of backup server '"
											 << record.host << L":" << record.port
											 << L"' could not be deciphered; it reads as empty");
		}
	}
	server.includePassivePortRange = record.includePassivePortRange && *record.includePassivePortRange;
	server.enableSync = record.enableSync;
	server.lastSyncStatus = static_cast<std::int32_t>(record.lastSyncStatus);
	server.lastSyncTime = static_cast<std::int64_t>(record.lastSyncTime);
	server.lastSyncStatusMessage = record.lastSyncStatusMessage;
	server.include = includeMaskFromXml(record.include);
	return server;
}

// Copies a document that was read over the settings: the list is replaced,
// the schedule taken when the document has one.
void convertSyncDocument(const ns1__SyncServerType& document, CSyncServerSettings& settings)
{
	const CEncryptData protection(passwordCipher());
	std::vector<CSyncServer> servers;
	if (document.servers) {
		servers.reserve(document.servers->server.size());
		for (const ns1__SyncServer* record : document.servers->server)
			if (record)
				servers.push_back(serverFromXml(protection, *record));
	}
	settings.servers = std::move(servers);
	if (document.config) {
		settings.enable = document.config->enable;
		settings.syncIntervalMinutes = static_cast<std::int32_t>(document.config->syncIntervalMinutes);
		settings.syncOnServerChange = document.config->syncOnServerChange;
	}
}

// Reads one document; the settings change only when it was read whole.
int readSyncDocument(std::istream& in, CSyncServerSettings& settings)
{
	ns1__SyncServerType document;
	CSyncServerSettings read = settings;
	const int error = dataFileFrame::readStream(
		syncFileDescription(), in,
		[&](soap* ctx) {
			document.soap_default(ctx);
			return document.soap_get(ctx, "quillmar", nullptr) != nullptr;
		},
		[&] {
			convertSyncDocument(document, read);
			return true;
		});
	if (error == SOAP_OK)
		settings = std::move(read);
	return error;
}

} // namespace

bool CSyncXMLSerializer::serializeXMLToStream(const CSyncServerSettings& settings, std::ostream& out)
{
	ns1__SyncServerType document;
	return dataFileFrame::writeStream(
		syncFileDescription(), out, true,
		[&](soap* ctx) {
			document.soap_default(ctx);
			const bool built = buildSyncDocument(ctx, settings, document);
			document.soap_serialize(ctx);
			return built;
		},
		[&](soap* ctx) { return document.soap_put(ctx, "quillmar", nullptr); });
}

bool CSyncXMLSerializer::serializeXMLToFile(const CSyncServerSettings& settings, const std::wstring& path)
{
	return dataFileFrame::writeFile(syncFileDescription(), path,
		[&](std::ostream& out) { return serializeXMLToStream(settings, out); });
}

bool CSyncXMLSerializer::serializeXMLToString(const CSyncServerSettings& settings, std::wstring& text)
{
	std::ostringstream out;
	if (!serializeXMLToStream(settings, out))
		return false;
	text = dataFileFrame::utf8ToWide(out.str());
	return true;
}

bool CSyncXMLSerializer::serializeXMLFromStream(std::istream& in, CSyncServerSettings& settings)
{
	return readSyncDocument(in, settings) == SOAP_OK;
}

bool CSyncXMLSerializer::serializeXMLFromString(const std::wstring& text, CSyncServerSettings& settings)
{
	std::istringstream in(dataFileFrame::wideToUtf8(text));
	return serializeXMLFromStream(in, settings);
}

CDataFileReadResult CSyncXMLSerializer::readFile(const std::wstring& path, CSyncServerSettings& settings)
{
	CDataFileReadResult result = dataFileFrame::readFile(
		syncFileDescription(), path, [&](std::istream& in) { return readSyncDocument(in, settings); }, [] {},
		[](const std::wstring&) { return false; });
	if (result.status == CDataFileReadResult::Missing) {
		XLOG_DEBUG(loggers::server(), L"Unable to load sync list file - setting defaults and saving to file");
		result.defaultsSaved = serializeXMLToFile(settings, path);
		result.ok = false;
	}
	return result;
}

bool CSyncXMLSerializer::serializeXMLFromFile(const std::wstring& path, CSyncServerSettings& settings)
{
	return readFile(path, settings).loaded();
}
