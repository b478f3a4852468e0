/*
 * Declares the program's settings on an IPropertiesOwner as two sets: one shown to the user in
 * pages, the other internal and without controls. Each page function opens a category, then adds
 * groups, items and controls; a control call carries no item id, so the order of the calls is what
 * ties a control to the item added before it. InstallProgramProperties runs the whole start-up:
 * the environment first, then both sets, and the owner is published last. Defaults come from
 * literals, from the environment and from small functions that pick a PDF driver, a velocity or a
 * drum key.
 */
#include "app/ProgramPreferences.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "score/settings/DocumentPreferences.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/StringTable.h"

namespace {

constexpr uint32_t kIdsProgramPreferences = 54017;
constexpr uint32_t kIdsChange = 52004;
constexpr uint32_t kIdsChannelFormat = 51006;
constexpr uint32_t kIdsSampleFilesFolder = 63539;

// Role of a control towards the item added before it: kEdit for one the user works with,
// kCompanion for a display that goes along with it, such as a colour swatch, kUnbound for fixed
// text.
constexpr int32_t kEdit = kPropBindEdit;
constexpr int32_t kCompanion = kPropBindSecondary;
constexpr int32_t kUnbound = kPropBindNone;

// Every program preference takes its stored value.
constexpr bool kRead = true;

constexpr int32_t kPrefKeepOverlay = 73;

// A check box across the group, or as wide as the given right edge (a group of half the page).
void CheckBox(IPropertiesOwner& o, int32_t id, bool defaultValue, uint32_t captionId, int32_t top,
              int32_t right = 460) {
    // The item must be added before its box: AddCheckBox takes no id, so an item slipped in
    // between the two calls would break the pair.
    o.AddBool(id, kRead, defaultValue);
    o.AddCheckBox(captionId, 0, top, right, top + 20, kEdit);
}

// A colour with its label, its "Change" button and its swatch, on one line of a column.
void ColourRow(IPropertiesOwner& o, int32_t id, uint32_t colour, const std::string& label, int32_t left,
               int32_t top) {
    // One colour item serves both the button and the empty swatch label. The row is 237 wide, so
    // two columns, at 0 and 250, fit into a group 500 wide.
    o.AddDword(id, kRead, colour);
    o.AddLabel(label, left, top, left + 138, top + 20, kUnbound);
    o.AddButton(kIdsChange, left + 142, top, left + 202, top + 20, kEdit);
    o.AddLabel(std::string(), left + 207, top, left + 237, top + 20, kCompanion);
}

void UserInterface(IPropertiesOwner& o) {
    o.AddCategory(50002);
    // This group and the next share a line, 0 to 245 and 255 to 500, so their boxes end at 225
    // instead of the default 460, which would run out of the frame.
    o.AddGroup(51003, 0, 0, 245, 70);
    CheckBox(o, 64, true, 52019, 0, 225);
    CheckBox(o, 68, true, 52044, 25, 225);
    o.AddGroup(52029, 255, 0, 500, 70);
    CheckBox(o, 65, true, 52030, 0, 225);
    CheckBox(o, 66, false, 52032, 25, 225);
    o.AddGroup(52035, 0, 80, 500, 150);
    CheckBox(o, 67, true, 52036, 0);
    CheckBox(o, 69, true, 52045, 25);
    o.AddGroup(54050, 0, 160, 500, 280);
    CheckBox(o, 8249, true, 54052, 0);
    CheckBox(o, 8250, true, 54051, 25);
    CheckBox(o, 530, true, 54067, 50);
    CheckBox(o, 532, false, 54069, 75);
    // Whether overlay stays the score window's view mode, as the Close Overlay question answers it;
    // no control shows it.
    o.AddBool(kPrefKeepOverlay, true, false);
}

void PageTypeAndPrinting(IPropertiesOwner& o) {
    o.AddCategory(50028);
    o.AddGroup(50029, 0, 0, 500, 90);
    o.AddInt(50, kRead, 0);
    // The combo rectangles reach down to 200, past the group's own 90 and across the next row.
    // Rows are spaced by their tops, 0 and 30 here, not by these bottoms.
    o.AddComboBox(std::vector<uint32_t>{46008, 46007, 46009}, 200, 0, 460, 200, kEdit);
    o.AddLabel(52040, 0, 0, 190, 20, kUnbound);
    o.AddInt(51, kRead, 0);
    o.AddComboBox(std::vector<uint32_t>{46005, 46006}, 200, 30, 460, 200, kEdit);
    o.AddLabel(52041, 0, 30, 190, 50, kUnbound);
    o.AddGroup(50066, 0, 100, 500, 150);
    CheckBox(o, 52, true, 50067, 0);
}

void UnitsAndZoom(IPropertiesOwner& o) {
    o.AddCategory(50000);
    o.AddGroup(51000, 0, 0, 500, 50);
    o.AddInt(48, kRead, 0);
    o.AddComboBox(std::vector<uint32_t>{52000, 52001}, 200, 0, 330, 200, kEdit);
    o.AddLabel(52002, 0, 0, 190, 20, kUnbound);
    o.AddGroup(51001, 0, 60, 500, 170);
    // Item 49 has two bound controls, the companion line and the edit field at the end. No other
    // item may be added between them; the unbound text in the middle does no harm.
    o.AddDouble(49, kRead, 4.3);
    // The black line, 440 units long and 3 high, that the user measures on the screen.
    o.AddLabel(std::string(), 10, 0, 450, 3, kCompanion, 1, 0x000000);
    o.AddLabel(52003, 0, 15, 480, 45, kUnbound);
    o.AddEdit(0, 55, 100, 75, kEdit, kPropExtraNone, 0, 0);
}

void Tabulature(IPropertiesOwner& o) {
    o.AddCategory(52046);
    o.AddGroup(52046, 0, 0, 500, 80);
    CheckBox(o, 72, true, 52047, 0);
    o.AddInt(70, kRead, 4);
    // The spin field runs from 0 to 60, and the default of 4 has to stay inside that range.
    o.AddEdit(220, 30, 280, 50, kEdit, kPropExtraSpin, 0, 60);
    o.AddLabel(52048, 0, 30, 210, 50, kUnbound);
}

// One colour row: the item id, its default colour and the string id of its label.
struct TColour {
    int32_t id;
    uint32_t colour;
    uint32_t labelId;
};

void ColourSettings(IPropertiesOwner& o) {
    static const TColour kLeft[] = {{1552, 0x000000, 52005}, {1553, 0xFFAAFF, 52006}, {1554, 0x000000, 52007},
                                    {1555, 0x0000CC, 52008}, {1556, 0x00CC00, 52009}, {1557, 0xCC0000, 52010},
                                    {1558, 0x999999, 52011}, {1569, 0x808080, 52033}};
    // Table order is the order on the page, so the ids run out of sequence here. Moving an entry
    // moves its row, while the id keeps its own colour and label.
    static const TColour kRight[] = {
        {1559, 0x999999, 52012}, {1560, 0x9999FF, 52013}, {1562, 0x99FF99, 52014}, {1563, 0xFF9999, 52015},
        {1564, 0x408080, 52016}, {1568, 0xF9EDD7, 52031}, {1565, 0x00FFFF, 52017}, {1567, 0xFFD639, 52027},
        {1566, 0xFFFFFF, 52018}, {1561, 0xC0FFFF, 52028}};
    o.AddCategory(50001);
    // The height follows the longer right column: its tenth row starts at 9 * 25 = 225 and ends at
    // 245, within 270. An eleventh would end at 270, right on the edge.
    o.AddGroup(51002, 0, 0, 500, 270);
    int32_t top = 0;
    for (const TColour& c : kLeft) {
        ColourRow(o, c.id, c.colour, QvLoadString(c.labelId), 0, top);
        top += 25;
    }
    top = 0;
    for (const TColour& c : kRight) {
        ColourRow(o, c.id, c.colour, QvLoadString(c.labelId), 250, top);
        top += 25;
    }
    o.AddGroup(52042, 0, 280, 500, 330);
    CheckBox(o, 1539, false, 52043, 0);
}

void Midi(IPropertiesOwner& o, const std::vector<std::string>& instrumentTemplates) {
    // Instrument template of each staff (column) for each number of parts per system (row), as
    // indexes of the installed table: one staff a piano written on one staff, two a grand piano's
    // hands, three a voice over a piano, four soprano and alto over a piano.
    struct TCell {
        int32_t id;
        int32_t defaultTemplate;
        int32_t row;
        int32_t column;
    };
    // Positions in the installed template table, not names: they fit only as long as that table
    // keeps its order.
    constexpr int32_t kPiano = 0, kSoprano = 145, kAlto = 146, kOneStaffPiano = 149;
    static const TCell kCells[] = {{1872, kOneStaffPiano, 0, 0}, {1873, kPiano, 1, 0}, {1874, kPiano, 1, 1},
                                   {1875, kSoprano, 2, 0},       {1876, kPiano, 2, 1}, {1877, kPiano, 2, 2},
                                   {1878, kSoprano, 3, 0},       {1879, kAlto, 3, 1},  {1880, kPiano, 3, 2},
                                   {1881, kPiano, 3, 3}};
    o.AddCategory(50005);
    o.AddGroup(12001, 0, 0, 500, 150);
    for (const TCell& cell : kCells) {
        o.AddInt(cell.id, kRead, cell.defaultTemplate);
        // The headings are added once, with the first cell. They are unbound, so they may stand
        // between that cell's item and its combo box without parting the two.
        if (cell.id == kCells[0].id) {
            o.AddLabel(12002, 0, 0, 110, 20, kUnbound);
            for (int32_t column = 0; column < 4; ++column)
                o.AddLabel(12003 + column, 120 + 90 * column, 0, 205 + 90 * column, 20, kUnbound);
            for (int32_t row = 0; row < 4; ++row)
                o.AddLabel(12007 + row, 0, 25 + 25 * row, 110, 45 + 25 * row, kUnbound);
        }
        // The first 120 units hold the row captions and the first 25 the column captions. Item
        // 1879, row 3 and column 1, lands at left 120 + 90 = 210 and top 25 + 75 = 100.
        const int32_t left = 120 + 90 * cell.column;
        const int32_t top = 25 + 25 * cell.row;
        o.AddComboBox(instrumentTemplates, false, left, top, left + 85, top + 200, kEdit);
    }

    static const uint32_t kChannelColours[16] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF,
                                                 0x00FFFF, 0x0080FF, 0x808080, 0x000080, 0x008000, 0x800000,
                                                 0x808000, 0x800080, 0x008080, 0xC0C0C0};
    o.AddGroup(51005, 0, 160, 500, 380);
    // The loaded text is used as a printf format with one unsigned argument, so every translation
    // has to keep exactly one matching conversion. A label longer than 63 characters is cut.
    const std::string format = QvLoadString(kIdsChannelFormat);
    for (unsigned channel = 1; channel <= 16; ++channel) {
        char label[64];
        std::snprintf(label, sizeof label, format.c_str(), channel);
        // Labels count channels from 1, ids and colours from 0, with eight rows to a column.
        // Channel 10 gives index 9: item 1293, left 250, top 25.
        const int32_t index = static_cast<int32_t>(channel) - 1;
        ColourRow(o, 1284 + index, kChannelColours[index], label, index < 8 ? 0 : 250, 25 * (index % 8));
    }
}

