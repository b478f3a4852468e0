/*
 * Tests the edit fields and drop-down lists used to change a MIDI event's parameters in place. A
 * scene supplies a real note, a host widget and an owner that records commits, forwarded keys and
 * beeps. The tests create a parameter from the note, put an editor on it, send Qt key or focus
 * events and then read the editor, the parameter and the owner's records. The last test goes
 * through the factory instead, to check how a list opens.
 */
#include "app/midiviews/MidiParamEditors.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPoint>
#include <QRect>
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
    // Only the address is kept. The tests own the parameters, so a recorded pointer is good only
    // while its test's parameter lives.
    void PostCommit(CMidiParam* param) override { commits.push_back(param); }
    void ForwardNavigationKey(int qtKey) override { keys.push_back(qtKey); }
    void Beep() override { ++beeps; }

    std::vector<CMidiParam*> commits;
    std::vector<int> keys;
    int beeps = 0;
};

// A note with its descriptors, as the list box makes them.
struct TEditorScene {
    // Members are built in the order they are declared, so this one must stay ahead of the host: a
    // QWidget cannot be created before the Qt application exists.
    struct TQt {
        TQt() { EnsureQtApplication(); }
    } qt;
    qvtest::TViewDocument doc;
    // The part and the note are reached through the document above and must be declared after it.
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiNote* note = qvtest::AddNote(part->GetSystem(0)->GetTrackMeasure(part->GetTrack(1)), 120, 120, 60,
                                      doc.list.CreateInstrument(), doc.root.NewObjectId());
    TRecordingOwner owner;
    QWidget host;

    // The caller owns the result, which is loaded from the note by Reload. The tests use column 2
    // for the time, 4 for the pitch and 5 for the velocity.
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
        // Declared after the scene and the parameter, so it is destroyed before the objects it was
        // given pointers to.
        CMidiParamEdit edit(time.get(), &scene.owner, &scene.host);
        edit.setText(QStringLiteral("120"));
        edit.end(false);
        // The 4 is taken in both modes and the x beeps in both. The colon beeps as ticks, giving
        // "1204" and two beeps, but is typed as a position, giving "1204:" and one.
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
    // The owner hears of a commit even when the value was refused, so a commit alone does not mean
    // the parameter changed.
    ASSERT_EQ(scene.owner.commits.size(), 1u);
    EXPECT_EQ(scene.owner.commits[0], time.get());
    // The measure 0 was refused: the value is still the event's.
    EXPECT_FALSE(time->IsModified());
    // The text goes from the refused "0:1:0" to the note's own time, tick 120, which reads as
    // measure 1, beat 2.
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), QStringLiteral("1:2:0000"));
}

TEST(MidiParamEditors, LeavingAFieldWithAnInvalidEntryBeeps) {
    TEditorScene scene;
    scene.doc.settings.SetInternalInt(kSettingPositionsAsTicks, 0);
    std::unique_ptr<CMidiParam> time = scene.Param(2);
    CMidiParamEdit edit(time.get(), &scene.owner, &scene.host);
    // The beeps are a running count on one owner: measure 2, beat 1 is valid and leaves it at 0,
    // then beat 0 raises it to 1.
    for (const auto& [text, beeps] : {std::pair{"2:1:0", 0}, std::pair{"2:0:0", 1}}) {
        edit.setText(QString::fromLatin1(text));
        // The event is sent directly because the host is never shown here and real focus changes
        // could not be relied on.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
        EXPECT_EQ(scene.owner.beeps, beeps) << text;
    }
    // Another window taking the focus is no leaving.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // The field still holds the invalid "2:0:0", so only the reason for the focus change keeps the
    // count at 1.
    QApplication::sendEvent(&edit, &away);
    EXPECT_EQ(scene.owner.beeps, 1);
    // Leaving a field does not post a commit, not even after the valid entry.
    EXPECT_TRUE(scene.owner.commits.empty());
}

