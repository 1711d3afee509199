#pragma once
// One public share as far as the server's records need it so far: the
// share's stored password. The share manager adds the rest of the record
// when public shares exist.

#include "shared/Security/Password.h"

class CUserSharedFile {
public:
	// True when a password is stored and it is not the empty password.
	bool isPasswordProtected() const;

	CPassword password;
};
