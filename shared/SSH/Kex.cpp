#include "shared/SSH/Kex.h"

#include "shared/SSH/SshIdentification.h"
#include "shared/SSH/SshSettings.h"

bool CKex::prepareServer(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys)
{
    serverIdentification = ssh::serverIdentification(settings.maskServerIdentifier);
    serverKexInit = std::make_unique<CAlgorithmPayload>(settings, hostKeys, true);
    const bool readReady = readCrypto.initNone();
    const bool writeReady = writeCrypto.initNone();
    return readReady && writeReady;
}
