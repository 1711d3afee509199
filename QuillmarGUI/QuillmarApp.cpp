#include "QuillmarGUI/QuillmarApp.h"

#include "shared/Common/CharConvert.h"

#include <iostream>

CQuillmarApp::CQuillmarApp(std::wstring executablePath, std::wstring applicationFolder, std::wstring dataFolder)
    : m_executablePath(std::move(executablePath)), m_applicationFolder(std::move(applicationFolder)),
      m_dataFolder(std::move(dataFolder)), m_errorStream(&std::cerr) {}

int CQuillmarApp::run() {
    *m_errorStream << convert::WideToUtf8(kNoConsoleText) << std::endl;
    return -1;
}
