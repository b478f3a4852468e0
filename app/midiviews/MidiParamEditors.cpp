/*
 * Edits one parameter in place, in a Qt widget laid over its cell. The factory builds and fills
 * the widget; after that a key, a choice in the list or the loss of focus hands the editor to the
 * parameter's ReadEditor, whose result tells whether the entry was accepted. Commits go to the
 * owner through PostCommit, and Escape reloads the parameter and shows the earlier value. The
 * editors hold plain pointers to the parameter and the owner, so both must outlive them.
 */
#include "app/midiviews/MidiParamEditors.h"

#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QStyle>
#include <QStyleHintReturn>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

#include "platform/gdi/GdiTypes.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtText.h"

namespace {

// Used by the text field only. The drop-down list leaves these keys to QComboBox, which moves
// through its entries with them.
bool IsNavigationKey(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A typed printable character the parameter does not allow; control characters always pass.
bool IsRefusedCharacter(const CMidiParam& param, const QKeyEvent& event) {
    const QString text = event.text();
    // Backspace and similar keys carry a control character or no text at all and are let through
    // here.
    if (text.size() != 1 || !text[0].isPrint()) return false;
    const std::string allowed = param.GetAllowedChars();
    // An empty set means that the parameter restricts nothing, not that it refuses everything.
    if (allowed.empty()) return false;
    const std::string typed = QvFromQt(text);
    // The set is searched byte by byte, so a character that does not convert to exactly one byte
    // cannot match. With a set of "0123456789" a typed 7 passes and an x is refused.
    return typed.size() != 1 || allowed.find(typed[0]) == std::string::npos;
}

// Leaving for another window or a pop-up is no leaving of the field.
bool LeavesTheField(const QFocusEvent& event) {
    // Opening the combo's own list takes the focus with the pop-up reason. Without this test the
    // entry would be committed or beeped at as soon as the list dropped down.
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

// A list that drops down below its field, as tall as the combo's visible items allow, scrolled to
// its selection. A style's full-height pop-up laid over the field would put the pointer that opened
// it on some other entry, which a hover or the second click of a double-click then picks.
class TDropDownListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for all the lists, owned by the application.
QStyle* DropDownListStyle() {
    // QWidget::setStyle does not take ownership, hence the application as parent. The QPointer
    // becomes null when the application deletes the style, so a later call makes a new one instead
    // of using a dead pointer.
    static QPointer<QStyle> style;
    if (style == nullptr) {
        style = new TDropDownListStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

CMidiParamEdit::CMidiParamEdit(CMidiParam* param, IMidiParamEditorOwner* owner, QWidget* parent)
    : QLineEdit(parent), m_param(param), m_owner(owner) {}

std::string CMidiParamEdit::GetText() const { return QvFromQt(text()); }

void CMidiParamEdit::keyPressEvent(QKeyEvent* event) {
    if (m_param == nullptr) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The owner applies (or refuses) what the field holds.
        m_param->ReadEditor(*this);
        m_owner->PostCommit(m_param);
    } else if (key == Qt::Key_Escape) {
        // Reload has to come before FormatValue, so that the text shown is the restored value and
        // not the entry being given up.
        m_param->Reload();
        setText(QvText(m_param->FormatValue()));
    } else if (IsNavigationKey(key)) {
        m_owner->ForwardNavigationKey(key);
    } else if (IsRefusedCharacter(*m_param, *event)) {
        // The key never reaches QLineEdit, so the text stays as it was.
        m_owner->Beep();
    } else {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Accepting a handled key keeps Qt from offering it to the parent widget as well.
    event->accept();
}

void CMidiParamEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_param == nullptr || !LeavesTheField(*event) || m_param->ReadEditor(*this)) return;
    m_owner->Beep();
    // The focus change is still under way inside this handler, so the focus is taken back from the
    // event loop. With the editor as context, the call is dropped if the editor is deleted first.
    QTimer::singleShot(0, this, [this]() { setFocus(Qt::OtherFocusReason); });
}

CMidiParamCombo::CMidiParamCombo(CMidiParam* param, IMidiParamEditorOwner* owner, QWidget* parent)
    : QComboBox(parent), m_param(param), m_owner(owner) {
    setStyle(DropDownListStyle());
    // The activated signal comes from the user's choice and not from setCurrentIndex, so neither
    // filling the list nor Escape posts a commit.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (m_param == nullptr || !m_param->ReadEditor(*this)) return;
        // Remembers the accepted entry for Escape. A list made at entry 3 in which 5 was then
        // accepted goes back to 5, not to 3.
        setProperty("loadedIndex", currentIndex());
        m_owner->PostCommit(m_param);
    });
}

std::string CMidiParamCombo::GetText() const { return QvFromQt(currentText()); }

void CMidiParamCombo::keyPressEvent(QKeyEvent* event) {
    if (m_param == nullptr) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_param->ReadEditor(*this)) {
            setProperty("loadedIndex", currentIndex());
            m_owner->PostCommit(m_param);
        }
    } else if (key == Qt::Key_Escape) {
        // Back to the event's value: the entry the list showed when it was last committed or made.
        m_param->Reload();
        setCurrentIndex(property("loadedIndex").toInt());
    } else if (IsRefusedCharacter(*m_param, *event)) {
        m_owner->Beep();
    } else {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CMidiParamCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_param == nullptr || !LeavesTheField(*event)) return;
    if (m_param->ReadEditor(*this)) {
        m_owner->PostCommit(m_param);
        return;
    }
    m_owner->Beep();
    QTimer::singleShot(0, this, [this]() { setFocus(Qt::OtherFocusReason); });
}

