/*
 * Lets the user link drum keys to the 25 staff positions of a kit by dragging on a drawn staff,
 * with one kit per staff line count. The dialog owns a copy of the five kits and lends the map a
 * pointer to it. The map edits a working copy of one kit, and StoreKit writes it back, which has
 * to happen before another kit is shown or OK closes the dialog. The fields made by BuildLayout
 * serve painting and hit testing alike. Mouse events build a drag with a start and a target, and
 * the release turns it into a link.
 */
#include "dialogs/DrumSetDlg.h"

#include <QFocusEvent>
#include <QColor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QTabBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "midi/instruments/MidiInstrument.h"
#include "platform/core/StringTable.h"
#include "score/tables/InstrumentNames.h"

namespace {

constexpr unsigned kIdsOneLine = 61608;
constexpr unsigned kIdsLines = 61609;
constexpr int kRow = 15;
// The y of staff position 12, the middle row: BuildLayout centres row p at 380 - 15 * p, and 380 -
// 180 = 200. DrawStaff measures from here, so the two formulas have to change together or the
// links miss the lines.
constexpr int kMiddleY = 200;
const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kLinkColour(0, 0, 0);
const QColor kHighlight(0, 0, 0xFF);

// Lines of the staff picture: c = the line count, except 3 for 2 lines.
int PictureLines(int lines) { return lines == 2 ? 3 : lines; }

// A function-local static is set up on first use, so the sink can be installed early without
// depending on the order of static initialisation. An empty function means that keys make no
// sound.
CDrumStatic::TAuditionSink& AuditionSink() {
    static CDrumStatic::TAuditionSink sink;
    return sink;
}

// The instrument the drum maps sound with, shared while one exists.
struct TAudition {
    std::unique_ptr<CMidiInstrument> instrument;
    // Counts the living maps: the first one creates the instrument and the last one destroys it.
    int32_t users = 0;
};
TAudition& Audition() {
    static TAudition audition;
    return audition;
}

}  // namespace

// Returns the sink it replaces, so that a caller can put it back later. The sink is shared by all
// maps, including those already open.
CDrumStatic::TAuditionSink CDrumStatic::SetAuditionSink(TAuditionSink sink) {
    TAuditionSink previous = std::move(AuditionSink());
    AuditionSink() = std::move(sink);
    return previous;
}

const CMidiInstrument* CDrumStatic::GetAuditionInstrument() { return Audition().instrument.get(); }

CDrumStatic::CDrumStatic(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    TAudition& audition = Audition();
    if (audition.users++ == 0) {
        audition.instrument = std::make_unique<CMidiInstrument>();
        audition.instrument->SetPercussion(true);
    }
}

CDrumStatic::~CDrumStatic() {
    // The sink is handed the instrument's pointer, so the sound has to stop before the last map
    // destroys the instrument below.
    StopSound();
    TAudition& audition = Audition();
    if (--audition.users == 0) audition.instrument.reset();
}

// Adjacent staff lines lie two positions apart around position 12, so c picture lines reach c - 1
// positions to each side: 5 lines cover 8 to 16, 4 lines cover 9 to 15. Two lines are drawn as the
// outer pair of three, which gives 10 to 14.
int CDrumStatic::FirstStaffPosition(int lines) { return 13 - PictureLines(lines); }
int CDrumStatic::LastStaffPosition(int lines) { return 11 + PictureLines(lines); }

void CDrumStatic::LoadKeyNames() {
    for (int key = kFirstKey; key <= kLastKey; ++key)
        m_names[size_t(key - kFirstKey)] = GetInstrumentOrDrumName(static_cast<unsigned>(key), kNameSetGeneralMidiDrums);
}

std::string CDrumStatic::GetKeyName(int key) const {
    // Without this test a key outside 35 to 81 would index beyond m_names. Names are also empty
    // until SetKit has loaded them.
    if (key < kFirstKey || key > kLastKey) return {};
    return m_names[size_t(key - kFirstKey)];
}

void CDrumStatic::BeginDrag(const CDrumField& start) {
    m_dragging = true;
    m_source = start;
    m_hasTarget = false;
}

void CDrumStatic::SetDragTarget(const CDrumField& target) {
    m_target = target;
    m_hasTarget = true;
}

