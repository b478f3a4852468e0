/*
 * Lays out the pages of the document preferences dialog item by item, and copies values from one
 * property set into another. A page helper opens a category, then groups, and in them adds a value
 * item followed by the control that edits it. The controls are passed no item id, so the order of
 * calls is what pairs a control with its value. The readStored flag reaches Systems, ScoreSymbols
 * and PageNumbers; the other three helpers pass false. CopyPreferenceValues works on sets already
 * defined and matches items by id and type code.
 */
#include "score/settings/DocumentPreferences.h"

#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"
#include "platform/core/StringTable.h"

namespace {

constexpr uint32_t kIdsDocumentPreferences = 54016;
constexpr uint32_t kCmdTextStyles = 33212;
constexpr const char* kTimesNewRoman = "Times New Roman";

// How a control relates to the item added before it: kEdit changes the value, kCompanion is a
// second control on the same item, and kUnbound is for captions, which may stand between an item
// and its editor.
constexpr int32_t kEdit = kPropBindEdit;
constexpr int32_t kCompanion = kPropBindSecondary;
constexpr int32_t kUnbound = kPropBindNone;

using TFonts = std::vector<std::string>;

void FontCombo(IPropertiesOwner& o, const TFonts& fonts, int32_t left, int32_t top, int32_t right,
               int32_t bottom) {
    o.AddComboBox(fonts, false, left, top, right, bottom, kEdit);
}

// One row of the text symbols page: font, bold, italic, underline, size.
struct TTextSymbolRow {
    uint32_t labelId;
    // Five ids in a row start here: font, bold, italic, underline, size. The row at 8256 has its
    // size at 8260, so two rows must start at least five ids apart.
    int32_t firstId;
    const char* font;
    bool bold;
    bool italic;
    // Added to the row's top to give the bottom of the font combo with its opened list: the row at
    // 180 with 170 ends at 350, though the row itself is 20 high.
    int32_t listHeight;
};

void TextSymbols(IPropertiesOwner& o, const TFonts& fonts) {
    // The rows step by six ids up to 8286, but the last starts at 8293, since 8292 is the command
    // behind the button at the end of the page. Underline has no field, as it starts false in each
    // row.
    static const TTextSymbolRow kRows[] = {
        {54006, 8256, kTimesNewRoman, true, true, 200},   // "Multimeasure rests"
        {54007, 8262, kTimesNewRoman, true, true, 200},   // "Tuplets"
        {54008, 8268, kTimesNewRoman, true, true, 200},   // "Dynamics"
        {54009, 8274, kTimesNewRoman, true, true, 200},   // "Coda markings"
        {54010, 8280, kTimesNewRoman, true, true, 200},   // "Tempo"
        {54018, 8286, kTimesNewRoman, false, true, 170},  // "Expression"
        {53010, 8293, "Arial", false, false, 110},        // "Measure numbers"
    };
    o.AddCategory(54005);
    o.AddGroup(54005, 0, 0, 500, 260);
    int32_t top = 30;
    for (const TTextSymbolRow& row : kRows) {
        const int32_t bottom = top + 20;
        o.AddString(row.firstId, false, row.font);
        // The comparison with 30 picks out the first row, so it must change together with the
        // starting value of top. The heads are unbound and leave the font item just added to the
        // combo that follows.
        if (top == 30) {
            // Column heads, with the first row.
            o.AddLabel(54011, 120, 0, 280, 29, kUnbound);
            o.AddLabel(54012, 280, 0, 330, 29, kUnbound);
            o.AddLabel(54013, 330, 0, 370, 29, kUnbound);
            o.AddLabel(54014, 370, 0, 430, 29, kUnbound);
            o.AddLabel(54015, 430, 0, 487, 29, kUnbound);
        }
        o.AddLabel(row.labelId, 0, top, 120, bottom, kUnbound);
        FontCombo(o, fonts, 120, top, 280, top + row.listHeight);
        o.AddBool(row.firstId + 1, false, row.bold);
        o.AddCheckBox(0, 290, top, 330, bottom, kEdit);
        o.AddBool(row.firstId + 2, false, row.italic);
        o.AddCheckBox(0, 340, top, 380, bottom, kEdit);
        o.AddBool(row.firstId + 3, false, false);
        o.AddCheckBox(0, 390, top, 430, bottom, kEdit);
        o.AddInt(row.firstId + 4, false, 100);
        o.AddEdit(430, top, 490, bottom, kEdit, kPropExtraSpin, 10, 300);
        top += 30;
    }
    // The command is an item like the values above and has to come before the button that is bound
    // to it.
    o.AddCommand(8292, kCmdTextStyles);
    o.AddButton(46033, 330, 280, 490, 300, kEdit);
}

// `stored`: the items are read from the settings store.
void Systems(IPropertiesOwner& o, bool stored) {
    o.AddCategory(53002);
    // Positions of controls count from the corner of the group opened last: the group below that
    // spans 255 to 500 holds controls at 0 to 230.
    o.AddGroup(53003, 0, 0, 500, 50);
    // An int shown by a combo has a default inside the zero-based range of its list, here 3 out of
    // 0 to 5. Keep that true when a list gets shorter.
    o.AddInt(8240, stored, 3);
    o.AddComboBox(std::vector<uint32_t>{53005, 53006, 53009, 53026, 53007, 53008}, 180, 0, 480, 270, kEdit);
    o.AddLabel(53004, 0, 0, 175, 20, kUnbound);

    o.AddGroup(53010, 0, 55, 250, 155);
    o.AddBool(8241, stored, true);
    o.AddCheckBox(53011, 0, 0, 230, 20, kEdit);
    o.AddInt(8242, stored, 1);
    o.AddLabel(53012, 0, 25, 85, 40, kUnbound);
    o.AddEdit(90, 20, 130, 40, kEdit, kPropExtraNone, 0, 100);
    o.AddInt(8243, stored, 2);
    o.AddLabel(53016, 0, 45, 85, 60, kUnbound);
    o.AddComboBox(std::vector<uint32_t>{53013, 53014, 53015}, 90, 45, 230, 270, kEdit);

    o.AddGroup(53022, 255, 55, 500, 105);
    // Some of these ids, 8254 among them, are named again in PreferenceIds.h for the code that
    // reads them; a changed id or kind must be changed there too.
    o.AddInt(8254, stored, 0);
    o.AddLabel(53023, 0, 0, 85, 15, kUnbound);
    o.AddComboBox(std::vector<uint32_t>{53024, 53025}, 90, 0, 230, 270, kEdit);

    o.AddGroup(54033, 0, 160, 250, 210);
    o.AddInt(8247, stored, 0);
    o.AddLabel(54034, 0, 0, 85, 15, kUnbound);
    o.AddComboBox(std::vector<uint32_t>{54035, 54036}, 90, 0, 230, 270, kEdit);

    o.AddGroup(54037, 255, 160, 500, 210);
    o.AddInt(8248, stored, 0);
    o.AddLabel(54038, 0, 0, 85, 15, kUnbound);
    o.AddComboBox(std::vector<uint32_t>{54039, 54049}, 90, 0, 230, 270, kEdit);

    o.AddGroup(54053, 0, 270, 500, 365);
    o.AddBool(8251, stored, true);
    o.AddCheckBox(54054, 0, 0, 300, 20, kEdit);
    o.AddBool(8252, stored, true);
    o.AddCheckBox(54066, 0, 25, 300, 45, kEdit);
    o.AddBool(8253, stored, true);
    o.AddCheckBox(54068, 0, 50, 300, 65, kEdit);
}

void ScoreSymbols(IPropertiesOwner& o, const TFonts& fonts, bool stored) {
    o.AddCategory(53001);
    o.AddGroup(54001, 0, 0, 250, 80);
    o.AddInt(8208, stored, 0);
    o.AddComboBox(std::vector<uint32_t>{55008, 55009, 55010, 55011}, 110, 0, 230, 270, kEdit);
    o.AddLabel(55012, 0, 0, 100, 20, kUnbound);
    o.AddBool(8209, stored, false);
    o.AddCheckBox(55024, 0, 30, 200, 50, kEdit);

    // The groups stand in two columns, 0 to 250 and 260 to 500, and each column keeps its own
    // vertical positions, so a taller group moves only the groups under it.
    o.AddGroup(54070, 0, 90, 250, 160);
    o.AddString(8213, stored, kTimesNewRoman);
    o.AddLabel(54011, 0, 0, 90, 20, kUnbound);
    FontCombo(o, fonts, 100, 0, 230, 260);
    o.AddInt(8214, stored, 100);
    o.AddLabel(54015, 0, 25, 90, 45, kUnbound);
    o.AddEdit(100, 25, 200, 45, kEdit, kPropExtraSpin, 10, 300);

    o.AddGroup(54003, 260, 0, 500, 50);
    o.AddBool(8225, stored, true);
    o.AddCheckBox(54004, 0, 0, 200, 20, kEdit);

    o.AddGroup(54002, 260, 60, 500, 110);
    o.AddInt(8224, stored, 0);
    o.AddComboBox(std::vector<uint32_t>{55013, 55014}, 110, 0, 220, 270, kEdit);
    o.AddLabel(55015, 0, 0, 100, 20, kUnbound);
}

// The labels come after their controls here and before them on other pages. Being unbound they may
// stand on either side, but the item itself must precede its control.
void PageNumbers(IPropertiesOwner& o, bool stored) {
    o.AddCategory(54019);
    o.AddGroup(54019, 0, 0, 350, 140);
    o.AddInt(8244, stored, 2);
    o.AddComboBox(std::vector<uint32_t>{54020, 54021, 54022}, 160, 0, 330, 270, kEdit);
    o.AddLabel(54032, 0, 0, 150, 20, kUnbound);
    o.AddInt(8245, stored, 2);
    o.AddComboBox(std::vector<uint32_t>{54024, 54025, 54023, 54026, 54027}, 160, 30, 330, 300, kEdit);
    o.AddLabel(54029, 0, 30, 150, 50, kUnbound);
    o.AddInt(8246, stored, 1);
    o.AddComboBox(std::vector<uint32_t>{54030, 54031}, 160, 60, 330, 300, kEdit);
    o.AddLabel(54028, 0, 60, 150, 80, kUnbound);
    o.AddInt(8300, stored, 1);
    o.AddEdit(160, 90, 330, 110, kEdit, kPropExtraSpin, 1, 10000);
    o.AddLabel(55025, 0, 90, 150, 110, kUnbound);
}

// There is no `stored` parameter: even in a set defined with readStored these items start from the
// defaults written here.
void ChordSymbols(IPropertiesOwner& o, const TFonts& fonts) {
    o.AddCategory(53000);
    o.AddGroup(53027, 0, 0, 500, 100);
    o.AddInt(8194, false, 0);
    o.AddComboBox(std::vector<uint32_t>{55002, 55003, 55004, 63507}, 200, 0, 400, 270, kEdit);
    o.AddLabel(55005, 0, 0, 190, 20, kUnbound);
    o.AddBool(8196, false, true);
    o.AddCheckBox(55007, 0, 20, 200, 40, kEdit);
    o.AddInt(8203, false, 100);
    o.AddLabel(55006, 0, 45, 190, 65, kUnbound);
    o.AddEdit(200, 45, 300, 65, kEdit, kPropExtraSpin, 10, 500);

    o.AddGroup(53028, 0, 110, 500, 180);
    o.AddString(8197, false, kTimesNewRoman);
    o.AddLabel(54011, 0, 0, 160, 20, kUnbound);
    o.AddLabel(54012, 300, 0, 350, 20, kUnbound);
    o.AddLabel(54013, 350, 0, 410, 20, kUnbound);
    o.AddLabel(54015, 430, 0, 488, 20, kUnbound);
    FontCombo(o, fonts, 0, 20, 160, 230);
    // Two controls serve this item, the button as its editor and the label as its companion, so
    // both must be added before the next item.
    o.AddDword(8193, false, 0);
    o.AddButton(55001, 170, 20, 245, 40, kEdit);
    o.AddLabel(std::string(), 250, 20, 280, 40, kCompanion);
    // The ids do not follow the columns: 8200 stands under the head 54012 and 8198 under 54013,
    // the heads that mark bold and italic on the text symbols page. An underline column is not
    // offered.
    o.AddBool(8200, false, false);
    o.AddCheckBox(0, 310, 20, 350, 40, kEdit);
    o.AddBool(8198, false, false);
    o.AddCheckBox(0, 360, 20, 400, 40, kEdit);
    o.AddInt(8201, false, 100);
    o.AddEdit(430, 20, 490, 40, kEdit, kPropExtraSpin, 10, 300);
}

void Playback(IPropertiesOwner& o) {
    o.AddCategory(53017);
    o.AddGroup(53018, 0, 0, 500, 50);
    o.AddInt(8320, false, 1);
    o.AddComboBox(std::vector<uint32_t>{53019, 53020}, 200, 0, 450, 300, kEdit);
    o.AddLabel(53021, 0, 0, 200, 20, kUnbound);

    o.AddGroup(61607, 0, 55, 500, 105);
    o.AddInt(8321, false, 0);
    o.AddComboBox(std::vector<uint32_t>{61605, 61606}, 200, 0, 450, 300, kEdit);
    o.AddLabel(61604, 0, 0, 200, 20, kUnbound);

    o.AddGroup(61610, 0, 110, 500, 160);
    o.AddBool(8322, false, false);
    o.AddCheckBox(61611, 0, 0, 400, 20, kEdit);

    o.AddGroup(61612, 0, 165, 500, 260);
    o.AddBool(8323, false, false);
    o.AddCheckBox(61613, 0, 0, 300, 20, kEdit);
    // The place of the slider's value text, just right of the track that ends at 450. The format
    // shows the default 5 as "5%".
    const TPropertyRect startValue{455, 25, 480, 45};
    o.AddInt(8324, false, 5);
    o.AddSlider(200, 25, 450, 45, 1, 50, kEdit, true, &startValue, "%d%%");
    o.AddLabel(61614, 0, 25, 200, 45, kUnbound);
    const TPropertyRect velocityValue{455, 50, 480, 70};
    o.AddInt(8326, false, 15);
    o.AddSlider(200, 50, 450, 70, 1, 50, kEdit, true, &velocityValue, "%d%%");
    o.AddLabel(61615, 0, 50, 200, 70, kUnbound);
}

template <typename T>
bool CopyAs(const CPropertySet& from, CPropertyItem& target) {
    // The lookup needs both the id and the kind T to match; otherwise the target keeps its value
    // and the answer is false.
    const T* source = from.FindItemOf<T>(target.GetId());
    if (!source) return false;
    // The cast is unchecked and relies on the caller having chosen T by the target's type code.
    static_cast<T&>(target).SetValue(source->GetValue());
    return true;
}

}  // namespace