void Karaoke(IPropertiesOwner& o) {
    o.AddCategory(51007);
    o.AddGroup(51008, 0, 0, 500, 130);
    ColourRow(o, 1445, 0xFFFFFF, QvLoadString(51009), 0, 0);
    ColourRow(o, 1446, 0x8000FF, QvLoadString(51010), 0, 25);
    ColourRow(o, 1447, 0x800040, QvLoadString(51011), 0, 50);
    o.AddInt(1453, kRead, 0);
    o.AddLabel(51016, 0, 80, 120, 100, kUnbound);
    o.AddComboBox(std::vector<uint32_t>{51017, 51018}, 125, 80, 330, 200, kEdit);

    o.AddGroup(51012, 0, 140, 500, 260);
    CheckBox(o, 1448, false, 51013, 0);
    // Both radio buttons belong to this one int item; the last argument of each, 0 or 1, is the
    // value it stands for.
    o.AddInt(1449, kRead, 0);
    o.AddRadioButton(51015, 0, 25, 150, 45, kEdit, 0);
    o.AddRadioButton(51014, 160, 25, 310, 45, kEdit, 1);
    o.AddInt(1451, kRead, 0);
    o.AddComboBox(std::vector<uint32_t>{54056, 54057, 54058}, 125, 50, 330, 200, kEdit);
    o.AddLabel(54064, 0, 50, 120, 70, kUnbound);
    o.AddInt(1452, kRead, 2);
    o.AddComboBox(std::vector<uint32_t>{54059, 54060, 54061, 54062, 54063}, 125, 75, 330, 200, kEdit);
    o.AddLabel(54065, 0, 75, 120, 95, kUnbound);
}

