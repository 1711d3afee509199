// Mailboxes: their text form, their comparison and address lists.

#include "shared/smtp/SmtpAddress.h"
#include "shared/smtp/SmtpConfig.h"

#include <gtest/gtest.h>

TEST(SmtpAddress, TextFormLeavesOutEmptyHalves)
{
	EXPECT_EQ(CSmtpAddress(L"Ann Lee", L"ann@example.org").toString(), L"\"Ann Lee\" <ann@example.org>");
	EXPECT_EQ(CSmtpAddress(L"", L"ann@example.org").toString(), L"<ann@example.org>");
	EXPECT_EQ(CSmtpAddress(L"Ann", L"").toString(), L"\"Ann\" ");
	EXPECT_EQ(formatAddressList({}), L"");
	EXPECT_EQ(formatAddressList({CSmtpAddress(L"", L"a@x"), CSmtpAddress(L"B", L"b@x")}), L"<a@x>, \"B\" <b@x>");
}

TEST(SmtpAddress, MailboxesCompareByAddressIgnoringCaseAndName)
{
	EXPECT_EQ(CSmtpAddress(L"Ann", L"Ann@Example.org"), CSmtpAddress(L"Other", L"ann@example.ORG"));
	EXPECT_FALSE(CSmtpAddress(L"Ann", L"ann@example.org") == CSmtpAddress(L"Ann", L"ann@example.org."));
}

TEST(SmtpConfig, DefaultsAndTheDefaultSender)
{
	CSmtpConfig config;
	EXPECT_EQ(config.port, 25);
	EXPECT_FALSE(config.useSmtpAuth);
	EXPECT_EQ(config.security, kSmtpSecurityNone);
	EXPECT_TRUE(config.verifyHost);
	config.fromName = L"Server";
	config.fromEmail = L"ftp@example.org";
	EXPECT_EQ(config.defaultSender().toString(), L"\"Server\" <ftp@example.org>");
}
