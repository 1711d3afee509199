#include "shared/SSH/SshCrypto.h"

#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kDefaultBlockSize = 8;

} // namespace

bool CSshCrypto::initNone()
{
    const std::vector<std::uint8_t> zeros(8, 0);
    auto cipher = CCipher::create(L"none");
    auto mac = CMac::create(L"none");
    if (!cipher || !mac)
        return false;
    const bool keyed = cipher->init(zeros, zeros, CCipher::kEncrypt);
    const bool macReady = mac->setKey(zeros);
    install(std::move(cipher), std::move(mac));
    return keyed && macReady;
}

void CSshCrypto::install(std::shared_ptr<CCipher> cipher, std::shared_ptr<CMac> mac)
{
    m_cipher = std::move(cipher);
    m_mac = std::move(mac);
}

std::uint32_t CSshCrypto::macLength() const
{
    if (!m_cipher || m_cipher->definition().authLength != 0 || !m_mac)
        return 0;
    return m_mac->macLength();
}

std::uint16_t CSshCrypto::blockSize() const
{
    if (!m_cipher || m_cipher->definition().blockSize == 0)
        return kDefaultBlockSize;
    return static_cast<std::uint16_t>(m_cipher->definition().blockSize);
}

std::uint32_t CSshCrypto::tagLength() const
{
    return m_cipher ? m_cipher->definition().authLength : 0;
}

bool CSshCrypto::isChaChaPoly() const
{
    return m_cipher && (m_cipher->definition().flags & kCipherFlagChaChaPoly) != 0;
}

std::wstring CSshCrypto::describe() const
{
    std::wstring text = m_cipher ? m_cipher->definition().name : std::wstring();
    if (m_mac)
        text += L", " + m_mac->name();
    return text;
}