TEST(MidiParamEditors, UpAndDownInAFieldMoveTheListsSelection) {
    TEditorScene scene;
    std::unique_ptr<CMidiParam> velocity = scene.Param(5);
    CMidiParamEdit edit(velocity.get(), &scene.owner, &scene.host);
    edit.setText(QStringLiteral("64"));
    // The cursor stands between the two digits, so a key that also moved it to either end would be
    // noticed.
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
    // The items run from 127 down to 0, so the row is 127 minus the pitch: pitch 60 is row 67.
    request.selection = 127 - 60;
    CMidiParamCombo combo(pitch.get(), &scene.owner, &scene.host);
    for (const std::string& item : request.items) combo.addItem(QString::fromStdString(item));
    combo.setCurrentIndex(request.selection);
    // The combo is built here without the factory, so the loaded row is set by hand. Qt accepts
    // any property name, and a misspelled one would simply create another property.
    combo.setProperty("loadedIndex", request.selection);
    // A letter is no pitch.
    QTest::keyClicks(&combo, QStringLiteral("q"));
    EXPECT_EQ(scene.owner.beeps, 1);
    combo.setCurrentIndex(127 - 64);
    QTest::keyClick(&combo, Qt::Key_Return);
    ASSERT_EQ(scene.owner.commits.size(), 1u);
    // The recording owner does nothing with a commit, so the combo itself must have written row
    // 63, pitch 64, into the parameter.
    EXPECT_EQ(dynamic_cast<CMidiNumericParam*>(pitch.get())->GetValue(), 64);
    // Row 0 is chosen but not committed. Escape goes back to row 63, the value committed last, and
    // not to row 67, which the list started with.
    combo.setCurrentIndex(0);
    QTest::keyClick(&combo, Qt::Key_Escape);
    EXPECT_EQ(combo.currentIndex(), 127 - 64);
}

// The list box's window as the factory sees it.
class TEditorWindow : public CMidiParamEditorFactory::IParentWindow {
public:
    // Both pointers are borrowed and must outlive this window.
    TEditorWindow(QWidget* host, IMidiParamEditorOwner* owner) : m_host(host), m_owner(owner) {}
    QWidget* GetEditorHost() override { return m_host; }
    IMidiParamEditorOwner* GetEditorOwner() override { return m_owner; }

private:
    QWidget* m_host;
    IMidiParamEditorOwner* m_owner;
};

TEST(MidiParamEditors, AListOpensShowingAndSelectingTheEventsValue) {
    TEditorScene scene;
    scene.host.resize(400, 300);
    scene.host.show();
    CMidiParamEditorFactory factory;
    IMidiParamEditorFactory* before = SetMidiParamEditorFactory(&factory);
    TEditorWindow window(&scene.host, &scene.owner);
    std::unique_ptr<CMidiParam> pitch = scene.Param(4);
    std::unique_ptr<IMidiParamEditor> editor = pitch->CreateEditor(TMidiParamRect{20, 20, 100, 36}, &window, 1);
    // The previous factory is put back before the first assertion that could leave the test early,
    // since the global setting would otherwise keep pointing to a local object.
    SetMidiParamEditorFactory(before);
    auto* combo = dynamic_cast<CMidiParamCombo*>(editor.get());
    ASSERT_NE(combo, nullptr);
    combo->setGeometry(20, 20, 80, 16);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    // The note's pitch, 60, is the list's row 67 of 128, far below the first twelve.
    EXPECT_EQ(view->currentIndex().row(), 127 - 60);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
    // visualRect answers in viewport coordinates, so these bounds show that the list has scrolled
    // its current row into sight.
    const QRect item = view->visualRect(view->currentIndex());
    EXPECT_GE(item.top(), 0);
    EXPECT_LE(item.bottom(), view->viewport()->height());
    // The pointer that opened the list, still on the field, rests on no other entry.
    const QPoint pointer = combo->mapToGlobal(combo->rect().center());
    // The popup may or may not cover the field's centre, so the row under the pointer is compared
    // only when that point falls inside the list.
    const QPoint local = view->viewport()->mapFromGlobal(pointer);
    if (view->viewport()->rect().contains(local)) EXPECT_EQ(view->indexAt(local).row(), 127 - 60);
    combo->hidePopup();
}

}  // namespace
