/*
 * Builds a whole MusicXML document in memory as one string, the part list first and then the
 * measures of each part in turn. Nothing random goes in: pitches, dynamics and spanners follow
 * from the part and measure numbers alone, so equal arguments give equal bytes. The ids P1, P2 and
 * so on tie each list entry to its part and must be spelled the same in both loops.
 */
#pragma once

// Generated MusicXML for the import benchmark and the fuzz seeds.

#include <string>

namespace qvtest {

// A partwise file as notation programs write it: indented by one space a level, every note with pitch, duration,
// voice, type and a staccato; one note in four altered with its accidental; a dynamics
// direction at the start of every measure. With `spanners` a slur over every four measures, a
// crescendo wedge over the first four of every eight and a key change every hundred measures.
inline std::string GenerateMusicXml(int parts, int measures, bool spanners = false) {
    // Four notes of duration 1 at divisions 1 fill the 4/4 measure, so a change here also needs
    // other durations or another time signature.
    constexpr int kNotesPerMeasure = 4;
    static const char* const kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    static const char* const kDynamics[] = {"p", "mf", "f", "pp"};
    std::string xml;
    // The casts come before the products so that large counts do not multiply as int. This is only
    // a capacity hint; longer text still fits, at the cost of a reallocation.
    xml.reserve(size_t(parts) * size_t(measures) * 1200);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.1\">\n <part-list>\n";
    for (int p = 1; p <= parts; ++p) {
        const std::string id = "P" + std::to_string(p);
        // The channel stays in 1 to 16 for any part count: part 1 gets 2, part 15 gets 16, part 16
        // gets 1, and later parts share channels.
        xml += "  <score-part id=\"" + id + "\">\n   <part-name>Staff " + std::to_string(p) +
               "</part-name>\n   <score-instrument id=\"" + id + "-I1\">\n    <instrument-name>Piano" +
               "</instrument-name>\n   </score-instrument>\n   <midi-instrument id=\"" + id +
               "-I1\">\n    <midi-channel>" + std::to_string(p % 16 + 1) +
               "</midi-channel>\n    <midi-program>1</midi-program>\n   </midi-instrument>\n"
               "  </score-part>\n";
    }
    xml += " </part-list>\n";
    for (int p = 1; p <= parts; ++p) {
        xml += " <part id=\"P" + std::to_string(p) + "\">\n";
        for (int m = 1; m <= measures; ++m) {
            xml += "  <measure number=\"" + std::to_string(m) + "\">\n";
            if (m == 1) {
                xml += "   <attributes>\n    <divisions>1</divisions>\n    <key>\n     <fifths>0"
                       "</fifths>\n    </key>\n    <time>\n     <beats>4</beats>\n          "
                       "<beat-type>4</beat-type>\n    </time>\n    <clef>\n     <sign>G</sign>\n"
                       "     <line>2</line>\n    </clef>\n   </attributes>\n";
            }
            // Measure 1 already has its key. Measure 101 gets one sharp, 201 two, and 501 is back
            // at none.
            if (spanners && m > 1 && m % 100 == 1) {
                xml += "   <attributes>\n    <key>\n     <fifths>" + std::to_string((m / 100) % 5) +
                       "</fifths>\n    </key>\n   </attributes>\n";
            }
            xml += "   <direction>\n    <direction-type>\n     <dynamics>\n"
                   "      <" + std::string(kDynamics[(m + p) % 4]) + "/>\n     </dynamics>\n"
                   "    </direction-type>\n   </direction>\n";
            if (spanners && m % 8 == 1) {
                xml += "   <direction>\n    <direction-type>\n     <wedge type=\"crescendo\" number=\"1\"/>\n"
                       "    </direction-type>\n   </direction>\n";
            }
            for (int n = 0; n < kNotesPerMeasure; ++n) {
                // A wedge from measure 1 stops in measure 4, before the last note. Slurs end in
                // measure 4 too, so a measure count divisible by 4 closes every spanner.
                if (spanners && m % 8 == 4 && n == kNotesPerMeasure - 1) {
                    xml += "   <direction>\n    <direction-type>\n     <wedge type=\"stop\" number=\"1\"/>\n"
                           "    </direction-type>\n   </direction>\n";
                }
                // Runs through two octaves, C4 to B5, then wraps. Part 1, measure 1 starts at
                // index 5, which gives A4, B4, C sharp 5 and D5.
                const int index = (m * kNotesPerMeasure + n + p) % 14;
                const bool sharp = n == 2;
                xml += "   <note>\n    <pitch>\n     <step>" + std::string(kSteps[index % 7]) +
                       "</step>\n";
                // The schema fixes the order: alter between step and octave, accidental after
                // type.
                if (sharp) xml += "     <alter>1</alter>\n";
                xml += "     <octave>" + std::to_string(4 + index / 7) +
                       "</octave>\n    </pitch>\n    <duration>1</duration>\n    <voice>1</voice>\n"
                       "    <type>quarter</type>\n";
                if (sharp) xml += "    <accidental>sharp</accidental>\n";
                xml += "    <notations>\n";
                if (spanners && n == 0 && m % 4 == 1) xml += "     <slur type=\"start\" number=\"1\"/>\n";
                if (spanners && n == kNotesPerMeasure - 1 && m % 4 == 0) xml += "     <slur type=\"stop\" number=\"1\"/>\n";
                xml += "     <articulations>\n      <staccato/>\n"
                       "     </articulations>\n    </notations>\n   </note>\n";
            }
            xml += "  </measure>\n";
        }
        xml += " </part>\n";
    }
    xml += "</score-partwise>\n";
    return xml;
}

}  // namespace qvtest
