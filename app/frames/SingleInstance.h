#pragma once

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

// One running program per user: the first start listens on a local socket only its user may reach;
// a later start hands its command line (paths made absolute) to it and ends.
class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The socket's name: per user, and per QV_INSTANCE_KEY when that is set.
    static std::string ServerName();
    // Hands the words to a running instance; false when none answers.
    static bool HandOver(const std::vector<std::string>& words);
    // Listens for later starts, replacing a socket a crashed run left behind; each hand-over's words
    // go to the callback (an empty list only asks to come forward). False when it cannot listen.
    bool Listen(std::function<void(const std::vector<std::string>&)> onHandOver);

    // The message of a hand-over: "QVH1", a 32-bit count, then each word as a 32-bit length and its
    // bytes (little-endian). Decode refuses anything else, too many words, words too long or bytes
    // left over.
    static QByteArray Encode(const std::vector<std::string>& words);
    static bool Decode(const QByteArray& message, std::vector<std::string>& words);
    // The command line's words as a running instance must see them: paths absolute.
    static std::vector<std::string> AbsoluteWords(const std::vector<std::string>& words);

    static constexpr uint32_t kMaxWords = 1024;
    static constexpr uint32_t kMaxWordLength = 4096;

private:
    QLocalServer* m_server = nullptr;
};
