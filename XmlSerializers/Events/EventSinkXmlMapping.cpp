#include "XmlSerializers/Events/EventSinkXmlMapping.h"

#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Events/EventSinks.h"
#include "shared/Events/FileOpEventSink.h"

#include <limits>
#include <memory>
#include <optional>

using namespace serialize;

namespace eventsxml {

namespace {

// The protected form of a secret; empty stays empty. No value when the
// secret cannot be protected (logged with the sink's identifier).
std::optional<std::wstring> protectSecret(const CEncryptData& protection, const std::wstring& secret,
	const CEventSink& sink, const wchar_t* what)
{
	if (secret.empty())
		return std::wstring();
	std::optional<std::wstring> stored = protection.cipherString(secret, true);
	if (!stored)
		XLOG_ERROR(loggers::server(), L"Events file write error : the " << what << L" of action sink '" << sink.guid
		                                                               << L"' cannot be encrypted");
	return stored;
}

// The clear secret; empty when the stored text does not decrypt.
std::wstring readSecret(const CEncryptData& protection, const std::wstring& stored, const std::wstring& sinkGuid,
	const wchar_t* what)
{
	if (stored.empty())
		return std::wstring();
	std::optional<std::wstring> clear = protection.cipherString(stored, false);
	if (!clear) {
		XLOG_WARN(loggers::server(), L"The " << what << L" of action sink '" << sinkGuid
		                                     << L"' in the events file cannot be decrypted; it is read as empty");
		return std::wstring();
	}
	return *clear;
}

// A port that fits the stored type, else the save fails.
std::optional<unsigned short> storedPort(soap* ctx, std::int64_t port, const CEventSink& sink)
{
	if (port < 0 || port > std::numeric_limits<unsigned short>::max()) {
		XLOG_ERROR(loggers::server(), L"Events file write error : the port " << port << L" of action sink '"
		                                                                     << sink.guid << L"' has no stored form");
		ctx->error = SOAP_TYPE;
		return std::nullopt;
	}
	return static_cast<unsigned short>(port);
}

ns1__EmailSecurityType storedSecurity(SmtpSecurity security)
{
	switch (security) {
	case kSmtpSecurityStartTls:
		return ns1__EmailSecurityType__starttls;
	case kSmtpSecurityImplicitTls:
		return ns1__EmailSecurityType__tls_USCOREssl;
	default:
		return ns1__EmailSecurityType__none;
	}
}

SmtpSecurity securityOfStored(const ns1__EmailSecurityType* stored)
{
	if (!stored)
		return kSmtpSecurityNone;
	switch (*stored) {
	case ns1__EmailSecurityType__starttls:
		return kSmtpSecurityStartTls;
	case ns1__EmailSecurityType__tls_USCOREssl:
		return kSmtpSecurityImplicitTls;
	default:
		return kSmtpSecurityNone;
	}
}

ns1__EventSink* smtpSinkToXml(soap* ctx, const CSmtpEventSink& sink, const CEncryptData& protection)
{
	const CSmtpConfig& config = sink.smtpConfig;
	const std::optional<std::wstring> password = protectSecret(protection, config.password, sink, L"password");
	if (!password)
		return nullptr;
	auto* record = soap_new_ns1__SmtpEventSink(ctx);
	if (!record)
		return nullptr;
	record->host = config.host;
	record->port = config.port;
	record->useSmtpAuth = config.useSmtpAuth;
	record->username = config.username;
	record->password = *password;
	record->fromName = config.fromName;
	record->fromEmail = config.fromEmail;
	record->verifyHost = CXmlTranslator::getOptionalBool(ctx, config.verifyHost);
	record->security = static_cast<ns1__EmailSecurityType*>(soap_malloc(ctx, sizeof(ns1__EmailSecurityType)));
	if (!record->verifyHost || !record->security)
		return nullptr;
	*record->security = storedSecurity(config.security);
	return record;
}

ns1__EventSink* httpSinkToXml(soap* ctx, const CHttpSendEventSink& sink)
{
	const std::optional<unsigned short> port = storedPort(ctx, sink.port, sink);
	auto* record = port ? soap_new_ns1__HttpSendEventSink(ctx) : nullptr;
	if (!record)
		return nullptr;
	record->host = sink.host;
	record->port = *port;
	record->path = sink.path;
	record->useSSL = sink.useSSL;
	record->verifyHost = CXmlTranslator::getOptionalBool(ctx, sink.verifyHost);
	return record->verifyHost ? record : nullptr;
}

ns1__EventSink* transferSinkToXml(soap* ctx, const CTransferEventSink& sink, const CEncryptData& protection)
{
	const std::optional<unsigned short> port = storedPort(ctx, sink.port, sink);
	if (!port)
		return nullptr;
	const std::optional<std::wstring> password = protectSecret(protection, sink.password, sink, L"password");
	const std::optional<std::wstring> keyPass =
		password ? protectSecret(protection, sink.keyPass, sink, L"key pass phrase") : std::nullopt;
	auto* record = keyPass ? soap_new_ns1__TransferEventSink(ctx) : nullptr;
	if (!record)
		return nullptr;
	record->custPort = sink.custPort;
	record->ftpSSL = sink.ftpSSL;
	record->verifyHost = sink.verifyHost;
	record->followRedirect = CXmlTranslator::getOptionalBool(ctx, sink.followRedirect);
	record->keyReqPass = sink.keyReqPass;
	record->port = *port;
	record->protocol = sink.protocol;
	record->server = sink.server;
	record->path = sink.path;
	record->username = sink.username;
	record->password = *password;
	record->certPath = sink.certPath;
	record->keyPath = sink.keyPath;
	record->keyPass = *keyPass;
	return record->followRedirect ? record : nullptr;
}

// The record of a configured sink; null with `failed` false for a kind
// that is not stored.
ns1__EventSink* sinkRecord(soap* ctx, const CEventSink& sink, const CEncryptData& protection, bool& failed)
{
	ns1__EventSink* record = nullptr;
	if (const auto* mail = dynamic_cast<const CSmtpEventSink*>(&sink)) {
		record = smtpSinkToXml(ctx, *mail, protection);
	} else if (const auto* process = dynamic_cast<const CExternalProcessEventSink*>(&sink)) {
		auto* processRecord = soap_new_ns1__ExternalProcessEventSink(ctx);
		if (processRecord) {
			processRecord->exePath = process->exePath;
			processRecord->workingDir = process->workingDir;
		}
		record = processRecord;
	} else if (const auto* http = dynamic_cast<const CHttpSendEventSink*>(&sink)) {
		record = httpSinkToXml(ctx, *http);
	} else if (const auto* transfer = dynamic_cast<const CTransferEventSink*>(&sink)) {
		record = transferSinkToXml(ctx, *transfer, protection);
	} else {
		failed = false;
		return nullptr;
	}
	failed = record == nullptr;
	return record;
}

EventSinkPtr smtpSinkFromXml(const ns1__SmtpEventSink& record, const CEventSettings& settings,
	const CEncryptData& protection)
{
	auto sink = std::make_shared<CSmtpEventSink>();
	CSmtpConfig config;
	config.host = record.host;
	config.port = record.port;
	config.useSmtpAuth = !record.username.empty() || record.useSmtpAuth;
	config.username = record.username;
	config.password = readSecret(protection, record.password, record.guid, L"password");
	config.security = securityOfStored(record.security);
	config.verifyHost = record.verifyHost && *record.verifyHost;
	config.fromName = record.fromName;
	config.fromEmail = record.fromEmail;
	sink->smtpConfig = config;
	sink->applyEventSettings(settings);
	return sink;
}

EventSinkPtr transferSinkFromXml(const ns1__TransferEventSink& record, const CEncryptData& protection)
{
	auto sink = std::make_shared<CTransferEventSink>();
	sink->custPort = record.custPort;
	sink->ftpSSL = record.ftpSSL;
	sink->verifyHost = record.verifyHost;
	sink->followRedirect = record.followRedirect && *record.followRedirect;
	sink->keyReqPass = record.keyReqPass;
	sink->port = record.port;
	sink->protocol = record.protocol;
	sink->server = record.server;
	sink->path = record.path;
	sink->username = record.username;
	sink->password = readSecret(protection, record.password, record.guid, L"password");
	sink->certPath = record.certPath;
	sink->keyPath = record.keyPath;
	sink->keyPass = readSecret(protection, record.keyPass, record.guid, L"key pass phrase");
	return sink;
}

// The sink a record stands for; null for the kinds that are not read.
EventSinkPtr sinkFromXml(const ns1__EventSink& record, const CEventSettings& settings, const CEncryptData& protection)
{
	switch (record.soap_type()) {
	case SOAP_TYPE_serialize_ns1__SmtpEventSink:
		return smtpSinkFromXml(static_cast<const ns1__SmtpEventSink&>(record), settings, protection);
	case SOAP_TYPE_serialize_ns1__HttpSendEventSink: {
		const auto& http = static_cast<const ns1__HttpSendEventSink&>(record);
		auto sink = std::make_shared<CHttpSendEventSink>();
		sink->host = http.host;
		sink->port = http.port;
		sink->path = http.path;
		sink->useSSL = http.useSSL;
		sink->verifyHost = http.verifyHost && *http.verifyHost;
		return sink;
	}
	case SOAP_TYPE_serialize_ns1__TransferEventSink:
		return transferSinkFromXml(static_cast<const ns1__TransferEventSink&>(record), protection);
	case SOAP_TYPE_serialize_ns1__ExternalProcessEventSink: {
		const auto& process = static_cast<const ns1__ExternalProcessEventSink&>(record);
		auto sink = std::make_shared<CExternalProcessEventSink>();
		sink->exePath = process.exePath;
		sink->workingDir = process.workingDir;
		return sink;
	}
	default:
		return nullptr;
	}
}

} // namespace

const EVP_CIPHER* eventSecretCipher()
{
	return EVP_aes_128_cbc();
}

bool sinksToXml(soap* ctx, const EventSinkMap& sinks, const CEncryptData& protection, ns1__EventSinkList& out)
{
	for (const auto& [key, sink] : sinks) {
		if (!sink)
			continue;
		bool failed = false;
		ns1__EventSink* record = sinkRecord(ctx, *sink, protection, failed);
		if (failed)
			return false;
		if (!record)
			continue;
		record->guid = sink->guid;
		record->enable = true;
		if (!sink->label.empty()) {
			record->label = CXmlTranslator::getOptionalString(ctx, sink->label);
			if (!record->label)
				return false;
		}
		out.sink.push_back(record);
	}
	return true;
}

void sinksFromXml(const ns1__EventSinkList& list, const CEventSettings& settings, const CEncryptData& protection,
	EventSinkMap& sinks)
{
	for (const ns1__EventSink* record : list.sink) {
		if (!record)
			continue;
		EventSinkPtr sink = sinkFromXml(*record, settings, protection);
		if (!sink)
			continue;
		sink->guid = record->guid;
		sink->label = CXmlTranslator::getString(record->label);
		sinks.emplace(record->guid, std::move(sink));
	}
}

void addBuiltInSinks(EventSinkMap& sinks)
{
	const EventSinkPtr builtIns[] = {
		std::make_shared<CFileOpEventSink>(),
		std::make_shared<CScanFolderEventSink>(),
		std::make_shared<CServerOpEventSink>(),
		std::make_shared<CSessionReportEventSink>(),
		std::make_shared<CSavedReportEventSink>(),
	};
	for (const EventSinkPtr& sink : builtIns)
		sinks.emplace(sink->guid, sink);
}

} // namespace eventsxml