void Autosave(IPropertiesOwner& o) {
    o.AddCategory(50020);
    o.AddGroup(50021, 0, 0, 500, 130);
    // Every so many minutes, every so many edit actions, whichever comes first, never.
    o.AddInt(112, kRead, 2);
    // The four buttons share item 112 and differ in their last argument. The default of 2 selects
    // the third, saving at whichever limit comes first.
    o.AddRadioButton(50022, 0, 0, 80, 20, kEdit, 0);
    // The caption is the same as the first button's; the number field and the unit label to the
    // right of each complete the line and tell the two apart.
    o.AddRadioButton(50022, 0, 25, 80, 45, kEdit, 1);
    o.AddRadioButton(50025, 0, 50, 200, 70, kEdit, 2);
    o.AddRadioButton(50026, 0, 75, 200, 95, kEdit, 3);
    // The two limits are items of their own, apart from the choice in 112, so each keeps its
    // number whichever button is chosen. Both fields start at 1, which leaves zero out of the
    // range.
    o.AddInt(116, kRead, 10);
    o.AddEdit(85, 0, 145, 20, kEdit, kPropExtraSpin, 1, 100);
    o.AddLabel(50023, 150, 0, 220, 20, kUnbound);
    o.AddInt(118, kRead, 30);
    o.AddEdit(85, 25, 145, 45, kEdit, kPropExtraSpin, 1, 100);
    o.AddLabel(50024, 150, 25, 220, 45, kUnbound);
}