// Compares kind and index, not place or key, so it also works for the copies held in m_source and
// m_target. The target counts only while m_hasTarget is set, as m_target keeps its old value after
// being cleared.
bool CDrumStatic::IsDragEndpoint(const CDrumField& field) const {
    if (!m_dragging) return false;
    return field == m_source || (m_hasTarget && field == m_target);
}

// Keeps the pointer without owning it, so the kits must outlive their use here. Edits in the
// working kit that were not stored before this call are lost, because BuildLayout reads the
// working kit afresh.
void CDrumStatic::SetKit(uint8_t* kits, int lines) {
    LoadKeyNames();
    m_kits = kits;
    m_lines = std::clamp(lines, 1, TDrumKitMaps::kKitCount);
    m_dragging = false;
    m_hasTarget = false;
    m_sounding = 0;
    BuildLayout();
}

void CDrumStatic::BuildLayout() {
    m_keyFields.clear();
    m_positionFields.clear();
    // The kits lie one after another, 25 bytes each: the kit for 3 lines starts at byte 50. With
    // no kits set, the working kit stays as it is.
    if (m_kits != nullptr) std::copy_n(m_kits + TDrumKitMaps::kPositions * (m_lines - 1), TDrumKitMaps::kPositions, m_kit.begin());
    // Keys 35 to 59 on the right, from the bottom up.
    for (int key = kFirstKey; key < 60; ++key) {
        // The index is the number of key fields so far. As both columns are added in key order, it
        // equals key - 35 throughout, with the left column continuing at 25 for key 60.
        CDrumField field(CDrumField::kKeyName, static_cast<int>(m_keyFields.size()));
        const int top = 373 - kRow * (key - kFirstKey);
        // QRect built from two points includes both corners, so a name is 14 pixels high in a 15
        // pixel row and leaves one pixel between names that hits nothing.
        field.rect = QRect(QPoint(358, top), QPoint(458, top + 13));
        field.key = key;
        field.anchor1 = QPoint(358, top + 6);
        m_keyFields.push_back(field);
    }
    const int first = FirstStaffPosition(m_lines);
    const int last = LastStaffPosition(m_lines);
    for (int p = 0; p < TDrumKitMaps::kPositions; ++p) {
        CDrumField field(CDrumField::kStaffPosition, p);
        // Rows on the staff reach further left, to x 168 where the staff lines begin; the others
        // start at 208 with the ledger lines.
        const bool onStaff = p >= first && p <= last;
        const int left = onStaff ? 168 : 208;
        field.rect = QRect(QPoint(left, 373 - kRow * p), QPoint(291, 387 - kRow * p));
        // From here on a position's key exists twice: painting and sounding read the field,
        // StoreKit reads m_kit. Each edit has to change both.
        field.key = m_kit[p];
        field.anchor1 = QPoint(left, 380 - kRow * p);
        field.anchor2 = QPoint(291, 380 - kRow * p);
        m_positionFields.push_back(field);
    }
    // Keys 60 to 81 on the left.
    for (int key = 60; key <= kLastKey; ++key) {
        CDrumField field(CDrumField::kKeyName, static_cast<int>(m_keyFields.size()));
        const int top = 351 - kRow * (key - 60);
        field.rect = QRect(QPoint(2, top), QPoint(102, top + 13));
        field.key = key;
        field.anchor1 = QPoint(102, top + 6);
        m_keyFields.push_back(field);
    }
    update();
}

void CDrumStatic::StoreKit() {
    if (m_kits != nullptr) std::copy(m_kit.begin(), m_kit.end(), m_kits + TDrumKitMaps::kPositions * (m_lines - 1));
}

// Replaces the working kit and its fields only; the dialog's kits change at the next StoreKit.
void CDrumStatic::SetDefaultKit() {
    TDrumKitMaps::SetDefaultKit(m_lines, m_kit.data());
    for (CDrumField& field : m_positionFields) field.key = m_kit[field.GetIndex()];
    update();
}

// Gives a copy of the field found, so later edits to the stored fields do not reach it, and leaves
// the argument untouched on a miss.
bool CDrumStatic::HitTest(const QPoint& point, CDrumField& field) const {
    for (auto it = m_keyFields.rbegin(); it != m_keyFields.rend(); ++it) {
        if (it->rect.contains(point)) {
            field = *it;
            return true;
        }
    }
    for (auto it = m_positionFields.rbegin(); it != m_positionFields.rend(); ++it) {
        if (it->rect.contains(point)) {
            field = *it;
            return true;
        }
    }
    return false;
}

