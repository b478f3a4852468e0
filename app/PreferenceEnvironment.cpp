/*
 * Holds the process's one environment record in a function-local static, built on first use, which
 * the setter replaces whole and the getter exposes by reference; the font list is gathered afresh
 * on each call and is not put into the record here.
 */
#include "app/PreferenceEnvironment.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "platform/qt/QtText.h"

namespace {

TPreferenceEnvironment& Environment() {
    static TPreferenceEnvironment environment;
    return environment;
}

}  // namespace

const TPreferenceEnvironment& GetPreferenceEnvironment() { return Environment(); }

void SetPreferenceEnvironment(TPreferenceEnvironment environment) { Environment() = std::move(environment); }

std::vector<std::string> ListInstalledFontFamilies() {
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (!QFontDatabase::isPrivateFamily(family)) families.push_back(QvFromQt(family));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}
