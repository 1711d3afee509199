#pragma once
// The SSH algorithm lists a new installation offers: every key-exchange,
// cipher and MAC name the SSH transport implements, in its order of
// preference, less the names known to be weak. Each list is joined by ","
// with no blank and no trailing comma. The configuration's defaults of
// "secure.ssh.keyExchangeList", "secure.ssh.cipherList" and
// "secure.ssh.macList" are these texts.

#include <string>

struct SshDefaultAlgorithms {
    std::wstring keyExchangeList;
    std::wstring cipherList;
    std::wstring macList;
};

// Built once, on first use; never changes afterwards.
const SshDefaultAlgorithms& getSshDefaultAlgorithms();
