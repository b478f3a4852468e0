#pragma once

class CScore;
class CUndoTransaction;

// Runs the Text style dialog on a copy of a score's styles and, after OK, puts the copy into the
// score as one undo step: the texts of deleted styles take style 0, and preselected texts take the
// chosen style.
class CTextStyleEditor {
public:
    CTextStyleEditor(CScore* score, CUndoTransaction* transaction) : m_score(score), m_transaction(transaction) {}
    // The chosen style's index after OK, -1 after Cancel.
    int Run(int currentStyle, bool locked);

private:
    CScore* m_score;
    CUndoTransaction* m_transaction;
};
