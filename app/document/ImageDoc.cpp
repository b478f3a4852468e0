/*
 * Turns away both New and Open, so no page-image document comes into being.
 */
#include "app/document/ImageDoc.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

constexpr unsigned kIdsOpenNotAvailable = 63560;

}  // namespace

bool CImageDoc::OnNewDocument() {
    return false;
}

bool CImageDoc::OnOpenDocument(const std::string& path) {
    std::string text = QvLoadString(kIdsOpenNotAvailable);
    const size_t at = text.find("%1");
    // Without a %1 in the loaded text, the message is shown as it stands.
    if (at != std::string::npos) text.replace(at, 2, "page image");
    QvMessageBox(kIdsOpenNotAvailable, text, qvmb::kOk | qvmb::kIconInformation);
    return false;
}
