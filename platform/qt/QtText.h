#pragma once

#include <QString>

#include <string>

#include "platform/core/CodePage.h"

// Program texts are code page 1252; Qt's are Unicode.
inline QString QvText(const std::string& cp1252) {
    return QString::fromStdString(qv::ConvertCodePage(cp1252, qv::kCodePage1252, qv::kCodePageUtf8));
}
inline std::string QvFromQt(const QString& text) {
    return qv::ConvertCodePage(text.toStdString(), qv::kCodePageUtf8, qv::kCodePage1252);
}

// The text a static label shows for a dialog text with Windows mnemonics: "&x" shows "x", "&&" one
// "&". An "&" before a space or at the end is no mnemonic and stays.
inline QString QvLabelText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size() && !text[i + 1].isSpace()) ++i;
        shown += text[i];
    }
    return shown;
}

// Whether the dialog text marks a mnemonic letter (an "&" before a letter or digit, not "&&").
inline bool QvHasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        if (!text[i + 1].isSpace()) return true;
    }
    return false;
}
