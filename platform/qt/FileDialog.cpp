/*
 * Runs Qt's file dialog from a TFileDialogRequest, or hands the request to the installed hook, and
 * the answer comes back in the same request. Filters come in as description and pattern pairs,
 * which ParseFilterList can cut from a zero-separated list, and are turned into Qt's name filters
 * in the same order, so a position in one list is valid in the other.
 */
#include "platform/qt/FileDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "platform/core/CodePage.h"

namespace {

TFileDialogHook& Hook() {
    // Made at the first call, so a hook can be set during static initialization too.
    static TFileDialogHook hook;
    return hook;
}

}  // namespace

TFileDialogHook SetFileDialogHook(TFileDialogHook hook) {
    // Handing back the old hook lets a caller restore it; setting an empty one brings back the
    // dialog.
    TFileDialogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::vector<std::pair<std::string, std::string>> ParseFilterList(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    // For "ENF File (*.enf)", zero, "*.enf", zero, zero, the description ends at 16, the pattern
    // at 22, and the zero at 23 stops the loop. A pair cut short is dropped.
    while (at < list.size() && list[at] != '\0') {
        const size_t descriptionEnd = list.find('\0', at);
        if (descriptionEnd == std::string::npos) break;
        const size_t patternEnd = list.find('\0', descriptionEnd + 1);
        if (patternEnd == std::string::npos) break;
        pairs.emplace_back(list.substr(at, descriptionEnd - at),
                           list.substr(descriptionEnd + 1, patternEnd - descriptionEnd - 1));
        at = patternEnd + 1;
    }
    return pairs;
}

bool RunFileDialog(TFileDialogRequest& request) {
    request.chosen.clear();
    if (Hook()) return Hook()(request);
    QStringList filters;
    for (const auto& [description, pattern] : request.filters) {
        QString patterns = QString::fromStdString(pattern);
        patterns.replace(';', ' ');
        // Qt separates patterns by spaces, and the description loses its own bracket: "Pictures
        // (all)" with "*.a;*.b" becomes "Pictures (*.a *.b)".
        filters << QString::fromStdString(description).section('(', 0, 0).trimmed() + " (" + patterns + ")";
    }
    QFileDialog dialog(nullptr, QString::fromStdString(request.title), QString::fromStdString(request.initialPath));
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save && !request.confirmReplace) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile
                                    : (request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (request.folder) {
        // Overrides the file mode set just above.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    }
    if (!request.defaultExtension.empty()) {
        // A save takes the extension of the filter chosen, when it names one; the dialog asks about
        // replacing the file of that name.
        const auto follow = [&dialog, &request, filters](const QString& filter) {
            QString suffix = QString::fromStdString(request.defaultExtension);
            const qsizetype index = filters.indexOf(filter);
            if (request.save && index >= 0) {
                const QString pattern = QString::fromStdString(request.filters[size_t(index)].second);
                // "*.enf" gives "enf"; "*.*", "*.a;*.b" and "*.tar.gz" name no single plain
                // extension and keep the default.
                if (pattern.startsWith("*.") && !pattern.mid(2).contains(QRegularExpression("[*?;. ]")))
                    suffix = pattern.mid(2);
            }
            dialog.setDefaultSuffix(suffix);
        };
        // filterSelected tells only of the user's choices, so the filter selected at the start is
        // applied by hand.
        follow(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (index >= 0) request.filterIndex = index + 1;
    for (const QString& file : dialog.selectedFiles()) request.chosen.push_back(file.toStdString());
    return !request.chosen.empty();
}
