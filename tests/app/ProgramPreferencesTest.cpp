/*
 * Checks the program's preferences and internal settings against hand-written tables, and how they
 * pass through the settings store. The table functions give the expected rows, the Define
 * functions fill an owner, and both sides are compared as text through the helpers for items and
 * controls. Items take their stored values when they are defined, so the persistence tests write
 * to the store first and then define a second owner. The last tests cover defaults that depend on
 * the environment or the instrument table, and the way from an installed owner to new symbols and
 * documents.
 */
#include "app/ProgramPreferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "edit/PropertiesOwner.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "platform/core/SettingsStore.h"
#include "tests/app/PreferenceTestSupport.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "tests/support/SettingsSandbox.h"

namespace {

using qvtest::ControlsText;
using qvtest::KindText;
using qvtest::ValueText;

// The combo box text for the two font families of TestEnvironment, in the same order. Changing
// that list means changing this text too.
const std::string kFonts = "K=[Arial|Times New Roman]";

// A fixed machine for the tests, since several defaults and lists come from it. The folder appears
// in the defaults of 266 to 269, the plugin path in 1824, the fonts in the combo boxes, and the
// printer flag decides the default of 8336. The instrument templates stay empty, which is why the
// staff items have "K=[]" in the table.
TPreferenceEnvironment TestEnvironment() {
    TPreferenceEnvironment environment;
    environment.hasPdf995 = true;
    environment.documentsFolder = "/home/user/Documents/";
    environment.defaultInstrumentPlugin = "/opt/vst/Synth.so";
    environment.fontFamilies = {"Arial", "Times New Roman"};
    return environment;
}

// One row of the preference tables: page and group captions, id, kind, default, whether the stored
// value replaces the default, and the controls (see ControlText; rectangles where the table fixes them).
struct TRow {
    uint32_t page;
    uint32_t group;
    int32_t id;
    std::string kind;
    std::string value;
    // False for an item that keeps its default even when the store holds another value for it.
    bool read;
    // Empty for an item without controls, such as 73, which still belongs to a page and a group.
    std::string controls;
};

// The controls of a colour item: an unbound label, a button with the item's own id and an empty
// label at id + 0x4000. That last label has no swatch flag, or its text would go on with " swatch"
// and a colour.
std::string ColourControls(const std::string& label) { return "L-\"" + label + "\"; B=\"Change\"; L+\"\""; }

std::vector<TRow> ProgramPages() {
    // The tests look items up by id, so the order of these rows does not matter;
    // PagesAndGroupsInOrder checks the order of pages and groups. Within one row the order of the
    // controls does matter, because they are compared as one joined text.
    std::vector<TRow> rows = {
        {50002, 51003, 64, "bool", "true", true, "C=\"Recycle\""},
        {50002, 51003, 68, "bool", "true", true, "C=\"Activate Smart Palettes\""},
        {50002, 52029, 65, "bool", "true", true, "C=\"Show active staff\""},
        {50002, 52029, 66, "bool", "false", true, "C=\"Show margins\""},
        {50002, 52035, 67, "bool", "true", true, "C=\"Show Task Window on Start\""},
        {50002, 52035, 69, "bool", "true", true, "C=\"Integrate with Finale (Replace Quavertine Lite)\""},
        {50002, 54050, 8249, "bool", "true", true, "C=\"Show summary after recognition\""},
        {50002, 54050, 8250, "bool", "true", true, "C=\"Show 'Save as' dialog after recognition\""},
        {50002, 54050, 530, "bool", "true", true, "C=\"Launch Unify Score after Recognition\""},
        {50002, 54050, 532, "bool", "false", true, "C=\"Show chord names only (no frets)\""},
        {50002, 54050, 73, "bool", "false", true, ""},

        {50028, 50029, 50, "int", "0", true,
         "K=[Letter (8.5 x 11 in.)|A4 (210 x 297 mm)|Legal (8.5 x 14 in.)]; L-\"Default page type\""},
        {50028, 50029, 51, "int", "0", true, "K=[Portrait|Landscape]; L-\"Default page orientation\""},
        {50028, 50066, 52, "bool", "true", true, "C=\"Center music on page\""},

        {50000, 51000, 48, "int", "0", true, "K=[inches|cm]; L-\"Page units\""},
        {50000, 51001, 49, "double", "4.3", true,
         "L+\"\" swatch 0x000000; L-\"Please measure the line above and provide its length in the box "
         "below.\"; "
         "E="},

        {52046, 52046, 72, "bool", "true", true, "C=\"Print note values\""},
        {52046, 52046, 70, "int", "4", true, "E=spin 0..60; L-\"TAB Number Timer (in sec.)\""},

        {50001, 51002, 1552, "dword", "0x000000", true, ColourControls("Default color")},
        {50001, 51002, 1553, "dword", "0xFFAAFF", true, ColourControls("Error")},
        {50001, 51002, 1554, "dword", "0x000000", true, ColourControls("1st voice")},
        {50001, 51002, 1555, "dword", "0x0000CC", true, ColourControls("2nd voice")},
        {50001, 51002, 1556, "dword", "0x00CC00", true, ColourControls("3rd voice")},
        {50001, 51002, 1557, "dword", "0xCC0000", true, ColourControls("4th voice")},
        {50001, 51002, 1558, "dword", "0x999999", true, ColourControls("Hidden symbol")},
        {50001, 51002, 1569, "dword", "0x808080", true, ColourControls("Margins")},
        {50001, 51002, 1559, "dword", "0x999999", true, ColourControls("1st hidden voice")},
        {50001, 51002, 1560, "dword", "0x9999FF", true, ColourControls("2nd hidden voice")},
        {50001, 51002, 1562, "dword", "0x99FF99", true, ColourControls("3rd hidden voice")},
        {50001, 51002, 1563, "dword", "0xFF9999", true, ColourControls("4th hidden voice")},
        {50001, 51002, 1564, "dword", "0x408080", true, ColourControls("Selected")},
        {50001, 51002, 1568, "dword", "0xF9EDD7", true, ColourControls("Selected measure")},
        {50001, 51002, 1565, "dword", "0x00FFFF", true, ColourControls("Highlighted")},
        {50001, 51002, 1567, "dword", "0xFFD639", true, ColourControls("Highlighted Vert. Event")},
        {50001, 51002, 1566, "dword", "0xFFFFFF", true, ColourControls("ENF page background")},
        {50001, 51002, 1561, "dword", "0xC0FFFF", true, ColourControls("Image page background")},
        {50001, 52042, 1539, "bool", "false", true, "C=\"Print colors\""},

        {50005, 12001, 1872, "int", "149", true,
         "L-\"Staves per system\"; L-\"Top staff\"; L-\"2nd staff\"; L-\"3rd staff\"; L-\"4th staff\"; "
         "L-\"1 part / system\"; L-\"2 parts / system\"; L-\"3 parts / system\"; L-\"4 parts / system\"; "
         "K=[]"},
        {50005, 12001, 1873, "int", "0", true, "K=[]"},
        {50005, 12001, 1874, "int", "0", true, "K=[]"},
        {50005, 12001, 1875, "int", "145", true, "K=[]"},
        {50005, 12001, 1876, "int", "0", true, "K=[]"},
        {50005, 12001, 1877, "int", "0", true, "K=[]"},
        {50005, 12001, 1878, "int", "145", true, "K=[]"},
        {50005, 12001, 1879, "int", "146", true, "K=[]"},
        {50005, 12001, 1880, "int", "0", true, "K=[]"},
        {50005, 12001, 1881, "int", "0", true, "K=[]"},
    };
    // In channel order: entry 0 is the default of channel 1. Dword values are compared as text, so
    // the spelling has to be that of ValueText, with 0x, six digits and capitals.
    const char* channelColours[16] = {"0x000000", "0x0000FF", "0x00FF00", "0xFF0000", "0xFFFF00", "0xFF00FF",
                                      "0x00FFFF", "0x0080FF", "0x808080", "0x000080", "0x008000", "0x800000",
                                      "0x808000", "0x800080", "0x008080", "0xC0C0C0"};
    for (int n = 1; n <= 16; ++n) {
        // Room for "Channel 16" and its terminator. The width of 2 pads a single digit, so channel
        // 1 reads "Channel  1" with two blanks, just as the control does.
        char label[16];
        std::snprintf(label, sizeof label, "Channel %2d", n);
        // Channels 1 to 16 have ids 1284 to 1299.
        rows.push_back(
            {50005, 51005, 1284 + n - 1, "dword", channelColours[n - 1], true, ColourControls(label)});
    }
    // Gaps between ids in these rows can be in use by controls. The radio buttons of 112 take 112
    // to 115, and the spin button of 116 takes 117, so the next item is 118.
    const std::vector<TRow> rest = {
        {51007, 51008, 1445, "dword", "0xFFFFFF", true, ColourControls("Background")},
        {51007, 51008, 1446, "dword", "0x8000FF", true, ColourControls("Current lyric")},
        {51007, 51008, 1447, "dword", "0x800040", true, ColourControls("Lyric text")},
        {51007, 51008, 1453, "int", "0", true,
         "L-\"Ball color:\"; K=[For light background|For dark background]"},
        {51007, 51012, 1448, "bool", "false", true, "C=\"Show dashes and underlines\""},
        {51007, 51012, 1449, "int", "0", true, "R0=\"Scroll lyrics\"; R1=\"Scroll ball\""},
        {51007, 51012, 1451, "int", "0", true, "K=[Quarter|Eighth|Sixteenth]; L-\"Ball frequency\""},
        {51007, 51012, 1452, "int", "2", true, "K=[Smallest|Smaller|Medium|Larger|Largest]; L-\"Text size\""},

        {50020, 50021, 112, "int", "2", true,
         "R0=\"Every\"; R1=\"Every\"; R2=\"What is first\"; R3=\"Never\""},
        {50020, 50021, 116, "int", "10", true, "E=spin 1..100; L-\"mins\""},
        {50020, 50021, 118, "int", "30", true, "E=spin 1..100; L-\"actions\""},

        {50004, 51004, 769, "int", "0", true,
         "K=[ask for applying changes|apply changes|discard changes]; "
         "L-\"When any 'prev' or 'next' button is selected\""},
        {50004, 51004, 770, "bool", "true", true, "C=\"Show warning when data can be lost\""},
        {50004, 50003, 80, "bool", "true", true, "C=\"Show paste options dialog before pasting\""},
        {50004, 50003, 1061, "bool", "true", true, "C=\"Show notification for hidden symbols\""},
        {50004, 50003, 1063, "bool", "true", true,
         "C=\"Notify if changing staff properties will cause loosing data\""},
        {50004, 50007, 1442, "int", "1", true,
         "K=[without articulations (for notation programs)|with articulations (for playback)]; "
         "L-\"Write midi\""},
        {50004, 50007, 1443, "bool", "true", true, "C=\"Ask about midi writing format\""},
        {50004, 50027, 81, "bool", "true", true,
         "C=\"Warn while trying to move voice from one part to another\""},

        // The test environment has PDF995 only.
        {50049, 50050, 8336, "int", "2", true,
         "K=[None|CutePDF|PDF995|PDFCreator|Other]; L-\"Driver for 'Save as PDF' option\""},
        {50049, 50050, 8337, "string", "\"\"", true, "L-\"Printer name for 'other':\"; L+\"\"; B=\"Choose\""},
        {50049, 50050, 8339, "command", "command 33221", true, "B=\"Click here to install CutePDF\""},
        {50049, 50050, 8340, "command", "command 33222", true, "B=\"Click here to install PDF995\""},
        {50049, 50050, 8341, "command", "command 33223", true, "B=\"Click here to install PDFCreator\""},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The rows of the document preference pages, with rectangles in the control texts. The first page
// is generated, because its seven text symbols share one layout shifted down by 30 each; the other
// pages are written out.
std::vector<TRow> DocumentPages() {
    std::vector<TRow> rows;
    // Text symbols: one row per symbol kind at top = 30 + 30k.
    struct TText {
        const char* label;
        // The first of five consecutive ids: face, bold, italic, underline and size. The spin
        // button of the size field takes a sixth. For 8256 the size is 8260 and its spin button
        // 8261, so the next symbol starts at 8262.
        int32_t font;
        const char* face;
        const char* bold;
        const char* italic;
        // The distance from the top of the font combo box to the bottom of its rectangle. It is
        // smaller for the last two rows: row 5 starts at 180 and ends at 350, row 6 starts at 210
        // and ends at 320.
        int listHeight;
    };
    const TText texts[] = {{"Multimeasure rests", 8256, "Times New Roman", "true", "true", 200},
                           {"Tuplets", 8262, "Times New Roman", "true", "true", 200},
                           {"Dynamics", 8268, "Times New Roman", "true", "true", 200},
                           {"Coda markings", 8274, "Times New Roman", "true", "true", 200},
                           {"Tempo", 8280, "Times New Roman", "true", "true", 200},
                           {"Expression", 8286, "Times New Roman", "false", "true", 170},
                           {"Measure numbers", 8293, "Arial", "false", "false", 110}};
    for (int k = 0; k < 7; ++k) {
        const TText& t = texts[k];
        // Row k = 1 spans 60 to 80. The first 30 units are left for the column headings.
        const std::string top = std::to_string(30 + 30 * k);
        const std::string bottom = std::to_string(50 + 30 * k);
        // The headings belong to the control list of the first symbol's font item, so they appear
        // in that one row and no other.
        std::string font = k == 0 ? "L-\"Font name:\" @(120,0,280,29); L-\"Bold\" @(280,0,330,29); "
                                    "L-\"Italic\" @(330,0,370,29); L-\"Underline\" @(370,0,430,29); "
                                    "L-\"Size (in %)\" @(430,0,487,29); "
                                  : "";
        font += "L-\"" + std::string(t.label) + "\" @(0," + top + ",120," + bottom + "); " + kFonts +
                " @(120," + top + ",280," + std::to_string(30 + 30 * k + t.listHeight) + ")";
        // The text symbol items have read = false: a value in the store does not replace their
        // defaults when the program's preferences are defined.
        rows.push_back({54005, 54005, t.font, "string", "\"" + std::string(t.face) + "\"", false, font});
        // This and the next three rows form the columns under the headings. Their labels are empty
        // because the heading above names the column.
        rows.push_back({54005, 54005, t.font + 1, "bool", t.bold, false,
                        "C=\"\" @(290," + top + ",330," + bottom + ")"});
        rows.push_back({54005, 54005, t.font + 2, "bool", t.italic, false,
                        "C=\"\" @(340," + top + ",380," + bottom + ")"});
        rows.push_back({54005, 54005, t.font + 3, "bool", "false", false,
                        "C=\"\" @(390," + top + ",430," + bottom + ")"});
        rows.push_back({54005, 54005, t.font + 4, "int", "100", false,
                        "E=spin 10..300 @(430," + top + ",490," + bottom + ")"});
    }
    // The read flag changes by page here. The items of pages 53002, 53001 and 54019 take stored
    // values, while those of 53000 and 53017 keep their defaults, as does the command 8292.
    const std::vector<TRow> rest = {
        {54005, 54005, 8292, "command", "command 33212", false, "B=\"Text styles\" @(330,280,490,300)"},

        {53002, 53003, 8240, "int", "3", true,
         "K=[Names and abbreviations|Names only|Abbreviations only|Abbreviate only 1st system|Part numbers|"
         "Don't show] @(180,0,480,270); L-\"Show part names:\" @(0,0,175,20)"},
        {53002, 53010, 8241, "bool", "true", true, "C=\"Number first measure\" @(0,0,230,20)"},
        {53002, 53010, 8242, "int", "1", true,
         "L-\"Starting number\" @(0,25,85,40); E=0..100 @(90,20,130,40)"},
        {53002, 53010, 8243, "int", "2", true,
         "L-\"Appearance\" @(0,45,85,60); K=[None|Every staff|Every measure] @(90,45,230,270)"},
        {53002, 53022, 8254, "int", "0", true,
         "L-\"Show clefs\" @(0,0,85,15); K=[in all systems.|in first system only.] @(90,0,230,270)"},
        {53002, 54033, 8247, "int", "0", true,
         "L-\"Lyric Appearance\" @(0,0,85,15); K=[Show and Print|Don't show or print] @(90,0,230,270)"},
        {53002, 54037, 8248, "int", "0", true,
         "L-\"Line style:\" @(0,0,85,15); K=[Solid|Dotted] @(90,0,230,270)"},
        {53002, 54053, 8251, "bool", "true", true, "C=\"Minimize reformating\" @(0,0,300,20)"},
        {53002, 54053, 8252, "bool", "true", true, "C=\"Display Rhythmic Errors\" @(0,25,300,45)"},
        {53002, 54053, 8253, "bool", "true", true, "C=\"Suggest Auto-tuplets\" @(0,50,300,65)"},

        {53001, 54001, 8208, "int", "0", true,
         "K=[Flat|Beamed|Round|None] @(110,0,230,270); L-\"Triplet Angle\" @(0,0,100,20)"},
        {53001, 54001, 8209, "bool", "false", true, "C=\"Inside Bracket\" @(0,30,200,50)"},
        {53001, 54070, 8213, "string", "\"Times New Roman\"", true,
         "L-\"Font name:\" @(0,0,90,20); " + kFonts + " @(100,0,230,260)"},
        {53001, 54070, 8214, "int", "100", true,
         "L-\"Size (in %)\" @(0,25,90,45); E=spin 10..300 @(100,25,200,45)"},
        {53001, 54003, 8225, "bool", "true", true, "C=\"Overlap notes\" @(0,0,200,20)"},
        {53001, 54002, 8224, "int", "0", true,
         "K=[Numbers|Letters] @(110,0,220,270); L-\"Symbol type:\" @(0,0,100,20)"},

        {54019, 54019, 8244, "int", "2", true,
         "K=[All pages|Without first page|None] @(160,0,330,270); L-\"Show:\" @(0,0,150,20)"},
        {54019, 54019, 8245, "int", "2", true,
         "K=[Left|Right|Middle|Inside|Outside] @(160,30,330,300); L-\"Horizontal position:\" @(0,30,150,50)"},
        {54019, 54019, 8246, "int", "1", true,
         "K=[Top|Bottom] @(160,60,330,300); L-\"Vertical position:\" @(0,60,150,80)"},
        {54019, 54019, 8300, "int", "1", true,
         "E=spin 1..10000 @(160,90,330,110); L-\"Set beginning page number:\" @(0,90,150,110)"},

        {53000, 53027, 8194, "int", "0", false,
         "K=[Chord name and fretboard|Fretboard only|Chord name only|None] @(200,0,400,270); "
         "L-\"Chord Symbol Appearance:\" @(0,0,190,20)"},
        {53000, 53027, 8196, "bool", "true", false, "C=\"Long tonality chord names\" @(0,20,200,40)"},
        {53000, 53027, 8203, "int", "100", false,
         "L-\"Guitar chords scale (in %)\" @(0,45,190,65); E=spin 10..500 @(200,45,300,65)"},
        {53000, 53028, 8197, "string", "\"Times New Roman\"", false,
         "L-\"Font name:\" @(0,0,160,20); L-\"Bold\" @(300,0,350,20); L-\"Italic\" @(350,0,410,20); "
         "L-\"Size (in %)\" @(430,0,488,20); " +
             kFonts + " @(0,20,160,230)"},
        {53000, 53028, 8193, "dword", "0x000000", false,
         "B=\"Color\" @(170,20,245,40); L+\"\" @(250,20,280,40)"},
        {53000, 53028, 8200, "bool", "false", false, "C=\"\" @(310,20,350,40)"},
        {53000, 53028, 8198, "bool", "false", false, "C=\"\" @(360,20,400,40)"},
        {53000, 53028, 8201, "int", "100", false, "E=spin 10..300 @(430,20,490,40)"},

        {53017, 53018, 8320, "int", "1", false,
         "K=[On the Beat (Accaciatura)|Before the Beat] @(200,0,450,300); L-\"Sound grace notes:\" "
         "@(0,0,200,20)"},
        {53017, 61607, 8321, "int", "0", false,
         "K=[Lock to Time Signature|Play all measures as written] @(200,0,450,300); "
         "L-\"Lock to Time Signature:\" @(0,0,200,20)"},
        {53017, 61610, 8322, "bool", "false", false, "C=\"Swing pairs of beamed notes\" @(0,0,400,20)"},
        {53017, 61612, 8323, "bool", "false", false,
         "C=\"Modify start time and velocity randomly\" @(0,0,300,20)"},
        {53017, 61612, 8324, "int", "5", false,
         "S=1..50 value \"%d%%\" @(200,25,450,45)/(455,25,480,45); L-\"Start time:\" @(0,25,200,45)"},
        {53017, 61612, 8326, "int", "15", false,
         "S=1..50 value \"%d%%\" @(200,50,450,70)/(455,50,480,70); L-\"Velocity:\" @(0,50,200,70)"},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// Internal settings: id, kind, default, read.
struct TInternalRow {
    // Internal settings have neither a page nor controls, so a row needs less than a TRow.
    // InternalSettingsMatchTheTable checks that their control lists are empty.
    int32_t id;
    std::string kind;
    std::string value;
    bool read;
};

std::vector<TInternalRow> InternalSettings() {
    // The fixed rows come first, and three loops below add the numbered families. Those fill
    // ranges left free here: 1031 to 1046, 1053 to 1060 and 1301 to 1428. An id in both a fixed
    // row and a range is reported as being twice in the table.
    std::vector<TInternalRow> rows = {
        {144, "int", "0", true},
        {145, "int", "0", true},
        {146, "int", "0", true},
        {147, "string", "\"\"", true},
        {160, "dword", "0x000000", true},
        {177, "int", "0", true},
        {178, "dword", "0x000000", true},
        {96, "bool", "true", true},
        {224, "int", "0", true},
        {225, "int", "2", true},
        {226, "int", "3", true},
        {230, "int", "4", true},
        {227, "int", "317", true},
        {228, "int", "400", true},
        {229, "int", "50", true},
        {193, "int", "0", true},
        {194, "int", "1", true},
        {195, "int", "1", true},
        {197, "dword", "0x000000", true},
        {196, "dword", "0xCC0020", true},
        {208, "dword", "0x000196", true},
        {209, "int", "350", true},
        {210, "int", "-25", true},
        {214, "bool", "true", true},
        {215, "bool", "true", true},
        {216, "int", "8", true},
        {513, "int", "6", true},
        {525, "int", "1", true},
        {526, "int", "0", true},
        {515, "bool", "true", true},
        {516, "bool", "false", true},
        {534, "bool", "false", true},
        {535, "bool", "false", true},
        {517, "bool", "true", true},
        {533, "bool", "true", true},
        {522, "bool", "true", true},
        {520, "bool", "false", false},
        {521, "bool", "false", false},
        {523, "bool", "false", true},
        {524, "int", "0", true},
        {529, "bool", "false", true},
        {531, "bool", "false", true},
        {1025, "int", "50", true},
        {1026, "int", "105", true},
        {1027, "int", "25", true},
        {1028, "int", "50", true},
        {1029, "int", "105", true},
        {1047, "int", "100", true},
        {1048, "int", "150", true},
        {1049, "int", "100", true},
        {1050, "int", "35", true},
        {1030, "int", "5", true},
        {1051, "int", "100", true},
        {1052, "int", "50", true},
        {1067, "int", "0", true},
        {1062, "int", "32", true},
        {1068, "int", "50", true},
        {1064, "int", "30", true},
        {1065, "int", "25", true},
        {1066, "int", "50", true},
        {1280, "int", "100", true},
        {1281, "int", "100", true},
        {1282, "int", "0", true},
        {1283, "int", "1", true},
        {1429, "bool", "true", true},
        {1430, "bool", "false", true},
        {1431, "bool", "true", true},
        {1432, "bool", "true", true},
        {1433, "bool", "true", true},
        {1434, "int", "42", true},
        {1435, "int", "42", true},
        {1436, "int", "120", true},
        {1437, "int", "90", true},
        {1438, "int", "0", true},
        {1439, "int", "9", true},
        {1440, "bool", "false", true},
        {1441, "int", "2", true},
        {1444, "bool", "false", true},
        {784, "int", "6", true},
        {785, "int", "1", true},
        {786, "int", "2", true},
        {787, "int", "0", true},
        {788, "int", "0", true},
        {789, "int", "1", true},
        {1536, "int", "0", true},
        {1537, "int", "0", true},
        {264, "int", "0", true},
        {265, "string", "\"\"", true},
        {217, "string", "\"\"", true},
        {266, "string", "\"/home/user/Documents/\"", true},
        {267, "string", "\"/home/user/Documents/\"", true},
        {268, "string", "\"/home/user/Documents/\"", true},
        {269, "string", "\"/home/user/Documents/Quavertine Sample Files\"", true},
        {1809, "bool", "true", true},
        // One entry: the default path and its newline.
        {1824, "string", "\"/opt/vst/Synth.so\n\"", true},
        {1825, "bool", "false", true},
    };
    // Dynamic mark velocities by type 0 to 15.
    const int velocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    // Type 7 gives id 1038 with velocity 85. The same numbers are expected of
    // GetDefaultDynamicVelocity in a test further down.
    for (int type = 0; type < 16; ++type)
        rows.push_back({1031 + type, "int", std::to_string(velocities[type]), true});
    // Tempo words 1 to 8.
    const int tempos[8] = {30, 60, 90, 120, 150, 180, 210, 240};
    // Kinds count from 1, so kind 1 is id 1053 with 30 and kind 8 is id 1060 with 240.
    for (int kind = 1; kind <= 8; ++kind)
        rows.push_back({1052 + kind, "int", std::to_string(tempos[kind - 1]), true});
    // The drum kit keys of the computer keyboard; every other note has none.
    std::map<int, const char*> keys = {
        {35, "0x00005A"}, {36, "0x000058"}, {38, "0x000043"}, {40, "0x000056"},
        {41, "0x000041"}, {42, "0x00004E"}, {44, "0x00004D"}, {45, "0x000053"},
        {46, "0x0000BC"}, {48, "0x000044"}, {49, "0x00004A"}, {51, "0x000048"},
        {54, "0x000042"}, {63, "0x000047"}, {64, "0x000046"}, {81, "0x00004B"}};
    // Note 35 gives id 1336. The count test keeps operator[] from adding a null pointer for a note
    // without a key, from which the row's string could not be built.
    for (int note = 0; note < 128; ++note)
        rows.push_back({1301 + note, "dword", keys.count(note) ? keys[note] : "0x000000", true});
    return rows;
}

// Puts expected and actual values into one format, so a failed comparison shows the whole row:
// "50028/50066 bool true | C="Center music on page"". Both sides have to go through here.
std::string RowText(uint32_t page, uint32_t group, const std::string& kind, const std::string& value,
                    const std::string& controls) {
    return std::to_string(page) + "/" + std::to_string(group) + " " + kind + " " + value + " | " + controls;
}

// Describes an item as the set holds it, with its default and not its current value, so what the
// store contains does not affect the comparison. An item without a group gets 0 for page and
// group. documentPage adds the rectangles, which just the document tables contain.
std::string ActualRowText(const CPropertyItem& item, bool documentPage) {
    const CPropertyGroup* group = item.GetGroup();
    const uint32_t page = group ? group->GetCategory()->GetCaptionId() : 0;
    return RowText(page, group ? group->GetCaptionId() : 0, KindText(item), ValueText(item, true),
                   ControlsText(item, documentPage));
}

// Has to list the same pages as DocumentPages. A page missing here would be described without
// rectangles and no longer match its rows.
bool IsDocumentPage(uint32_t page) {
    return page == 54005 || page == 53002 || page == 53001 || page == 54019 || page == 53000 || page == 53017;
}

// DefineProgramPreferences puts the program pages and the document pages into one set, so the
// tests need both tables together.
std::vector<TRow> AllPreferenceRows() {
    std::vector<TRow> rows = ProgramPages();
    const std::vector<TRow> document = DocumentPages();
    rows.insert(rows.end(), document.begin(), document.end());
    return rows;
}

using ProgramPreferences = SettingsSandbox;

// Compares in both directions: each row must have a matching item, and each item must have a row.
// A new preference therefore fails this test until it is added to a table.
TEST_F(ProgramPreferences, EveryItemMatchesTheTables) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    const CPropertySet& set = *program.GetPreferences();
    EXPECT_TRUE(set.IsPersistent());
    EXPECT_EQ(set.GetCaption(), "Program Preferences");

    std::set<int32_t> expectedIds;
    for (const TRow& row : AllPreferenceRows()) {
        expectedIds.insert(row.id);
        const CPropertyItem* item = set.FindItem(row.id);
        // Stops the test here, because the next check dereferences the item.
        ASSERT_NE(item, nullptr) << row.id;
        EXPECT_EQ(ActualRowText(*item, IsDocumentPage(row.page)),
                  RowText(row.page, row.group, row.kind, row.value, row.controls))
            << row.id;
    }
    for (const auto& [id, item] : set.GetItems())
        EXPECT_TRUE(expectedIds.count(id)) << "not in the tables: " << id;
}

// Checks the order, which the lookup by id in the test above cannot see. It is not the order of
// the caption numbers: page 53001 has group 54070 before 54003.
TEST_F(ProgramPreferences, PagesAndGroupsInOrder) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    const std::vector<std::string> expected = {
        "50002: 51003 52029 52035 54050",
        "50028: 50029 50066",
        "50000: 51000 51001",
        "52046: 52046",
        "50001: 51002 52042",
        "50005: 12001 51005",
        "51007: 51008 51012",
        "50020: 50021",
        "50004: 51004 50003 50007 50027",
        "50049: 50050",
        // The document preference pages follow.
        "54005: 54005",
        "53002: 53003 53010 53022 54033 54037 54053",
        "53001: 54001 54070 54003 54002",
        "54019: 54019",
        "53000: 53027 53028",
        "53017: 53018 61607 61610 61612",
    };
    EXPECT_EQ(qvtest::PagesText(*program.GetPreferences(), false), expected);
}

// The counterpart of EveryItemMatchesTheTables for the settings without pages. It compares kind
// and default and makes sure that no controls are attached.
TEST_F(ProgramPreferences, InternalSettingsMatchTheTable) {
    IPropertiesOwner program;
    DefineInternalSettings(program, TestEnvironment());
    const CPropertySet& set = *program.GetInternalSettings();
    EXPECT_TRUE(set.IsPersistent());
    std::set<int32_t> expectedIds;
    for (const TInternalRow& row : InternalSettings()) {
        // insert reports false for an id already there, which catches a fixed row that overlaps
        // one of the generated ranges.
        EXPECT_TRUE(expectedIds.insert(row.id).second) << "twice in the table: " << row.id;
        const CPropertyItem* item = set.FindItem(row.id);
        ASSERT_NE(item, nullptr) << row.id;
        EXPECT_EQ(KindText(*item) + " " + ValueText(*item, true), row.kind + " " + row.value) << row.id;
        EXPECT_TRUE(item->GetControlDefs().empty()) << row.id;
    }
    // Each id of the table was found in the set above, so equal counts mean that the set has no
    // item beyond the table.
    EXPECT_EQ(set.GetItems().size(), expectedIds.size());
}

// The first owner supplies the items, for which a value other than the default goes into the
// store. The second owner, defined afterwards, must show that value exactly where the table says
// read. Values are written for the other items as well, since ignoring them can be seen only if
// they are there.
TEST_F(ProgramPreferences, StoredValuesReplaceTheDefaultsOnlyOfItemsDefinedToReadThem) {
    IPropertiesOwner fresh;
    DefineProgramPreferences(fresh, TestEnvironment());
    DefineInternalSettings(fresh, TestEnvironment());
    {
        // One save of the file for all the values.
        CSettingsBatch batch;
        // Covers both sets, because they share the "Settings" section. The batch ends with this
        // block, before the second owner is defined.
        for (const CPropertySet* set : {fresh.GetPreferences(), fresh.GetInternalSettings()})
            for (const auto& [id, item] : set->GetItems()) qvtest::StoreAnotherValue(*item);
    }

    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    DefineInternalSettings(program, TestEnvironment());
    for (const TRow& row : AllPreferenceRows()) {
        // StoreAnotherValue writes nothing for a command, and its text is the same for value and
        // default, so the comparison below would fail although the row says read.
        if (row.kind == "command") continue;
        const CPropertyItem& item = *program.GetPreferences()->FindItem(row.id);
        // A value that differs from its default can have come only from the store, as nothing is
        // set on this owner.
        EXPECT_EQ(ValueText(item) != ValueText(item, true), row.read) << row.id << " " << ValueText(item);
    }
    for (const TInternalRow& row : InternalSettings()) {
        const CPropertyItem& item = *program.GetInternalSettings()->FindItem(row.id);
        EXPECT_EQ(ValueText(item) != ValueText(item, true), row.read) << row.id << " " << ValueText(item);
    }
}

// Sets values of several kinds through an owner, looks for them in the file itself and then reads
// them back through a second owner. The first owner is gone by then, so nothing can come from its
// memory.
TEST_F(ProgramPreferences, AChangeIsInTheSettingsFileAtOnceAndSurvivesARestart) {
    {
        IPropertiesOwner program;
        DefineProgramPreferences(program, TestEnvironment());
        DefineInternalSettings(program, TestEnvironment());
        program.SetPrefInt(50, 2);
        program.SetPrefBool(64, false);
        program.SetPrefDword(1555, 0x123456);
        program.SetInternalInt(146, 7);
        program.SetInternalString(265, "/scores/last.enf");
        program.SetPrefInt(8240, 5);  // a document default kept in the store
        program.SetPrefInt(8320, 0);  // one that is not read back
    }
    std::ifstream in(Store().GetPath());
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name is the id in lower-case hexadecimal without padding, followed by a type tag. Id 50
    // is 32, 64 is 40, 1555 is 613, 146 is 92 and 265 is 109. Bools and dwords are stored as
    // decimal ints, so false is 0 and 0x123456 is 1193046.
    for (const char* line :
         {"32=int:2", "40=int:0", "613=int:1193046", "92=int:7", "109=str:/scores/last.enf"})
        EXPECT_NE(file.find(line), std::string::npos) << line;

    Store().SetPath(Store().GetPath());  // the store starts again from its file
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    DefineInternalSettings(program, TestEnvironment());
    EXPECT_EQ(program.GetPrefInt(50), 2);
    EXPECT_FALSE(program.GetPrefBool(64));
    EXPECT_EQ(program.GetPrefDword(1555), 0x123456u);
    EXPECT_EQ(program.GetInternalInt(146), 7);
    EXPECT_EQ(program.GetInternalString(265), "/scores/last.enf");
    EXPECT_EQ(program.GetPrefInt(8240), 5);
    // The 0 set above is ignored and the default 1 is back, as the read = false of 8320 in the
    // table demands.
    EXPECT_EQ(program.GetPrefInt(8320), 1);
}

// One damaged entry must cost no more than its own item: good entries stand between the bad ones
// and have to survive. Covered are wrong type tags, text that is not a number, numbers beyond 32
// bits, values outside an item's choices or range, and lines that are not entries.
TEST_F(ProgramPreferences, BadStoredValuesGiveTheDefaultsOfTheirItemsOnly) {
    std::filesystem::create_directories(m_dir);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the store reads it.
    std::ofstream(m_dir / "Quavertine.ini") << "[Settings]\n"
                                               "30=int:abc\n"          // 48: not a number
                                               "31=str:4.5\n"          // 49: a text for a double
                                               "32=int:3\n"            // 50: no fourth page type
                                               "33=int:1\n"            // 51: landscape, kept
                                               "46=int:99999999999\n"  // 70: beyond 32 bits
                                               "70=int:3\n"            // 112: the fourth radio button, kept
                                               "74=int:0\n"            // 116: below the spin range
                                               "76=int:100\n"          // 118: kept
                                               "5a9=int:-1\n"          // 1449: no such radio button
                                               "611=int:255\n"         // 1553: kept
                                               "612=hex:zz\n"          // 1554: bad binary
                                               "2091=int:7\n"          // 8337: a number for a text
                                               "2090=int:4\n"          // 8336: "Other", kept
                                               "2030=int:-7\n"         // 8240: no such choice
                                               "206c=int:0\n"          // 8300: below the spin range
                                               "90=str:many\n"         // 144: a text for an int
                                               "91=int:12\n"           // 145: kept
                                               "[Settings\n"
                                               "=int:5\n"
                                               "garbage without equals\n"
                                               "[Settings]\n"
                                               "34=int:\n";  // 52: empty number
    // The file was written past the store, which has to read it again before items are defined
    // from it.
    Store().Reload();
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    DefineInternalSettings(program, TestEnvironment());
    EXPECT_EQ(program.GetPrefInt(48), 0);
    EXPECT_DOUBLE_EQ(program.GetPrefDouble(49), 4.3);
    EXPECT_EQ(program.GetPrefInt(50), 0);
    EXPECT_EQ(program.GetPrefInt(51), 1);
    EXPECT_TRUE(program.GetPrefBool(52));
    // The number beyond 32 bits is neither cut off nor clamped to the limit 60; the item returns
    // to its default 4.
    EXPECT_EQ(program.GetPrefInt(70), 4);
    EXPECT_EQ(program.GetPrefInt(112), 3);
    // A value outside the range gives the default, not the nearest limit: the stored 0 becomes 10
    // and not 1.
    EXPECT_EQ(program.GetPrefInt(116), 10);
    // 100 is the upper limit of the spin range 1 to 100, and the limit itself is accepted.
    EXPECT_EQ(program.GetPrefInt(118), 100);
    EXPECT_EQ(program.GetPrefInt(1449), 0);
    // Colours are stored as decimal ints, so 255 is read as 0x0000FF.
    EXPECT_EQ(program.GetPrefDword(1553), 255u);
    EXPECT_EQ(program.GetPrefDword(1554), 0u);
    EXPECT_EQ(program.GetPrefString(8337), "");
    EXPECT_EQ(program.GetPrefInt(8336), 4);
    EXPECT_EQ(program.GetPrefInt(8240), 3);
    EXPECT_EQ(program.GetPrefInt(8300), 1);
    EXPECT_EQ(program.GetInternalInt(144), 0);
    EXPECT_EQ(program.GetInternalInt(145), 12);
}

// A getter asked for an unknown id or for an item of another kind does not convert but gives a
// fixed answer: -1 for int and double, false for bool, 0 for dword and "error" for a string. False
// and 0 are ordinary values too, so a caller cannot recognise a wrong id by them.
TEST_F(ProgramPreferences, GettersAnswerMissingIdsAndOtherKinds) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    DefineInternalSettings(program, TestEnvironment());
    EXPECT_EQ(program.GetPrefInt(49), -1);  // a double
    EXPECT_EQ(program.GetPrefInt(12345), -1);
    EXPECT_DOUBLE_EQ(program.GetPrefDouble(48), -1.0);
    // Item 50 is an int; its value is not turned into a bool.
    EXPECT_FALSE(program.GetPrefBool(50));
    EXPECT_EQ(program.GetPrefString(1552), "error");
    EXPECT_EQ(program.GetPrefString(8339), "error");  // a command
    EXPECT_EQ(program.GetPrefDword(64), 0u);
    EXPECT_EQ(program.GetInternalInt(147), -1);
    EXPECT_EQ(program.GetInternalString(144), "error");
    EXPECT_FALSE(program.GetInternalBool(144));
    EXPECT_EQ(program.GetInternalDword(144), 0u);
    EXPECT_EQ(program.GetInternalInt(64), -1);  // a preference, not an internal setting
}

// Guards the choice of ids. Two items with the same id in the two sets would overwrite each
// other's stored value, and an item whose id is already used by an extra control would clash with
// it in a dialog.
TEST_F(ProgramPreferences, IdsNeitherCollideInTheStoreNorWithExtraControls) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    DefineInternalSettings(program, TestEnvironment());
    const CPropertySet& preferences = *program.GetPreferences();
    const CPropertySet& internal = *program.GetInternalSettings();
    // Both sets store their values under the id alone.
    for (const auto& [id, item] : preferences.GetItems()) EXPECT_EQ(internal.FindItem(id), nullptr) << id;
    // A spin button, browse button or value label takes its control's id + 1.
    for (const auto& [id, item] : preferences.GetItems()) {
        for (const auto& c : item->GetControlDefs()) {
            // Both kinds of extra on an edit field count, the spin button and the browse button; a
            // slider counts when it has a value label.
            const bool extra = (c->kind == kPropCtlEdit && c->extra != kPropExtraNone) ||
                               (c->kind == kPropCtlSlider && c->extra == kPropExtraSliderLabel);
            // Item 116 has a spin button at 117, so the next item can be 118 at the earliest. The
            // slider 8324 has its value label at 8325, and the next item is 8326.
            if (extra) EXPECT_EQ(preferences.FindItem(c->controlId + 1), nullptr) << id;
        }
    }
}

// The result is a position in the choices of item 8336, where 0 is none. The first of the three
// flags that is set decides, in the order they are declared in Case.
TEST(ProgramPreferenceDefaults, PdfDriverFollowsTheInstalledPrinters) {
    struct Case {
        bool cute, pdf995, creator;
        int32_t driver;
    };
    // The second and third cases show that the first flag wins whatever the others are, and the
    // fourth that the second flag wins over the third.
    const Case cases[] = {{false, false, false, 0},
                          {true, false, true, 1},
                          {true, true, true, 1},
                          {false, true, true, 2},
                          {false, false, true, 3}};
    for (const Case& c : cases) {
        TPreferenceEnvironment environment;
        environment.hasCutePdf = c.cute;
        environment.hasPdf995 = c.pdf995;
        environment.hasPdfCreator = c.creator;
        // The three flags are printed one after another, so a failure of the second case reads
        // 101.
        EXPECT_EQ(DefaultPdfDriver(environment), c.driver) << c.cute << c.pdf995 << c.creator;
    }
}

// Bits above the low byte are ignored: 0x107 counts as 7 and gives 85, 0x10D counts as 13 and
// gives 35. A low byte above 15 has no entry of its own and gives 85, as 16 and 255 show. For
// types 0 to 15 the numbers agree with the rows 1031 to 1046 of InternalSettings.
TEST(ProgramPreferenceDefaults, DynamicVelocityByTheLowByteOfTheType) {
    const std::pair<int32_t, int32_t> cases[] = {{7, 85}, {0x107, 85}, {13, 35},  {14, 125},
                                                 {2, 0},  {16, 85},    {255, 85}, {0x10D, 35}};
    for (const auto& [type, velocity] : cases) EXPECT_EQ(GetDefaultDynamicVelocity(type), velocity) << type;
}

// A recognized part's staves get instruments a musician expects of the installed table: a single
// staff is a piano (not a glockenspiel two octaves up) labelled as one staff, not as the grand
// staff of two, three staves a voice over a piano.
TEST_F(ProgramPreferences, RecognizedStaffTemplatesNameTheirInstrumentsInTheInstalledTable) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, TestEnvironment());
    const CInstrumentTemplateTable table;
    // The program: the single staff's piano sounds as the grand staff's does.
    const struct {
        // The ids follow the size of the system: 1872 for one staff, 1873 and 1874 for two, 1875
        // to 1877 for three and 1878 to 1881 for four, from the top staff down.
        int32_t id;
        const char* name;
        const char* abbreviation;
        int program;
    } cases[] = {{1872, "Piano", "Pno.", 0},   {1873, "Grand Piano", "Gr. Pno.", 0}, {1874, "Grand Piano", "Gr. Pno.", 0},
                 {1875, "Soprano", "S.", 52},  {1876, "Grand Piano", "Gr. Pno.", 0}, {1877, "Grand Piano", "Gr. Pno.", 0},
                 {1878, "Soprano", "S.", 52},  {1879, "Alto", "A.", 52},             {1880, "Grand Piano", "Gr. Pno.", 0},
                 {1881, "Grand Piano", "Gr. Pno.", 0}};
    for (const auto& c : cases) {
        // The preference holds an index into the instrument table, so inserting or moving a
        // template there changes what these defaults mean. Index 149 has to be "Piano", 0 "Grand
        // Piano", 145 "Soprano" and 146 "Alto".
        const int32_t index = program.GetPrefInt(c.id);
        EXPECT_EQ(table.GetName(index), c.name) << c.id;
        EXPECT_EQ(table.GetAbbreviation(index), c.abbreviation) << c.id;
        // Ends the test for an index without a template, since the next line reads through the
        // pointer.
        ASSERT_NE(table.GetTemplate(index), nullptr) << c.id;
        EXPECT_EQ(table.GetTemplate(index)->program, c.program) << c.id;
    }
}