QPoint CDrumStatic::KeyPoint(int key) const {
    const CDrumField* field = KeyField(key);
    return field != nullptr ? field->rect.center() : QPoint(-1, -1);
}

QPoint CDrumStatic::PositionPoint(int position) const {
    if (position < 0 || position >= static_cast<int>(m_positionFields.size())) return {-1, -1};
    return m_positionFields[position].rect.center();
}

const CDrumField* CDrumStatic::KeyField(int key) const {
    for (const CDrumField& field : m_keyFields) {
        if (field.key == key) return &field;
    }
    return nullptr;
}

void CDrumStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void CDrumStatic::Paint(QPainter& painter) {
    painter.fillRect(rect(), kBackground);
    DrawStaff(painter);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (const CDrumField& field : m_keyFields) {
        // The ends of a drag are left out here and drawn in blue further down, so a name is not
        // painted twice in two colours.
        if (!IsDragEndpoint(field)) DrawKeyField(painter, field, false);
    }
    painter.setPen(QPen(kLinkColour, 1));
    for (const CDrumField& position : m_positionFields) {
        if (position.key == 0) continue;
        const CDrumField* key = KeyField(position.key);
        if (key == nullptr) continue;
        // The drag in progress joins these same two fields, and its blue line below takes the
        // place of the black one.
        if (IsDragEndpoint(position) && IsDragEndpoint(*key)) continue;
        DrawLink(painter, position, *key);
    }
    if (m_dragging) {
        for (const CDrumField* field : {&m_source, m_hasTarget ? &m_target : nullptr}) {
            if (field == nullptr) continue;
            if (field->GetKind() == CDrumField::kKeyName) {
                DrawKeyField(painter, *field, true);
            } else {
                painter.setPen(QPen(kHighlight, 1));
                painter.setBrush(Qt::NoBrush);
                // An outline drawn with a one pixel pen comes out one pixel wider and higher than
                // its rectangle, so it is shrunk to stay within the field.
                painter.drawRect(field->rect.adjusted(0, 0, -1, -1));
            }
        }
        if (m_hasTarget) {
            painter.setPen(QPen(kHighlight, 1));
            DrawLink(painter, m_source, m_target);
        }
    }
}

void CDrumStatic::DrawStaff(QPainter& painter) {
    const int c = PictureLines(m_lines);
    // An even count of four has no line in the middle, so the lines shift by half a gap: 185 and
    // 215, then 155 and 245. The other pictures have a line at 200.
    const int t = c == 4 ? kRow : 0;
    const int half = (c + 1) / 2;
    // Two lines use the picture of three without its middle line, so the loop starts at 1 and
    // draws y 170 and 230.
    const int s = m_lines == 2 ? 1 : 0;
    const int staffTop = kMiddleY - (30 * (half - 1) + t);
    const int staffBottom = kMiddleY + (30 * (half - 1) + t);
    // Clef.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(193, 153), QPoint(205, 247)));
    // Grey bars.
    painter.setPen(QPen(QColor(0xAA, 0xAA, 0xAA), 1));
    painter.setBrush(QColor(0xDD, 0xDD, 0xDD));
    painter.drawRect(QRect(QPoint(168, staffTop), QPoint(181, staffBottom)));
    painter.drawRect(QRect(QPoint(208, 20 - t), QPoint(221, staffTop)));
    painter.drawRect(QRect(QPoint(208, staffBottom), QPoint(221, 380 + t)));
    painter.drawRect(QRect(QPoint(279, 20 - t), QPoint(292, 380 + t)));
    // Staff lines, then ledger lines at the same spacing.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int k = s; k <= half - 1; ++k) {
        // Both halves are drawn in one pass. With an odd count and k = 0 the two y values are the
        // same, and the middle line is simply drawn twice.
        for (const int y : {kMiddleY - (30 * k + t), kMiddleY + (30 * k + t)}) painter.drawRect(168, y - 3, 125, 6);
    }
    // Enough ledger lines to reach the outer rows: for 5 lines half is 3, so 4 ledgers run from
    // 140 up to 20 and from 260 down to 380. Four lines end at 5 and 395, which is why the grey
    // bars also grow by t.
    const int ledgers = 7 - half;
    for (int j = 1; j <= ledgers; ++j) {
        painter.drawRect(208, staffTop - 30 * j - 3, 85, 6);
        painter.drawRect(208, staffBottom + 30 * j - 3, 85, 6);
    }
    painter.setBrush(Qt::NoBrush);
}