void Notifications(IPropertiesOwner& o) {
    o.AddCategory(50004);
    // The groups on this page are placed by hand with gaps of 10: 0 to 80, 90 to 185, 195 to 270,
    // 280 to 325. A row added to one means a taller frame and a shift of those below it.
    o.AddGroup(51004, 0, 0, 500, 80);
    o.AddInt(769, kRead, 0);
    o.AddComboBox(std::vector<uint32_t>{52020, 52021, 52022}, 250, 0, 480, 200, kEdit);
    o.AddLabel(52023, 0, 0, 245, 20, kUnbound);
    CheckBox(o, 770, true, 52024, 30);
    o.AddGroup(50003, 0, 90, 500, 185);
    CheckBox(o, 80, true, 52025, 0);
    CheckBox(o, 1061, true, 52026, 25);
    CheckBox(o, 1063, true, 50006, 50);
    o.AddGroup(50007, 0, 195, 500, 270);
    o.AddInt(1442, kRead, 1);
    o.AddComboBox(std::vector<uint32_t>{50010, 50011}, 150, 0, 480, 200, kEdit);
    o.AddLabel(50008, 0, 0, 145, 20, kUnbound);
    CheckBox(o, 1443, true, 50009, 30);
    o.AddGroup(50027, 0, 280, 500, 325);
    CheckBox(o, 81, true, 52034, 0);
}

