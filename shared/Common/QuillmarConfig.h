#pragma once
// The server's configuration: a CConfig whose defaults are the complete
// default value of every server setting. A new installation runs on them, a
// settings file that lacks a key falls back to them, and every short-lived
// copy of the configuration starts from them before the live values are
// laid over it.

#include "shared/Common/Config.h"

class CDbConfig;

class CQuillmarConfig : public CConfig {
public:
    // An empty map, or every default when applyDefaults is true.
    explicit CQuillmarConfig(bool applyDefaults = true);
    CQuillmarConfig(const CQuillmarConfig&) = default;
    CQuillmarConfig(CQuillmarConfig&&) noexcept = default;
    CQuillmarConfig& operator=(const CQuillmarConfig&) = default;
    CQuillmarConfig& operator=(CQuillmarConfig&&) noexcept = default;
    ~CQuillmarConfig() override;

    // Stores every server default, overwriting the keys it sets.
    void initDefaults() override;

    // Fills the record from the "report.db." keys; always true.
    bool getReportDatabaseSettings(CDbConfig& settings) const;
    // Stores every field of the record under its "report.db." key.
    void setReportDatabaseSettings(const CDbConfig& settings);

    bool getShowUpgradePrompts() const;
    void setShowUpgradePrompts(bool show);

private:
    void storeListenerDefaults();
    void storeInterfaceDefaults();
    void storeGeneralDefaults();
    void storeBlockListDefaults();
    void storeSoapDefaults();
    void storeSecureDefaults();
    void storeMessageDefaults();
    void storeAdvancedDefaults();
    void storePolicyDefaults();
    void storeLogDefaults();
    void storeCompatibilityDefaults();
    void storeReportDefaults();
    void storeLocaleDefaults();
};
