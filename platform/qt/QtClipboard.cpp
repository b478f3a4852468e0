/*
 * Carries a block of bytes and an optional plain text to and from the system clipboard. Put stores
 * both in one QMimeData, and Get and Size look the bytes up again under the same format name.
 * InstallQtClipboard hands one lasting instance to the program.
 */
#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

void CQtClipboard::Put(const std::string& format, const std::vector<uint8_t>& bytes, const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    auto* data = new QMimeData;
    data->setData(QString::fromStdString(format),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (!text.empty()) data->setText(QString::fromStdString(text));
    // The clipboard takes ownership of data here, so it is not deleted; the new contents replace
    // every format held before.
    clipboard->setMimeData(data);
}

bool CQtClipboard::Get(const std::string& format, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    const QString name = QString::fromStdString(format);
    // bytes is already cleared, so a failed read leaves it empty.
    if (data == nullptr || !data->hasFormat(name)) return false;
    const QByteArray held = data->data(name);
    bytes.assign(held.begin(), held.end());
    return true;
}

size_t CQtClipboard::Size(const std::string& format) const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    const QString name = QString::fromStdString(format);
    if (data == nullptr || !data->hasFormat(name)) return 0;
    // A missing format and an empty block both give 0; Get's result tells them apart.
    return static_cast<size_t>(data->data(name).size());
}

void InstallQtClipboard() {
    static CQtClipboard clipboard;
    QvSetClipboard(&clipboard);
}