void EnfPdf(IPropertiesOwner& o, const TPreferenceEnvironment& environment) {
    o.AddCategory(50049);
    o.AddGroup(50050, 0, 0, 500, 160);
    // The default depends on the printers found on this machine and never exceeds 3, although the
    // list has five entries. A stored choice replaces it.
    o.AddInt(8336, kRead, DefaultPdfDriver(environment));
    o.AddComboBox(std::vector<uint32_t>{50051, 50052, 50053, 50054, 50055}, 250, 0, 400, 200, kEdit);
    o.AddLabel(50056, 0, 0, 245, 20, kUnbound);
    // This string has no edit field: its bound controls are an empty companion label and a button.
    o.AddString(8337, kRead, std::string());
    o.AddLabel(50057, 0, 30, 245, 50, kUnbound);
    o.AddLabel(std::string(), 250, 30, 400, 50, kCompanion);
    o.AddButton(50058, 405, 30, 480, 50, kEdit);
    // Each installer button sends its command to the main frame.
    const struct {
        int32_t id;
        uint32_t command;
        uint32_t captionId;
    } kInstallers[] = {{8339, 33221, 50059}, {8340, 33222, 50060}, {8341, 33223, 50061}};
    int32_t top = 70;
    for (const auto& installer : kInstallers) {
        // The command takes the place a value item has in the other rows, giving the button that
        // follows something to bind to. The rows start at 70, 95 and 120.
        o.AddCommand(installer.id, installer.command);
        o.AddButton(installer.captionId, 0, top, 300, top + 20, kEdit);
        top += 25;
    }
}

// One internal setting: id, kind, default (strings: empty); `read`: the stored value replaces the
// default.
struct TInternal {
    enum EKind { kBool, kInt, kDword, kString };
    int32_t id;
    EKind kind;
    // One 64-bit column serves the numeric kinds, as it holds a negative int such as -25 and any
    // uint32_t alike. kBool tests it for nonzero, and kString ignores it.
    int64_t number;
    bool read = true;
};

void AddInternals(IPropertiesOwner& o, std::initializer_list<TInternal> items) {
    for (const TInternal& item : items) {
        // There is no default branch, so a new kind needs its own case here; without one its items
        // would be passed over and never defined.
        switch (item.kind) {
            case TInternal::kBool:
                o.AddBool(item.id, item.read, item.number != 0);
                break;
            case TInternal::kInt:
                o.AddInt(item.id, item.read, static_cast<int32_t>(item.number));
                break;
            case TInternal::kDword:
                o.AddDword(item.id, item.read, static_cast<uint32_t>(item.number));
                break;
            case TInternal::kString:  // empty by default
                o.AddString(item.id, item.read, std::string());
                break;
        }
    }
}

}  // namespace

// The first match in this order wins: with PDF995 and PDFCreator installed but not CutePDF, the
// result is 2. The number becomes the value of preference 8336, so its meaning has to stay in step
// with the entries offered there.
int32_t DefaultPdfDriver(const TPreferenceEnvironment& environment) {
    if (environment.hasCutePdf) return 1;
    if (environment.hasPdf995) return 2;
    if (environment.hasPdfCreator) return 3;
    return 0;
}

int32_t GetDefaultDynamicVelocity(int32_t type) {
    // Types 3 to 10 climb in steps of 10 from 45 to 115; the other entries follow no such rule and
    // have to be looked up.
    static const int32_t kVelocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    // The mask drops the higher bits, so 0x107 reads as type 7 and gives 85. It also turns a
    // negative type into 0 to 255, which makes the one upper check enough to guard the table: -1
    // becomes 255 and falls back to 85.
    const int32_t low = type & 0xFF;
    return low < 16 ? kVelocities[low] : 85;
}

