#pragma once
// Finds the custom web themes an administrator places in the program's web
// folders. The pages come in a Bootstrap 3 and a Bootstrap 5 generation, and
// a theme (one style-sheet file name) must exist in the folder of each.

#include <string>

class CThemeLocator {
public:
    enum Generation : int {
        Bootstrap3 = 0,
        Bootstrap5 = 1,
    };

    // The folders lie below the installation folder `baseFolder`.
    explicit CThemeLocator(const std::wstring& baseFolder);

    std::wstring getThemePath(const std::wstring& themeFile, int generation) const;
    // True when the theme's path of that generation is an existing file.
    bool themeExists(const std::wstring& themeFile, int generation) const;
    // True when the theme exists for both generations; each missing file is
    // logged at ERROR on "server", followed by where themes must lie.
    bool validateTheme(const std::wstring& themeFile) const;

private:
    std::wstring m_bootstrap3Folder;
    std::wstring m_bootstrap5Folder;
};
