#pragma once
// Upgrades settings written by older versions once a settings file has been
// read: legacy keys move to their current names, secrets older versions kept
// in plain text are protected or hashed, and values that are no longer
// acceptable (weak TLS versions under FIPS mode, short password hashing, old
// cipher strings, SSH allow-lists naming warned algorithms) are raised or
// repaired. Every step works on the store in memory; the result reaches the
// file with the next save.
//
// Every step is idempotent: upgrading settings that are already current
// changes nothing. The crypto library must be started first (protected
// values are encrypted here).

class CConfig;

class CSettingsMigration {
public:
    CSettingsMigration() = delete;

    // Every step, in order, after a settings file has been read.
    static void upgradeLoadedSettings(CConfig& config);

    // The four protocol messages ("message.welcome", "message.goodbye",
    // "message.connectionLimit", "message.welcomeDenied") with CR LF line
    // ends and a final CR LF, created empty-but-terminated when absent. The
    // only step applied to settings received as XML text.
    static void convertMessageLineEnds(CConfig& config);
};
