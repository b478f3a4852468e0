#include "app/midiviews/MidiParamEditors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>
#include <tuple>
#include <vector>

#include "platform/qt/WinApp.h"
#include "tests/midi/views/MidiViewsTestSupport.h"

namespace {

// What the editors tell their owner.
class TRecordingOwner : public IMidiParamEditorOwner {
public:
    void PostCommit(CMidiParam* param) override { commits.push_back(param); }
    void ForwardNavigationKey(int qtKey) override { keys.push_back(qtKey); }
    void Beep() override { ++beeps; }

    std::vector<CMidiParam*> commits;
    std::vector<int> keys;
    int beeps = 0;
};

// A note with its descriptors, as the list box makes them.
struct TEditorScene {
    struct TQt {
        TQt() { EnsureQtApplication(); }
    } qt;
    qvtest::TViewDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiNote* note = qvtest::AddNote(part->GetSystem(0)->GetTrackMeasure(part->GetTrack(1)), 120, 120, 60,
                                      doc.list.CreateInstrument(), doc.root.NewObjectId());
    TRecordingOwner owner;
    QWidget host;

    std::unique_ptr<CMidiParam> Param(int column) {
        std::unique_ptr<CMidiParam> param = note->CreateParam(column);
        param->SetTimeBase(1);
        param->Reload();
        return param;
    }
};

TEST(MidiParamEditors, ACharacterTheParameterRefusesBeepsAndIsNotTyped) {
    // Positions as ticks take digits only; as measure:beat:tick the colon too.
    for (const auto& [ticks, typed, beeps] : {std::tuple{1, "1204", 2}, std::tuple{0, "1204:", 1}}) {
        TEditorScene scene;
        scene.doc.settings.SetInternalInt(kSettingPositionsAsTicks, ticks);
        std::unique_ptr<CMidiParam> time = scene.Param(2);
        CMidiParamEdit edit(time.get(), &scene.owner, &scene.host);
        edit.setText(QStringLiteral("120"));
        edit.end(false);
        QTest::keyClicks(&edit, QStringLiteral("4x:"));
        EXPECT_EQ(edit.text(), QString::fromLatin1(typed)) << ticks;
        EXPECT_EQ(scene.owner.beeps, beeps) << ticks;
    }
}

TEST(MidiParamEditors, EnterCommitsEvenAnInvalidTextAndEscapeTakesTheEventsValueBack) {
    TEditorScene scene;
    scene.doc.settings.SetInternalInt(kSettingPositionsAsTicks, 0);
    std::unique_ptr<CMidiParam> time = scene.Param(2);
    CMidiParamEdit edit(time.get(), &scene.owner, &scene.host);
    edit.setText(QStringLiteral("0:1:0"));
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(scene.owner.commits.size(), 1u);
    EXPECT_EQ(scene.owner.commits[0], time.get());
    // The measure 0 was refused: the value is still the event's.
    EXPECT_FALSE(time->IsModified());
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), QStringLiteral("1:2:0000"));
}

TEST(MidiParamEditors, LeavingAFieldWithAnInvalidEntryBeeps) {
    TEditorScene scene;
    scene.doc.settings.SetInternalInt(kSettingPositionsAsTicks, 0);
    std::unique_ptr<CMidiParam> time = scene.Param(2);
    CMidiParamEdit edit(time.get(), &scene.owner, &scene.host);
    for (const auto& [text, beeps] : {std::pair{"2:1:0", 0}, std::pair{"2:0:0", 1}}) {
        edit.setText(QString::fromLatin1(text));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
        EXPECT_EQ(scene.owner.beeps, beeps) << text;
    }
    // Another window taking the focus is no leaving.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&edit, &away);
    EXPECT_EQ(scene.owner.beeps, 1);
    EXPECT_TRUE(scene.owner.commits.empty());
}

TEST(MidiParamEditors, UpAndDownInAFieldMoveTheListsSelection) {
    TEditorScene scene;
    std::unique_ptr<CMidiParam> velocity = scene.Param(5);
    CMidiParamEdit edit(velocity.get(), &scene.owner, &scene.host);
    edit.setText(QStringLiteral("64"));
    edit.setCursorPosition(1);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp}) QTest::keyClick(&edit, key);
    EXPECT_EQ(scene.owner.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp}));
    EXPECT_EQ(edit.cursorPosition(), 1);
}

TEST(MidiParamEditors, AChoiceInAListCommitsAndEscapeRestoresTheEventsEntry) {
    TEditorScene scene;
    std::unique_ptr<CMidiParam> pitch = scene.Param(4);
    TMidiParamEditorRequest request;
    request.control = TMidiParamEditorRequest::kDropDownList;
    for (int p = 127; p >= 0; --p) request.items.push_back(std::to_string(p));
    request.selection = 127 - 60;
    CMidiParamCombo combo(pitch.get(), &scene.owner, &scene.host);
    for (const std::string& item : request.items) combo.addItem(QString::fromStdString(item));
    combo.setCurrentIndex(request.selection);
    combo.setProperty("loadedIndex", request.selection);
    // A letter is no pitch.
    QTest::keyClicks(&combo, QStringLiteral("q"));
    EXPECT_EQ(scene.owner.beeps, 1);
    combo.setCurrentIndex(127 - 64);
    QTest::keyClick(&combo, Qt::Key_Return);
    ASSERT_EQ(scene.owner.commits.size(), 1u);
    EXPECT_EQ(dynamic_cast<CMidiNumericParam*>(pitch.get())->GetValue(), 64);
    combo.setCurrentIndex(0);
    QTest::keyClick(&combo, Qt::Key_Escape);
    EXPECT_EQ(combo.currentIndex(), 127 - 64);
}

}  // namespace
