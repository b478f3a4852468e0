/*
 * Message boxes are tested without a screen: the fixture installs a sink that records each call
 * and gives a fixed answer, and the tests compare the record with what was asked. Once the sink is
 * taken away, the answer follows from the button flags alone, which the last test checks case by
 * case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/MessageBox.h"

namespace {

struct Shown {
    unsigned id;
    std::string text;
    unsigned flags;
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            m_shown.push_back({id, text, flags});
            return m_answer;
        });
    }
    // The sink holds the fixture's this pointer, so it must go before the fixture does; a later
    // message box would write into a dead object.
    void TearDown() override { QvSetMessageBoxSink({}); }

    std::vector<Shown> m_shown;
    // The default would answer OK or Yes to the boxes shown here, so a No proves that the sink was
    // asked.
    int m_answer = qvmb::kIdNo;
};

TEST_F(MessageBoxTest, SinkRecordsIdTextAndFlagsAndAnswers) {
    EXPECT_EQ(QvMessageBox(35), qvmb::kIdNo);
    EXPECT_EQ(QvMessageBox(35, "Incorrect file version: 600", qvmb::kYesNo | qvmb::kIconError), qvmb::kIdNo);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].id, 35u);
    EXPECT_EQ(m_shown[0].text, "Incorrect file version");  // from the string table
    EXPECT_EQ(m_shown[0].flags, qvmb::kOk);
    EXPECT_EQ(m_shown[1].text, "Incorrect file version: 600");
    EXPECT_EQ(m_shown[1].flags, qvmb::kYesNo | qvmb::kIconError);
}

TEST_F(MessageBoxTest, RestoringTheDefaultStopsRecording) {
    QvSetMessageBoxSink({});
    EXPECT_EQ(QvMessageBox(35, {}, qvmb::kYesNo), qvmb::kIdYes);
    EXPECT_TRUE(m_shown.empty());
}

TEST(MessageBoxDefault, AnswersTheDefaultButton) {
    struct Case {
        unsigned flags;
        int answer;
    };
    // With kYesNo the first button gives Yes, and kDefaultButton2 moves the answer to No.
    const Case cases[] = {
        {qvmb::kOk, qvmb::kIdOk},
        {qvmb::kOkCancel | qvmb::kIconQuestion, qvmb::kIdOk},
        {qvmb::kOkCancel | qvmb::kDefaultButton2, qvmb::kIdCancel},
        {qvmb::kYesNo, qvmb::kIdYes},
        {qvmb::kYesNo | qvmb::kDefaultButton2, qvmb::kIdNo},
        {qvmb::kYesNoCancel | qvmb::kDefaultButton3, qvmb::kIdCancel},
        {qvmb::kAbortRetryIgnore | qvmb::kDefaultButton2, qvmb::kIdRetry},
        {qvmb::kRetryCancel, qvmb::kIdRetry},
        {0xE, qvmb::kIdOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvDefaultMessageBoxAnswer(c.flags), c.answer) << std::hex << c.flags;
}

}  // namespace
