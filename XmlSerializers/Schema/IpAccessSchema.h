// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the IP access list file.
//
// The list's layout version and mode sit on the inner element blockList, not
// on the root. Each item is a single address (address) or a range
// (addressFrom, addressTo); the elements of the other form are not written.

// ---------------------------------------------------------------------------
// IP access list file: root "quillmar" of type ns1:IpAccessType
// ---------------------------------------------------------------------------

class ns1__blockList;
class ns1__ipAccessItem;
class ns1__ipAccessDate;
class ns1__ipAccessDuration;

class ns1__IpAccessType {
public:
	ns1__blockList *blockList 0;          // absent: an empty list
	struct soap *soap;
};

class ns1__blockList {
public:
	@float version 1;                     // layout version, written as 1; not interpreted
	@enum ns1__IpAccessMode mode 1;       // what the entries are: denied or the only allowed
	std::vector<ns1__ipAccessItem *> item 0; // in list order
	struct soap *soap;
};

class ns1__ipAccessItem {
public:
	@enum ns1__IpAccessRangeType type 1;
	std::wstring *address 0;              // a single entry's address
	std::wstring *addressFrom 0;          // a range's first address
	std::wstring *addressTo 0;            // a range's last address
	ns1__ipAccessDate *blockedSince 0;    // absent: from the moment of reading
	ns1__ipAccessDuration *blockFor 0;    // absent: for ever
	std::wstring *note 0;
	struct soap *soap;
};

// One instant in either of two forms; date wins when both are given.
class ns1__ipAccessDate {
public:
	@LONG64 *time 0;                      // older form: seconds since 1970; never written
	@time_t *date 0;
	struct soap *soap;
};

// Minutes from blockedSince; -1 for ever, -2 for ever and exempt from
// automatic blocking ("Never Block").
class ns1__ipAccessDuration {
public:
	@int minutes 1;
	struct soap *soap;
};
