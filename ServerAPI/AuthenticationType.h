#pragma once
// The kind of authentication source that accepted an account, as a bit value.
// The login pipeline learns it from the provider and hands it to the
// effective account, which holds accounts of a single-sign-on source to
// their rules: they never change a password here and never need a second
// factor.

// The kind of source a provider stands for, decided by the provider's name.
enum AuthenticationType : int {
    AuthenticationTypeNone = 0,
    AuthenticationTypeNative = 1,
    AuthenticationTypeActiveDirectory = 2,
    AuthenticationTypeLdap = 4,
    AuthenticationTypeSamlSso = 8,
};
