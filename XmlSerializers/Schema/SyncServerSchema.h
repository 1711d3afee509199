// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the backup servers file.
//
// The schedule of the synchronisation and the partner servers it copies the
// configuration to. A partner's password is the protected text, never the
// clear password.

// ---------------------------------------------------------------------------
// Backup servers file: root "quillmar" of type ns1:SyncServerType
// ---------------------------------------------------------------------------

class ns1__SyncServerConfig;
class ns1__SyncServerList;
class ns1__SyncServer;
class ns1__SyncIncludes;

class ns1__SyncServerType {
public:
	@std::wstring version 1;              // written as "1.0"
	ns1__SyncServerConfig *config 1;
	ns1__SyncServerList *servers 1;
	struct soap *soap;
};

class ns1__SyncServerConfig {
public:
	bool enable 1;                        // scheduled synchronisation runs
	unsigned int syncIntervalMinutes 1;
	bool syncOnServerChange 1;
	struct soap *soap;
};

class ns1__SyncServerList {
public:
	std::vector<ns1__SyncServer *> server 0; // in list order
	struct soap *soap;
};

class ns1__SyncServer {
public:
	std::wstring *guid 0;                 // absent: a new one on reading
	std::wstring host 1;
	unsigned short port 1;
	bool useSSL 1;
	std::wstring username 1;
	std::wstring password 1;              // protected form; empty for none
	bool *includePassivePortRange 0;      // absent: false
	bool enableSync 1;
	enum ns1__SyncStatus lastSyncStatus 1;
	time_t lastSyncTime 1;
	std::wstring lastSyncStatusMessage 1;
	ns1__SyncIncludes *include 0;         // absent: everything
	struct soap *soap;
};

// What a push copies; attributes only. Users and groups share one switch.
class ns1__SyncIncludes {
public:
	@bool *configuration 0;
	@bool *users 0;
	@bool *groups 0;
	@bool *authentication 0;
	@bool *requestedAccounts 0;
	@bool *ipSettings 0;
	@bool *events 0;
	@bool *folderMonitors 0;
	@bool *admins 0;
	@bool *sharedFiles 0;
	@bool *userCustomSettings 0;
	@bool *savedReports 0;
	@bool *storageOverrides 0;            // absent: not included
	struct soap *soap;
};
