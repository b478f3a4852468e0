#pragma once

#include "platform/core/Clipboard.h"

// The system clipboard through Qt: the format is a MIME type, the text goes beside it.
class CQtClipboard : public IClipboard {
public:
    void Put(const std::string& format, const std::vector<uint8_t>& bytes, const std::string& text) override;
    bool Get(const std::string& format, std::vector<uint8_t>& bytes) const override;
    size_t Size(const std::string& format) const override;
};

// Makes the system clipboard the program's (for the running program; needs the application).
void InstallQtClipboard();
