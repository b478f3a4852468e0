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
