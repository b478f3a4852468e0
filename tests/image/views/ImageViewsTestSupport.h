#pragma once

// What the tests of the image windows share: messages caught instead of shown, and modal dialogs
// answered by a function that works their controls as the user would.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/qt/Dialog.h"

namespace qvtest {

// Catches every message while it lives: the string ids shown, in order.
class TCaughtMessages {
public:
    TCaughtMessages() {
        m_previous = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned flags) {
            ids.push_back(id);
            return QvDefaultMessageBoxAnswer(flags);
        });
    }
    ~TCaughtMessages() { QvSetMessageBoxSink(m_previous); }
    std::vector<unsigned> ids;

private:
    QvMessageBoxSink m_previous;
};

// Answers each modal dialog of type T with `answer`, run on its window (made hidden), which returns
// the dialog's result; dialogs of other types are cancelled. Counts every dialog asked.
class TModalAnswers {
public:
    TModalAnswers() = default;
    ~TModalAnswers() { CDialog::SetModalHook({}); }
    template <class T>
    void Answer(std::function<int(T&)> answer) {
        m_answers.push_back([answer](CDialog& dialog, int& result) {
            auto* typed = dynamic_cast<T*>(&dialog);
            if (typed == nullptr) return false;
            if (!dialog.Create(false)) return false;
            result = answer(*typed);
            dialog.DestroyWindow();
            return true;
        });
        CDialog::SetModalHook([this](CDialog& dialog, int& result) {
            ++asked;
            for (auto& one : m_answers)
                if (one(dialog, result)) return true;
            result = IDCANCEL;
            return true;
        });
    }
    int asked = 0;

private:
    std::vector<std::function<bool(CDialog&, int&)>> m_answers;
};

}  // namespace qvtest