std::unique_ptr<IMidiParamEditor> CMidiParamEditorFactory::CreateParamEditor(CMidiParam& param,
                                                                              const TMidiParamEditorRequest& request,
                                                                              IMidiParamEditorParent* parent) {
    // A parent of another kind, or one without a host widget, yields no editor, so the caller must
    // accept null.
    auto* window = dynamic_cast<IParentWindow*>(parent);
    if (window == nullptr || window->GetEditorHost() == nullptr) return nullptr;
    QWidget* host = window->GetEditorHost();
    IMidiParamEditorOwner* owner = window->GetEditorOwner();
    // The request's right and bottom edges lie outside the cell, while QRect takes a width and a
    // height. Edges at 10 and 60 give a width of 50.
    const QRect cell(request.rect.left, request.rect.top, request.rect.right - request.rect.left,
                     request.rect.bottom - request.rect.top);
    if (request.control == TMidiParamEditorRequest::kEditControl) {
        // The widget is a Qt child of the host and is also owned by the returned pointer. That
        // pointer must go before the host does, or both would delete the widget.
        auto edit = std::make_unique<CMidiParamEdit>(&param, owner, host);
        edit->setFont(host->font());
        edit->setFrame(true);
        // The field shows the parameter's own text (a lyric's too).
        edit->setText(QvText(param.FormatValue()));
        edit->setGeometry(cell);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        edit->show();
        return edit;
    }
    std::unique_ptr<CMidiParamCombo> combo = request.control == TMidiParamEditorRequest::kColorList
                                                 ? std::make_unique<CMidiColorParamCombo>(&param, owner, host)
                                                 : std::make_unique<CMidiParamCombo>(&param, owner, host);
    combo->setFont(host->font());
    combo->setMaxVisibleItems(12);
    // A cell 20 high gives a swatch of 14, and one 12 high gives 8 instead of 6.
    const int swatch = std::max(8, cell.height() - 6);
    for (size_t i = 0; i < request.items.size(); ++i) {
        // There may be fewer colours than items; the entries beyond the last colour get text only.
        if (i < request.colors.size()) {
            const COLORREF c = request.colors[i];
            QPixmap pixmap(swatch, swatch);
            pixmap.fill(QvColour(c));
            combo->addItem(QIcon(pixmap), QvText(request.items[i]));
        } else {
            combo->addItem(QvText(request.items[i]));
        }
    }
    // Selected after filling, since an index means nothing in an empty list. The same number is
    // stored as the entry Escape returns to.
    combo->setCurrentIndex(request.selection);
    combo->setProperty("loadedIndex", request.selection);
    combo->setGeometry(cell);
    combo->show();
    return combo;
}
