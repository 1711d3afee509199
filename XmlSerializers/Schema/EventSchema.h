// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize and declares the enumerations used
// here): the events file.
//
// Kinds of sinks, rules, conditions and actions derive from their base type
// and are told apart in a document by xsi:type only; every entry of a list
// is written under the list's one element name.

// ---------------------------------------------------------------------------
// Events file: root "quillmar" of type ns1:EventType
// ---------------------------------------------------------------------------

class ns1__EventSinkList;
class ns1__EventSink;
class ns1__EventRuleList;
class ns1__EventRule;
class ns1__EventSettings;
class ns1__EventTargetList;
class ns1__EventTarget;
class ns1__EventFilterList;
class ns1__EventFilter;
class ns1__Schedule;
class ns1__EmailRecipient;

class ns1__EventType {
public:
	ns1__EventSinkList *sinks 1;          // the configured action sinks
	ns1__EventRuleList *rules 1;
	ns1__EventSettings *settings 0;       // the layout of event e-mails
	@std::wstring version 1;              // written as "1.0"; not interpreted
	struct soap *soap;
};

class ns1__EventSettings {
public:
	std::wstring emailEventTitle 1;
	bool emailIncludeOrigin 1;
	bool emailIncludeDescription 1;
	bool *emailIncludeSource 0;           // absent: true
	bool *emailIncludeType 0;             // absent: true
	bool *emailIncludeTime 0;             // absent: true
	std::wstring emailImageLogoPath 1;
	bool includeEmailImageLogo 1;
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Action sinks
// ---------------------------------------------------------------------------

class ns1__EventSinkList {
public:
	std::vector<ns1__EventSink *> sink 0;
	struct soap *soap;
};

// A plain sink (no xsi:type) is of no known kind.
class ns1__EventSink {
public:
	std::wstring *label 0;
	@std::wstring guid 1;                 // named by the actions' sinkID
	@bool enable 1;
	struct soap *soap;
};

// Older files only: the reader drops it.
class ns1__SessionReportEventSink : public ns1__EventSink {
public:
	std::wstring guidSmtpSink 1;
};

// Passwords are the protected form, never the clear text.
class ns1__TransferEventSink : public ns1__EventSink {
public:
	bool custPort 1;
	bool ftpSSL 1;
	bool verifyHost 1;
	bool *followRedirect 0;
	bool keyReqPass 1;
	unsigned short port 1;
	std::wstring protocol 1;
	std::wstring server 1;
	std::wstring path 1;
	std::wstring username 1;
	std::wstring password 1;              // protected form
	std::wstring certPath 1;
	std::wstring keyPath 1;
	std::wstring keyPass 1;               // protected form
};

class ns1__HttpSendEventSink : public ns1__EventSink {
public:
	std::wstring host 1;
	unsigned short port 1;
	std::wstring path 1;
	bool useSSL 1;
	bool *verifyHost 0;
};

class ns1__SmtpEventSink : public ns1__EventSink {
public:
	std::wstring host 1;
	unsigned short port 1;
	bool useSmtpAuth 1;
	std::wstring username 1;
	std::wstring password 1;              // protected form
	std::wstring fromName 1;
	std::wstring fromEmail 1;
	bool *verifyHost 0;
	@enum ns1__EmailSecurityType *security 0; // absent: plain SMTP
};

class ns1__ExternalProcessEventSink : public ns1__EventSink {
public:
	std::wstring exePath 1;
	std::wstring workingDir 1;
};

// ---------------------------------------------------------------------------
// Rules: one kind per event type
// ---------------------------------------------------------------------------

class ns1__EventRuleList {
public:
	std::vector<ns1__EventRule *> rule 0;
	struct soap *soap;
};

class ns1__EventRule {
public:
	ns1__EventTargetList *targets 1;      // null is written as an empty list
	ns1__EventFilterList *filters 1;      // null is written as an empty list
	@std::wstring guid 1;
	@std::wstring name 1;
	@enum ns1__EventFilterMode filterMode 1;
	@bool *enabled 0;                     // absent: enabled
	@time_t *lastExecuteTime 0;           // absent: never run
	struct soap *soap;
};

class ns1__FileTransferEventRule : public ns1__EventRule { public: };
class ns1__IpBlockedEventRule : public ns1__EventRule { public: };
class ns1__UserBlockedEventRule : public ns1__EventRule { public: };
class ns1__NewAccountRequestEventRule : public ns1__EventRule { public: };
class ns1__UserLoginEventRule : public ns1__EventRule { public: };
class ns1__UserLogoffEventRule : public ns1__EventRule { public: };
class ns1__UpgradeAvailableRule : public ns1__EventRule { public: };
class ns1__FileOperationRule : public ns1__EventRule { public: };
class ns1__FileDeletedRule : public ns1__EventRule { public: };
class ns1__DirectoryCreatedRule : public ns1__EventRule { public: };
class ns1__UserDisabledEventRule : public ns1__EventRule { public: };
class ns1__PublicFileSharedEventRule : public ns1__EventRule { public: };
class ns1__PublicFileDownloadedEventRule : public ns1__EventRule { public: };
class ns1__ServerSynchronizedEventRule : public ns1__EventRule { public: };
class ns1__AccountPasswordExpiringEventRule : public ns1__EventRule { public: };
class ns1__ScheduledTaskRule : public ns1__EventRule { public: };
class ns1__FileScannedEventRule : public ns1__EventRule { public: };

// ---------------------------------------------------------------------------
// Conditions and schedules
// ---------------------------------------------------------------------------

class ns1__EventFilterList {
public:
	std::vector<ns1__EventFilter *> filter 0;
	struct soap *soap;
};

class ns1__EventFilter {
public:
	@std::wstring guid 1;
	@enum ns1__EventFilterOp op 1;
	@std::wstring variable 1;             // the event variable tested
	struct soap *soap;
};

class ns1__BoolEventFilter : public ns1__EventFilter {
public:
	bool item 1;
};

class ns1__TimeEventFilter : public ns1__EventFilter {
public:
	std::vector<LONG64> item 0;           // seconds since 1970
};

class ns1__StringEventFilter : public ns1__EventFilter {
public:
	std::vector<std::wstring> item 0;
};

// Same shape as the text condition, but no kind of it.
class ns1__TimeStringEventFilter : public ns1__EventFilter {
public:
	std::vector<std::wstring> item 0;
};

class ns1__ScheduleEventFilter : public ns1__EventFilter {
public:
	std::vector<ns1__Schedule *> schedule 0;
};

class ns1__Schedule {
public:
	LONG64 start 1;
	enum ns1__RepeatFrequency frequency 1;
	int count 1;
	time_t *last 0;                       // absent: never run
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

class ns1__EventTargetList {
public:
	std::vector<ns1__EventTarget *> target 0;
	struct soap *soap;
};

// A plain action (no xsi:type) is of no known kind.
class ns1__EventTarget {
public:
	ns1__EventTarget *failureTarget 0;    // runs when this action fails
	@std::wstring guid 1;
	@std::wstring sinkID 1;               // the sink that carries the action out
	@bool *stopOnFailure 0;
	struct soap *soap;
};

class ns1__ServerOpEvtTarget : public ns1__EventTarget {
public:
	@enum ns1__ServerOpType op 1;
	@std::wstring target 1;
};

// Declared by older schemas with a file operation as its "op"; never
// written, and the reader makes no action of it.
class ns1__ServerOpEventTarget : public ns1__EventTarget {
public:
	@enum ns1__FileOpType op 1;
	@std::wstring target 1;
};

class ns1__FileOpEventTarget : public ns1__EventTarget {
public:
	@enum ns1__FileOpType op 1;
	@std::wstring *pathFrom 0;
	@std::wstring *pathTo 0;
	@bool *failCopyIfExist 0;
	@bool *overwriteExistingOnMove 0;
	@bool *createIntermediateFolders 0;
};

class ns1__RetrieveEventTarget : public ns1__EventTarget {
public:
	@std::wstring *pathFrom 0;
	@std::wstring *pathTo 0;
};

class ns1__ScanFolderEventTarget : public ns1__EventTarget {
public:
	@std::wstring *pathFrom 0;
	@std::wstring *searchFilter 0;
	@bool *recurseFolders 0;
	@bool *abortOnFail 0;
	@int *failIf 0;
	@std::wstring *transferSinkID 0;
};

class ns1__TransferEventTarget : public ns1__EventTarget {
public:
	@std::wstring *pathFrom 0;
	@std::wstring *pathTo 0;
};

class ns1__HttpSendEventTarget : public ns1__EventTarget {
public:
	std::wstring *varIncList 0;           // variable names joined by ","
	std::wstring *extraParameters 0;
};

class ns1__ExternalProcessEventTarget : public ns1__EventTarget {
public:
	std::wstring cmdLine 1;
	unsigned int *waitTimeSeconds 0;      // absent: the reader's default
};

class ns1__SmtpEventTarget : public ns1__EventTarget {
public:
	std::vector<ns1__EmailRecipient *> emailList 0;
	std::wstring *subject 0;
	std::wstring *body 0;
	std::wstring *varIncList 0;           // variable names joined by ","
	@bool *doNotSendReportIfEmpty 0;
};

class ns1__SessionReportEmailEventTarget : public ns1__SmtpEventTarget {
public:
	@std::wstring guidSmtpSink 1;         // the e-mail sink that sends the report
};

class ns1__SavedReportEmailEventTarget : public ns1__SmtpEventTarget {
public:
	@std::wstring guidSavedReport 1;
};

class ns1__EmailRecipient {
public:
	@std::wstring name 1;                 // display name
	@std::wstring email 1;
	struct soap *soap;
};
