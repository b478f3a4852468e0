/*
 * Holds the fixed tables that say which buttons each symbol palette and each pop-up bar contains,
 * and which picture each button shows. Palette buttons refer to a pop-up by its position in the
 * list from MakePopups, so the order there is part of the data. The picture numbers are the bases
 * registered in PaletteBitmaps.cpp. Both tables are built on first use and then shared by
 * reference.
 */
#include "app/palettes/PaletteDefinition.h"

namespace {

// Buttons first .. first + count - 1 with pictures from base, step apart.
void AddRun(std::vector<TPaletteButtonDef>& buttons, int first, int count, int base, int step) {
    // For example 16498, 5, 41161, 4 gives the buttons 16498 to 16502 with the pictures 41161,
    // 41165, 41169, 41173 and 41177.
    for (int k = 0; k < count; ++k) buttons.push_back({first + k, base + step * k});
}

// The numbers in the comments below are the positions that palette buttons use as popup. A new
// pop-up in the middle would shift all later ones and send their owners to the wrong bar. Bar ids
// count down as positions count up: position 0 is 16383 and position 17 is 16366.
std::vector<TPopupDef> MakePopups() {
    std::vector<TPopupDef> popups;
    auto add = [&popups](int barId, int perRow, std::vector<TPaletteButtonDef> buttons) {
        popups.push_back({barId, perRow, std::move(buttons)});
        return int(popups.size()) - 1;
    };
    // Larger than any of the lists, so such a bar never starts a second row.
    constexpr int kOneRow = 0x7FFFFFFF;
    // 0 clefs
    add(16383, kOneRow,
        {{16447, 41229}, {16452, 41245}, {16453, 41249}, {16448, 41233}, {16454, 41253}, {16455, 41257},
         {16450, 41237}, {16451, 41269}, {16449, 41273}});
    // 1 ottava signs
    add(16382, kOneRow, {{16546, 41261}, {16547, 41265}});
    // 2 time signatures
    {
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16474, 8, 41277, 4);
        b.push_back({16497, 41309});
        add(16381, kOneRow, std::move(b));
    }
    // 3 key signatures: the sharp keys, then the blank under C major and the flat keys
    {
        // With 8 in a row, C major and the seven sharp keys fill the first row. The blank takes
        // the first place of the second, which puts one flat under one sharp and so on. The
        // picture step is 8 because sharp and flat pictures alternate.
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16482, 8, 41313, 8);
        b.push_back({kBlankButtonId, kBlankBitmap});
        AddRun(b, 16490, 7, 41317, 8);
        add(16380, 8, std::move(b));
    }
    // 4 jump symbols
    add(16379, kOneRow,
        {{16465, 41401}, {16463, 41409}, {16470, 41413}, {16462, 41405}, {16464, 41417}, {16559, 41421},
         {16560, 41445}, {16467, 41425}, {16466, 41429}, {16471, 41433}, {16472, 41437}});
    // 5 notes
    {
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16400, 9, 41000, 4);
        add(16378, kOneRow, std::move(b));
    }
    // 6 rests
    {
        // The multiple-measure rest comes first although its id, 16431, follows those of the run,
        // 16422 to 16430.
        std::vector<TPaletteButtonDef> b{{16431, 41189}};
        AddRun(b, 16422, 9, 41193, 4);
        add(16377, kOneRow, std::move(b));
    }
    // 7 tuplets
    {
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16498, 5, 41161, 4);
        b.push_back({16561, 41181});
        b.push_back({16503, 41185});
        add(16376, kOneRow, std::move(b));
    }
    // 8 beams, 9 dots, 10 ties
    add(16375, kOneRow, {{16410, 41044}, {16412, 41040}, {16411, 41048}});
    add(16374, kOneRow, {{16432, 41056}, {16433, 41060}});
    add(16373, kOneRow, {{16414, 41064}, {16415, 41068}});
    // 11 accidentals
    {
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16416, 5, 41072, 4);
        add(16372, kOneRow, std::move(b));
    }
    // 12 mordents
    add(16371, kOneRow, {{16441, 41129}, {16442, 41133}});
    // 13 tremolos
    {
        std::vector<TPaletteButtonDef> b;
        // Two runs, since the tremolos between two notes have ids and pictures apart from those on
        // one note.
        AddRun(b, 16443, 4, 41137, 4);
        AddRun(b, 16564, 4, 41728, 4);
        add(16370, kOneRow, std::move(b));
    }
    // 14 tempo words
    {
        std::vector<TPaletteButtonDef> b;
        AddRun(b, 16518, 8, 41453, 4);
        b.push_back({16562, 41693});
        add(16369, kOneRow, std::move(b));
    }
    // 15 tempo changes
    add(16368, kOneRow, {{16527, 41489}, {16552, 41493}, {16526, 41485}});
    // 16 dynamics
    add(16367, kOneRow,
        {{16555, 41549}, {16515, 41545}, {16514, 41541}, {16513, 41537}, {16512, 41533}, {16558, 41529},
         {16511, 41525}, {16510, 41521}, {16509, 41517}, {16508, 41513}, {16554, 41509}});
    // 17 rehearsal marks
    {
        std::vector<TPaletteButtonDef> b;
        // Only the number pictures are listed: the step of 8 passes over the letter pictures that
        // lie 4 above each of them.
        AddRun(b, kFirstRehearsalTool, 10, kRehearsalBitmap, 8);
        add(kRehearsalPopup, kOneRow, std::move(b));
    }
    return popups;
}

