#include "app/frames/SingleInstance.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/frames/SingleInstanceMessage.h"

namespace {

// A folder only the user may enter: a real folder (no link), owned by the user, mode 0700.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0777) == 0700;
}

uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return hash;
}

std::string PrivateFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        if (IsPrivateFolder(runtime)) return runtime;
    }
    // $TMPDIR, else /tmp: the program itself makes its own temporary folder ($TEMP) during start-up,
    // and the name must not change under a running instance.
    std::string temp = "/tmp";
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir == '/') {
        std::error_code error;
        if (std::filesystem::is_directory(tmpdir, error)) temp = tmpdir;
    }
    const std::string folder = temp + "/quavertine-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    // Our own folder that others may enter (an older umask) is closed again; someone else's folder
    // of that name, or a link, is never used.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0777) != 0700)
        ::chmod(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() {
    delete m_server;
}

std::string CSingleInstance::ServerName() {
    const std::string folder = PrivateFolder();
    if (folder.empty()) return {};
    std::string name = folder + "/quavertine";
    // The key enters as a hash, so that a long key cannot push the path past a socket's limit.
    if (const char* key = std::getenv("QV_INSTANCE_KEY"); key != nullptr && *key != '\0') {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
        name += std::string("-") + hex;
    }
    return name + ".socket";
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
    const std::string name = ServerName();
    if (name.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(1000)) return false;
    const std::string message = handover::Encode(AbsoluteWords(words));
    socket.write(message.data(), static_cast<qint64>(message.size()));
    if (!socket.waitForBytesWritten(3000)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(3000);
    return true;
}

bool CSingleInstance::Listen(std::function<void(const std::vector<std::string>&)> onHandOver) {
    delete m_server;
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const std::string path = ServerName();
    if (path.empty()) return false;
    const QString name = QString::fromStdString(path);
    // A running instance that is busy may not have answered the hand-over in time: it still takes
    // connections, and stays (listening would put the new socket in its place). Only the socket of a
    // crashed run, which nobody accepts on, is replaced. The probe sends nothing, which the running
    // instance decodes as no message and ignores.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.abort();
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_server->listen(name)) return false;
    }
    QObject::connect(m_server, &QLocalServer::newConnection, [this, onHandOver]() {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QLocalSocket::readyRead, [socket, buffer]() {
                buffer->append(socket->readAll());
                if (static_cast<size_t>(buffer->size()) > handover::kMaxMessage) socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, [socket, buffer, onHandOver]() {
                buffer->append(socket->readAll());
                std::vector<std::string> words;
                if (handover::Decode(std::string_view(buffer->constData(), static_cast<size_t>(buffer->size())), words))
                    onHandOver(words);
                delete buffer;
                socket->deleteLater();
            });
        }
    });
    return true;
}