// Sixteen notes have a key and no two share one. A key added here should be unused so far, or one
// key press would stand for two notes.
uint32_t GetDefaultDrumKey(int32_t note) {
    // Virtual-key codes of the US layout: letters are their capitals, the comma 0xBC.
    switch (note) {
        case 35:
            return 'Z';
        case 36:
            return 'X';
        case 38:
            return 'C';
        case 40:
            return 'V';
        case 41:
            return 'A';
        case 42:
            return 'N';
        case 44:
            return 'M';
        case 45:
            return 'S';
        case 46:
            return 0xBC;
        case 48:
            return 'D';
        case 49:
            return 'J';
        case 51:
            return 'H';
        case 54:
            return 'B';
        case 63:
            return 'G';
        case 64:
            return 'F';
        case 81:
            return 'K';
        // Covers the notes without a key as well as numbers outside the MIDI range, so callers may
        // pass any int.
        default:
            return 0;
    }
}

void DefineProgramPreferences(IPropertiesOwner& owner, const TPreferenceEnvironment& environment) {
    // The set has to exist before the caption and the pages, which all go into it.
    owner.CreatePreferences(true);
    owner.SetPreferencesCaption(QvLoadString(kIdsProgramPreferences));
    UserInterface(owner);
    PageTypeAndPrinting(owner);
    UnitsAndZoom(owner);
    Tabulature(owner);
    ColourSettings(owner);
    Midi(owner, environment.instrumentTemplates);
    Karaoke(owner);
    Autosave(owner);
    Notifications(owner);
    EnfPdf(owner, environment);
    // The document pages join the same set, so they are added before the range check below, which
    // then covers their items too.
    DefineDocumentPreferencePages(owner, environment.fontFamilies, true);
    // Stored values were read before the controls that bound them were declared.
    owner.GetPreferences()->ResetValuesOutOfRange();
}