// A third number in a button is its pop-up's position. Each of the 18 pop-ups has one owner, and
// the owner's button is also among the pop-up's own. The same tool may stand in two palettes:
// 16416 opens the accidentals in 16384 but is a plain button in 16387.
std::vector<TPaletteDef> MakePalettes() {
    return {
        {16386, 23, 36, 2, 2, {{16447, 41229, 0}, {16546, 41261, 1}, {16479, 41297, 2}, {16490, 41317, 3}}},
        {16385, 23, 36, 2, -1,
         {{16456, 41441}, {16457, 41449}, {16459, 41373}, {16460, 41377}, {16461, 41381}, {16458, 41385},
          {16468, 41389}, {16469, 41393}, {16473, 41397}, {16467, 41425, 4}}},
        {16384, 23, 23, 2, -1,
         {{16403, 41012, 5}, {16409, 41036}, {16425, 41205, 6}, {16499, 41165, 7}, {16410, 41044, 8},
          {16413, 41052}, {16432, 41056, 9}, {16415, 41068, 10}, {16416, 41072, 11}, {16421, 41092}}},
        {16387, 23, 23, 2, -1,
         {{16436, 41097}, {16563, 41724}, {16548, 41101}, {16439, 41105}, {16434, 41109}, {16435, 41113},
          {16437, 41117}, {16438, 41121}, {16440, 41125}, {16416, 41072}, {16418, 41080}, {16420, 41088},
          {16441, 41129, 12}, {16443, 41137, 13}, {16556, 41153}, {16557, 41157}}},
        {16389, 69, 21, 1, -1, {{16528, 41497}, {16522, 41469, 14}, {16527, 41489, 15}}},
        {16388, 47, 21, 1, -1,
         {{16504, 41561}, {16505, 41565}, {16506, 41501}, {16507, 41505}, {16513, 41537, 16}, {16516, 41553},
          {16517, 41557}}},
        {16390, 23, 23, 2, -1,
         {{16529, 41569}, {16530, 41573}, {16531, 41669}, {32957, 41673}, {16536, 41577, 17}, {16551, 41681},
          {16534, 41657}, {16535, 41689}, {16532, 41685}, {16533, 41677}, {16549, 41661}, {16550, 41665}}},
    };
}

}  // namespace

// The list is never changed after it is built, so references to its entries stay valid while the
// program runs.
const std::vector<TPopupDef>& PopupDefinitions() {
    static const std::vector<TPopupDef> popups = MakePopups();
    return popups;
}

const std::vector<TPaletteDef>& PaletteDefinitions() {
    static const std::vector<TPaletteDef> palettes = MakePalettes();
    return palettes;
}
