#pragma once

#include <functional>
#include <string>

// Buttons, icon and default button of a message; the answer is the button pressed.
namespace qvmb {
constexpr unsigned kOk = 0x0;
constexpr unsigned kOkCancel = 0x1;
constexpr unsigned kAbortRetryIgnore = 0x2;
constexpr unsigned kYesNoCancel = 0x3;
constexpr unsigned kYesNo = 0x4;
constexpr unsigned kRetryCancel = 0x5;
constexpr unsigned kButtonsMask = 0xF;

constexpr unsigned kIconError = 0x10;
constexpr unsigned kIconQuestion = 0x20;
constexpr unsigned kIconWarning = 0x30;
constexpr unsigned kIconInformation = 0x40;
constexpr unsigned kIconMask = 0xF0;

constexpr unsigned kDefaultButton2 = 0x100;
constexpr unsigned kDefaultButton3 = 0x200;
constexpr unsigned kDefaultButtonMask = 0xF00;

// Answers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
}  // namespace qvmb

// Shows a message and answers the button chosen. stringId names the string-table entry; text, when
// not empty, is the text shown in its place (a formatted form of that entry).
using QvMessageBoxSink = std::function<int(unsigned stringId, const std::string& text, unsigned flags)>;

// Every message of the program goes through here.
int QvMessageBox(unsigned stringId, const std::string& text = {}, unsigned flags = qvmb::kOk);

// Installs the sink that shows messages and returns the previous one; an empty sink restores the
// default, which writes the message to stderr and answers the default button.
QvMessageBoxSink QvSetMessageBoxSink(QvMessageBoxSink sink);

// The button a message with these flags has as its default.
int QvDefaultMessageBoxAnswer(unsigned flags);
