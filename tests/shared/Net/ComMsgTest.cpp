#include "shared/Net/ComMsg.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// A listener record is only carried, never read, by the messages: any
// object stands in for one.
CInterfaceMsg::ListenerPtr someListener() {
    auto owner = std::make_shared<int>(7);
    return CInterfaceMsg::ListenerPtr(owner, reinterpret_cast<const CInterface*>(owner.get()));
}

TEST(ComMsgTest, ConstructorsSetTypeIdAndCurrentTime) {
    const std::int64_t before = std::time(nullptr);
    const CRemoveUserMsg removeUser(12, 3, true);
    EXPECT_EQ(removeUser.getId(), 12);
    EXPECT_EQ(removeUser.getType(), 32869);
    EXPECT_EQ(removeUser.getListenerId(), 3);
    EXPECT_TRUE(removeUser.isCounted());
    EXPECT_GE(removeUser.getTime(), before);
    EXPECT_LE(removeUser.getTime(), std::time(nullptr));

    EXPECT_EQ(CUpdateProgressMsg(1, 99).getType(), 32871);
    EXPECT_EQ(CNewWANAddressMsg(L"203.0.113.1", true).getType(), 32872);
    EXPECT_EQ(CNewWANAddressMsg(L"203.0.113.1", true).getId(), 0);
    EXPECT_EQ(CInterfaceMsg(nullptr).getType(), 32873);
    EXPECT_EQ(CInterfaceDeletedMsg(nullptr).getType(), 32876);
    EXPECT_EQ(CNewInterfaceMsg(nullptr).getType(), 32877);
    EXPECT_EQ(CNewTransferMsg(1, L"u", L"l", L"r", 1, 0, false, 1).getType(), 32881);
    EXPECT_EQ(CEndTransferMsg(1, L"u", L"s", 2, true, 3, 4).getType(), 32882);
    EXPECT_EQ(CPasvFailureMsg(1, 5).getType(), 32883);
}

template <typename T>
const T& copiedAs(const std::unique_ptr<CComMsg>& copy, const CComMsg& original) {
    EXPECT_NE(copy.get(), nullptr);
    EXPECT_NE(copy.get(), &original);
    const T* typed = dynamic_cast<const T*>(copy.get());
    EXPECT_NE(typed, nullptr);
    EXPECT_EQ(copy->getId(), original.getId());
    EXPECT_EQ(copy->getType(), original.getType());
    EXPECT_EQ(copy->getTime(), original.getTime());
    return *typed;
}

TEST(ComMsgTest, QueuedCopiesKeepClassFieldsAndTime) {
    const CRemoveUserMsg removeUser(12, 3, true);
    const auto removeCopy = copyQueuedComMsg(removeUser);
    EXPECT_EQ(copiedAs<CRemoveUserMsg>(removeCopy, removeUser).getListenerId(), 3);

    const CUpdateProgressMsg progress(4, 0x1234567890ull);
    const auto progressCopy = copyQueuedComMsg(progress);
    EXPECT_EQ(copiedAs<CUpdateProgressMsg>(progressCopy, progress).getPosition(), 0x1234567890ull);

    const CInterfaceMsg::ListenerPtr listener = someListener();
    const CNewInterfaceMsg added(listener);
    const auto addedCopy = copyQueuedComMsg(added);
    EXPECT_EQ(copiedAs<CNewInterfaceMsg>(addedCopy, added).getListener(), listener);
    const CInterfaceDeletedMsg deleted(2, listener, 5);
    const auto deletedCopy = copyQueuedComMsg(deleted);
    EXPECT_EQ(copiedAs<CInterfaceDeletedMsg>(deletedCopy, deleted).getCount(), 5);
    const CInterfaceMsg changed(1, listener, 0);
    const auto changedCopy = copyQueuedComMsg(changed);
    EXPECT_EQ(copiedAs<CInterfaceMsg>(changedCopy, changed).getState(), 1);

    const CNewTransferMsg transfer(9, L"alice", L"/data/a.bin", L"a.bin", 1000, 10, true, 1);
    const auto transferCopy = copyQueuedComMsg(transfer);
    const CNewTransferMsg& t = copiedAs<CNewTransferMsg>(transferCopy, transfer);
    EXPECT_EQ(t.getUserName(), L"alice");
    EXPECT_EQ(t.getLocalFile(), L"/data/a.bin");
    EXPECT_EQ(t.getRemoteFile(), L"a.bin");
    EXPECT_EQ(t.getTotalSize(), 1000u);
    EXPECT_EQ(t.getStartPosition(), 10u);
    EXPECT_TRUE(t.getTransferType());
    EXPECT_EQ(t.getSecure(), 1);

    const CEndTransferMsg ended(9, L"alice", L"session", 77, true, 3, 4096);
    const auto endedCopy = copyQueuedComMsg(ended);
    const CEndTransferMsg& e = copiedAs<CEndTransferMsg>(endedCopy, ended);
    EXPECT_EQ(e.getSessionText(), L"session");
    EXPECT_EQ(e.getSessionNumber(), 77);
    EXPECT_TRUE(e.getSucceeded());
    EXPECT_EQ(e.getStatisticKind(), 3);
    EXPECT_EQ(e.getBytes(), 4096u);

    const CPasvFailureMsg pasv(1, -5);
    const auto pasvCopy = copyQueuedComMsg(pasv);
    EXPECT_EQ(copiedAs<CPasvFailureMsg>(pasvCopy, pasv).getValue(), -5);
}

TEST(ComMsgTest, WanAddressIsNotCarriedByTheQueue) {
    EXPECT_EQ(copyQueuedComMsg(CNewWANAddressMsg(L"203.0.113.1", false)), nullptr);
}

TEST(ComMsgTest, InterfaceMessageEquality) {
    const CInterfaceMsg::ListenerPtr listener = someListener();
    const CInterfaceMsg a(0, listener, 0);
    CInterfaceMsg b(listener);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == CInterfaceMsg(a));
    EXPECT_FALSE(a == CInterfaceMsg(1, listener, 0));
    EXPECT_FALSE(a == CInterfaceMsg(0, listener, 1));
    EXPECT_FALSE(a == CInterfaceMsg(0, nullptr, 0));
    EXPECT_FALSE(a == CInterfaceMsg(0, someListener(), 0));
    b = CInterfaceMsg(3, nullptr, 2);
    EXPECT_EQ(b.getState(), 3);
    EXPECT_TRUE(b == CInterfaceMsg(3, nullptr, 2));
}

} // namespace
