#pragma once

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

// One running program per user: the first start listens on a local socket only its user may reach;
// a later start hands its command line (paths made absolute) to it and ends. The message is
// handover::Encode's (SingleInstanceMessage.h).
class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The socket's full path, per user and per QV_INSTANCE_KEY (hashed) when that is set: in $XDG_RUNTIME_DIR
    // when that is a folder of the user's that nobody else may enter, else in a folder of our own
    // made so under $TMPDIR or /tmp. Empty when neither can be had.
    static std::string ServerName();
    // Hands the words to a running instance; false when none answers.
    static bool HandOver(const std::vector<std::string>& words);
    // Listens for later starts, replacing a socket a crashed run left behind (never one that still
    // takes connections); each hand-over's words go to the callback (an empty list only asks to come
    // forward). False when it cannot listen.
    bool Listen(std::function<void(const std::vector<std::string>&)> onHandOver);

    // The command line's words as a running instance must see them: paths absolute.
    static std::vector<std::string> AbsoluteWords(const std::vector<std::string>& words);

private:
    QLocalServer* m_server = nullptr;
};