void DefineInternalSettings(IPropertiesOwner& owner, const TPreferenceEnvironment& environment) {
    using K = TInternal;
    IPropertiesOwner& o = owner;
    o.CreateInternalSettings(true);
    // Ids need not be in order, but they have to stay clear of the loops below. This table jumps
    // from 1030 to 1047 because the velocity loop fills 1031 to 1046.
    AddInternals(o, {{144, K::kInt, 0},         {145, K::kInt, 0},          {146, K::kInt, 0},
                     {147, K::kString, 0},      {160, K::kDword, 0},        {177, K::kInt, 0},
                     {178, K::kDword, 0},       {96, K::kBool, 1},          {224, K::kInt, 0},
                     {225, K::kInt, 2},         {226, K::kInt, 3},          {230, K::kInt, 4},
                     {227, K::kInt, 317},       {228, K::kInt, 400},        {229, K::kInt, 50},
                     {193, K::kInt, 0},         {194, K::kInt, 1},          {195, K::kInt, 1},
                     {197, K::kDword, 0},       {196, K::kDword, 0xCC0020}, {208, K::kDword, 0x196},
                     {209, K::kInt, 350},       {210, K::kInt, -25},        {214, K::kBool, 1},
                     {215, K::kBool, 1},        {216, K::kInt, 8},          {513, K::kInt, 6},
                     {525, K::kInt, 1},         {526, K::kInt, 0},          {515, K::kBool, 1},
                     {516, K::kBool, 0},        {534, K::kBool, 0},         {535, K::kBool, 0},
                     {517, K::kBool, 1},        {533, K::kBool, 1},         {522, K::kBool, 1},
                     {520, K::kBool, 0, false}, {521, K::kBool, 0, false},  {523, K::kBool, 0},
                     {524, K::kInt, 0},         {529, K::kBool, 0},         {531, K::kBool, 0},
                     {1025, K::kInt, 50},       {1026, K::kInt, 105},       {1027, K::kInt, 25},
                     {1028, K::kInt, 50},       {1029, K::kInt, 105},       {1047, K::kInt, 100},
                     {1048, K::kInt, 150},      {1049, K::kInt, 100},       {1050, K::kInt, 35},
                     {1030, K::kInt, 5}});
    // MIDI velocity of a dynamic mark of each type.
    for (int32_t type = 0; type < 16; ++type) o.AddInt(1031 + type, true, GetDefaultDynamicVelocity(type));
    AddInternals(o, {{1051, K::kInt, 100}, {1052, K::kInt, 50}});
    // Beats per minute of the tempo words 1 to 8, then of "a tempo".
    for (int32_t kind = 1; kind <= 8; ++kind) o.AddInt(1052 + kind, true, 30 * kind);
    // The tempo loop has just filled 1053 to 1060 with 30, 60 and so on up to 240. Ids 1061 and
    // 1063 are left out here because the notifications page defines them.
    AddInternals(o, {{1067, K::kInt, 0},
                     {1062, K::kInt, 32},
                     {1068, K::kInt, 50},
                     {1064, K::kInt, 30},
                     {1065, K::kInt, 25},
                     {1066, K::kInt, 50},
                     {1280, K::kInt, 100},
                     {1281, K::kInt, 100},
                     {1282, K::kInt, 0},
                     {1283, K::kInt, 1}});
    // The computer keyboard's drum kit: the key of each MIDI note.
    for (int32_t note = 0; note < 128; ++note) o.AddDword(1301 + note, true, GetDefaultDrumKey(note));
    // The drum loop ends at 1301 + 127 = 1428, so the ids go on at 1429. The jump from 1441 to
    // 1444 leaves room for 1442 and 1443, which are on the notifications page.
    AddInternals(o, {{1429, K::kBool, 1}, {1430, K::kBool, 0}, {1431, K::kBool, 1}, {1432, K::kBool, 1},
                     {1433, K::kBool, 1}, {1434, K::kInt, 42}, {1435, K::kInt, 42}, {1436, K::kInt, 120},
                     {1437, K::kInt, 90}, {1438, K::kInt, 0},  {1439, K::kInt, 9},  {1440, K::kBool, 0},
                     {1441, K::kInt, 2},  {1444, K::kBool, 0}, {784, K::kInt, 6},   {785, K::kInt, 1},
                     {786, K::kInt, 2},   {787, K::kInt, 0},   {788, K::kInt, 0},   {789, K::kInt, 1},
                     {1536, K::kInt, 0},  {1537, K::kInt, 0},  {264, K::kInt, 0},   {265, K::kString, 0},
                     // The scanner chosen last (its SANE name).
                     {217, K::kString, 0}});
    const std::string& documents = environment.documentsFolder;
    // Three separate items start from the same folder and can change independently afterwards.
    // Their default is empty when the documents folder is unknown.
    o.AddString(266, true, documents);
    o.AddString(267, true, documents);
    o.AddString(268, true, documents);
    // Plain joining works because the folder ends with a separator. When the folder is unknown,
    // only the bare sample folder name remains, a relative path.
    o.AddString(269, true, documents + QvLoadString(kIdsSampleFilesFolder));
    o.AddBool(1809, true, true);
    // The plug-in list: the default path as its one entry (each entry ends with a newline).
    const std::string& plugin = environment.defaultInstrumentPlugin;
    // An empty path gets no newline: by the rule above, a lone newline would count as one entry
    // with no name instead of an empty list.
    o.AddString(1824, true, plugin.empty() ? plugin : plugin + '\n');
    o.AddBool(1825, true, false);
}

void InstallProgramProperties(IPropertiesOwner& owner, TPreferenceEnvironment environment) {
    // The argument is moved from here, so both definitions below read the kept environment through
    // the getter and not the parameter.
    SetPreferenceEnvironment(std::move(environment));
    DefineProgramPreferences(owner, GetPreferenceEnvironment());
    DefineInternalSettings(owner, GetPreferenceEnvironment());
    // Publishing the owner comes last, so that code reaching it through the program properties
    // finds both sets already defined.
    SetProgramProperties(&owner);
}