void CDrumStatic::DrawKeyField(QPainter& painter, const CDrumField& field, bool highlighted) {
    const std::string name = GetKeyName(field.key);
    if (name.empty()) return;
    painter.setPen(highlighted ? kHighlight : QColor(Qt::black));
    // The anchor is on the side facing the staff: x 358 is left of the right column's centre at
    // 408, x 102 is right of the left column's at 52. The text is aligned to that side, next to
    // its link.
    const bool rightColumn = field.anchor1.x() < field.rect.center().x();
    painter.drawText(field.rect, (rightColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     QString::fromStdString(name));
}

void CDrumStatic::DrawLink(QPainter& painter, const CDrumField& a, const CDrumField& b) {
    // The closest pair of anchors, horizontally.
    QPoint from, to;
    // -1 marks that no pair has been found yet, since 0 is a valid distance. For a right-hand key
    // at 358, the position's right anchor at 291 wins with 67.
    int best = -1;
    for (const QPoint& p : {a.anchor1, a.anchor2}) {
        if (p.x() < 0 || p.y() < 0) continue;
        for (const QPoint& q : {b.anchor1, b.anchor2}) {
            if (q.x() < 0 || q.y() < 0) continue;
            const int distance = std::abs(p.x() - q.x());
            if (best < 0 || distance < best) {
                best = distance;
                from = p;
                to = q;
            }
        }
    }
    if (best >= 0) painter.drawLine(from, to);
}

void CDrumStatic::EndDrag() {
    m_dragging = false;
    m_hasTarget = false;
    update();
}

void CDrumStatic::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Having the focus is what lets focusOutEvent later end a drag or a sound that gets no
        // release here.
        setFocus(Qt::MouseFocusReason);
        if (event->modifiers() & Qt::ShiftModifier) Sound(at);
        // Drops a drag that was left unfinished, so a press on empty space leaves none under way.
        EndDrag();
        CDrumField field;
        if (HitTest(at, field)) {
            BeginDrag(field);
            update();
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        // During a drag the right button cancels it and does not unlink whatever lies under the
        // pointer.
        if (m_dragging) {
            EndDrag();
            return;
        }
        CDrumField field;
        if (HitTest(at, field) && field.GetKind() == CDrumField::kStaffPosition) {
            m_positionFields[field.GetIndex()].key = 0;
            m_kit[field.GetIndex()] = 0;
            update();
        }
    }
}

void CDrumStatic::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        CDrumField field;
        // A target must be of the other kind than the start, so a link joins one key and one
        // position, whichever end the drag began on.
        const bool valid = HitTest(at, field) && field.GetKind() != m_source.GetKind();
        const bool same = valid && m_hasTarget && !(field != m_target);
        // Repaints when the target appears, changes or goes away, and not for moves within one
        // field or over empty space.
        if (!same && (valid || m_hasTarget)) {
            if (valid) {
                SetDragTarget(field);
            } else {
                ClearDragTarget();
            }
            update();
        }
    }
    if ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier)) Sound(at);
}

void CDrumStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (m_dragging && m_hasTarget) {
        const bool fromKey = m_source.GetKind() == CDrumField::kKeyName;
        const CDrumField& keyField = fromKey ? m_source : m_target;
        const CDrumField& position = fromKey ? m_target : m_source;
        const int key = keyField.key;
        // Keeps a key on one position: dragging key 38 to position 10 while it sits on 14 first
        // clears 14. A different key already on 10 is overwritten below and becomes unlinked.
        for (CDrumField& field : m_positionFields) {
            if (field.key == key) {
                field.key = 0;
                m_kit[field.GetIndex()] = 0;
            }
        }
        m_positionFields[position.GetIndex()].key = key;
        m_kit[position.GetIndex()] = static_cast<uint8_t>(key);
    }
    EndDrag();
    StopSound();
}

