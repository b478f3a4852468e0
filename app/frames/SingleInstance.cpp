#include "app/frames/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kMaxMessage = 8 * 1024 * 1024;

void AppendU32(QByteArray& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool ReadU32(const QByteArray& in, qsizetype& at, uint32_t& value) {
    if (in.size() - at < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() {
    delete m_server;
}

std::string CSingleInstance::ServerName() {
    std::string name = "quavertine-" + std::to_string(::getuid());
    if (const char* key = std::getenv("QV_INSTANCE_KEY"); key != nullptr && *key != '\0') name += std::string("-") + key;
    return name;
}

QByteArray CSingleInstance::Encode(const std::vector<std::string>& words) {
    QByteArray message("QVH1");
    AppendU32(message, static_cast<uint32_t>(words.size()));
    for (const std::string& word : words) {
        AppendU32(message, static_cast<uint32_t>(word.size()));
        message.append(word.data(), static_cast<qsizetype>(word.size()));
    }
    return message;
}

bool CSingleInstance::Decode(const QByteArray& message, std::vector<std::string>& words) {
    words.clear();
    if (!message.startsWith("QVH1")) return false;
    qsizetype at = 4;
    uint32_t count = 0;
    if (!ReadU32(message, at, count) || count > kMaxWords) return false;
    std::vector<std::string> read;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadU32(message, at, length) || length == 0 || length > kMaxWordLength) return false;
        if (message.size() - at < static_cast<qsizetype>(length)) return false;
        std::string word(message.constData() + at, length);
        if (word.find('\0') != std::string::npos) return false;
        read.push_back(std::move(word));
        at += length;
    }
    if (at != message.size()) return false;
    words = std::move(read);
    return true;
}

std::vector<std::string> CSingleInstance::AbsoluteWords(const std::vector<std::string>& words) {
    std::vector<std::string> result;
    for (const std::string& word : words) {
        if (word == "-r" || word == "-s" || word.empty()) {
            result.push_back(word);
            continue;
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(word, error);
        result.push_back(error ? word : absolute.lexically_normal().string());
    }
    return result;
}

bool CSingleInstance::HandOver(const std::vector<std::string>& words) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(ServerName()));
    if (!socket.waitForConnected(1000)) return false;
    socket.write(Encode(AbsoluteWords(words)));
    if (!socket.waitForBytesWritten(3000)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(3000);
    return true;
}

bool CSingleInstance::Listen(std::function<void(const std::vector<std::string>&)> onHandOver) {
    delete m_server;
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(ServerName());
    if (!m_server->listen(name)) {
        // Nobody answered on the name (HandOver came first): a crashed run left its socket behind.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name)) return false;
    }
    QObject::connect(m_server, &QLocalServer::newConnection, [this, onHandOver]() {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QLocalSocket::readyRead, [socket, buffer]() {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxMessage) socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, [socket, buffer, onHandOver]() {
                buffer->append(socket->readAll());
                std::vector<std::string> words;
                if (buffer->size() <= kMaxMessage && Decode(*buffer, words)) onHandOver(words);
                delete buffer;
                socket->deleteLater();
            });
        }
    });
    return true;
}
