#pragma once

#include <vector>

class CMeasure;

// Lists of measures kept in ascending column order: the users of a clef or dynamics mark.
namespace column_order {

// The measure's column; past every column when it stands in none.
int ColumnIndexOf(const CMeasure* measure);
// The measure's place in the list: found by its column, or by a search while the columns are
// being rebuilt; end() when it is not in the list.
std::vector<CMeasure*>::iterator Find(std::vector<CMeasure*>& list, const CMeasure* measure);
// Inserts the measure after the list's measures of its column and before later ones; a measure
// already in the list stays once.
void Insert(std::vector<CMeasure*>& list, CMeasure* measure);
// Takes the measure out of the list, keeping the order of the others.
void Remove(std::vector<CMeasure*>& list, const CMeasure* measure);
// True when the list holds the measure.
bool Contains(const std::vector<CMeasure*>& list, const CMeasure* measure);

}  // namespace column_order