void CDrumStatic::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Losing the focus abandons the drag without making a link.
    if (m_dragging) EndDrag();
    StopSound();
}

void CDrumStatic::Sound(const QPoint& point) {
    CDrumField field;
    // A position sounds the key linked to it; empty space and unlinked positions give 0, which
    // stops the sound.
    const int key = HitTest(point, field) ? field.key : 0;
    if (key == 0) {
        StopSound();
        return;
    }
    // Moves within the same field would otherwise restart the note with each mouse event.
    if (key == m_sounding) return;
    m_sounding = key;
    if (AuditionSink()) AuditionSink()(key, GetAuditionInstrument());
}

void CDrumStatic::StopSound() {
    // Makes repeated calls harmless: the sink is told to stop once per sounding key, although
    // release, focus loss and destruction all call this.
    if (m_sounding == 0) return;
    m_sounding = 0;
    if (AuditionSink()) AuditionSink()(0, GetAuditionInstrument());
}

CDrumSetDlg::CDrumSetDlg() : CDialog("Drum Set", 324, 343) { m_lines = 1; }

void CDrumSetDlg::SetKits(const TDrumKitMaps& kits, int lines) {
    m_kits = kits;
    m_lines = lines;
}

void CDrumSetDlg::OnCreateControls() {
    m_tabs = new QTabBar;
    AddControl(kIdcTabs, m_tabs, {7, 7, 310, 14});
    m_map = new CDrumStatic;
    AddControl(kIdcMap, m_map, {7, 24, 310, 292});
    m_map->setFixedSize(CDrumStatic::kWidth, CDrumStatic::kHeight);
    AddButton(kIdcDefault, "Default", {7, 322, 50, 14});
    AddButton(IDOK, "OK", {212, 322, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {267, 322, 50, 14});
}

bool CDrumSetDlg::OnInitDialog() {
    m_tabs->addTab(QString::fromStdString(QvLoadString(kIdsOneLine)));
    const std::string format = QvLoadString(kIdsLines);
    for (int lines = 2; lines <= TDrumKitMaps::kKitCount; ++lines) {
        char text[64];
        // The string serves as a printf format that receives the line count; text beyond 63 bytes
        // is cut off.
        std::snprintf(text, sizeof(text), format.c_str(), lines);
        m_tabs->addTab(QString::fromUtf8(text));
    }
    m_lines = std::clamp(m_lines, 1, TDrumKitMaps::kKitCount);
    m_map->SetKit(m_kits.keys.data(), m_lines);
    m_tabs->setCurrentIndex(m_lines - 1);
    // Connected last because Qt selects the first tab as soon as it is added. OnTabChanged would
    // then set m_lines to 1 and lose the line count given to SetKits.
    QObject::connect(m_tabs, &QTabBar::currentChanged, [this](int index) { OnTabChanged(index); });
    return true;
}

void CDrumSetDlg::OnDestroy() {
    // SelectLines, OnTabChanged and OnOK test these pointers, so calls after this leave the
    // controls alone. The kits stay readable, as they belong to the dialog.
    m_map = nullptr;
    m_tabs = nullptr;
}

void CDrumSetDlg::SelectLines(int lines) {
    if (m_tabs != nullptr) m_tabs->setCurrentIndex(std::clamp(lines, 1, TDrumKitMaps::kKitCount) - 1);
}

void CDrumSetDlg::OnTabChanged(int index) {
    if (m_map == nullptr || index < 0) return;
    // The map still has the old line count here, so the edits go to the kit they were made in.
    // After SetKit they would be gone.
    m_map->StoreKit();
    m_lines = index + 1;
    m_map->SetKit(m_kits.keys.data(), m_lines);
}

void CDrumSetDlg::OnControlCommand(int id) {
    if (id == kIdcDefault) {
        if (m_map != nullptr) m_map->SetDefaultKit();
        return;
    }
    CDialog::OnControlCommand(id);
}

void CDrumSetDlg::OnOK() {
    // Edits to the kit on show have not reached m_kits yet; those on other tabs were stored when
    // the tab changed.
    if (m_map != nullptr) m_map->StoreKit();
    EndDialog(IDOK);
}