// The owner's set must exist before this call. DefineDocumentPreferences creates it first; a
// caller that comes here directly has to do so itself.
void DefineDocumentPreferencePages(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies,
                                   bool readStored) {
    TextSymbols(owner, fontFamilies);
    // The layout pages.
    Systems(owner, readStored);
    ScoreSymbols(owner, fontFamilies, readStored);
    PageNumbers(owner, readStored);
    ChordSymbols(owner, fontFamilies);
    Playback(owner);
}

void DefineDocumentPreferences(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies) {
    owner.CreatePreferences(false);
    owner.SetPreferencesCaption(QvLoadString(kIdsDocumentPreferences));
    DefineDocumentPreferencePages(owner, fontFamilies, false);
}

void DefineDocumentInternalSettings(IPropertiesOwner& owner) {
    owner.CreateInternalSettings(false);
    // No control follows the item, so it has a value but no place on a page.
    owner.AddInt(kDocSettingRestoredMeasureNumbers, false, kDocSettingRestoredMeasureNumbersDefault);
}

void CopyPreferenceValues(const CPropertySet& from, CPropertySet& to) {
    // Walking the target means that items found only in `from` are ignored and that `to` gains
    // none.
    for (const auto& [id, item] : to.GetItems()) {
        CPropertyItem& target = *item;
        switch (target.GetTypeCode()) {
            case CPropertyItem::kTypeBool:
                CopyAs<CPropertyItem_bool>(from, target);
                break;
            case CPropertyItem::kTypeInt:
                CopyAs<CPropertyItem_int>(from, target);
                break;
            case CPropertyItem::kTypeDword:
                CopyAs<CPropertyItem_dword>(from, target);
                break;
            case CPropertyItem::kTypeDouble:
                CopyAs<CPropertyItem_double>(from, target);
                break;
            case CPropertyItem::kTypeString:
                CopyAs<CPropertyItem_string>(from, target);
                break;
            case CPropertyItem::kTypeFilePath:
                CopyAs<CPropertyItem_filepath>(from, target);
                break;
            case CPropertyItem::kTypeFont:
                CopyAs<CPropertyItem_font>(from, target);
                break;
            // A kind without a case keeps its value silently, so a new kind of item has to be
            // given a case here to be copied.
            default:
                break;
        }
    }
}