// The names reach the staff combo boxes in the order given. With no templates, as in
// TestEnvironment, the same control has the text "K=[]".
TEST_F(ProgramPreferences, InstrumentTemplatesFillTheMidiGrid) {
    TPreferenceEnvironment environment;
    environment.instrumentTemplates = {"Piano", "Violin"};
    IPropertiesOwner program;
    DefineProgramPreferences(program, environment);
    EXPECT_EQ(ControlsText(*program.GetPreferences()->FindItem(1873), false), "K=[Piano|Violin]");
}

}  // namespace

namespace {

// The settings a user stored reach a new stem and a new document through the program's owner.
TEST_F(ProgramPreferences, InstalledOwnerReachesSymbolsAndDocuments) {
    // These values have to be in the store before InstallProgramProperties is called, because
    // items read it when they are defined. Each differs from its default, which is 50, 50 and 3,
    // so a default cannot pass for a stored value.
    Store().WriteInt("Settings", "42c", 70);  // 1068: staccato percent
    Store().WriteInt("Settings", "42a", 5);   // 1066: fermata tempo
    Store().WriteInt("Settings", "2030", 1);  // 8240: part names
    IPropertiesOwner program;
    CProgramPropertiesScope scope(&program);  // ends the installation with the test
    TPreferenceEnvironment environment;
    environment.fontFamilies = {"Garamond"};
    InstallProgramProperties(program, environment);
    EXPECT_EQ(GetProgramProperties(), &program);

    CStemChunk stem(1);
    // The stem is given no owner here; it finds the stored percentages through the installed one.
    EXPECT_EQ(stem.GetArticulations().GetByte(CArticulationSet::kStaccatoPercent), 70);
    EXPECT_EQ(stem.GetFermataTempoPercent(), 5);
    CQuavertine4Doc doc;
    // The document's font list comes from the environment passed to InstallProgramProperties, not
    // from the fonts of the machine.
    EXPECT_EQ(ControlsText(*doc.GetPreferences()->FindItem(8213), false), "L-\"Font name:\"; K=[Garamond]");
    // A new document starts with the built-in 3 although the store holds 1. The user's choice
    // arrives with the reset below, which takes it from the program's owner.
    EXPECT_EQ(doc.GetPrefInt(8240), 3);
    doc.ResetPreferencesForNewScore(GetProgramProperties());
    EXPECT_EQ(doc.GetPrefInt(8240), 1);
    // The environment outlives this test, so it is emptied again; otherwise documents in later
    // tests of the same process would offer this font list.
    SetPreferenceEnvironment({});
}

}  // namespace
